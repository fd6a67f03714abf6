/*
 * Holds the sound-quality set as nineteen int32 members and moves it to and from an archive
 * record, which is a 16-bit version followed by the members in kOrder order. members() and
 * setMembers() both go through kOrder, so store, load and operator== all share one ordering.
 * Before reading, load sets the members an older version lacks.
 */
#include "settings/soundQualities.h"

namespace {

// Member order of the stored record.
constexpr int32_t CSoundQualities::*kOrder[CSoundQualities::kMemberCount] = {
    &CSoundQualities::inputRate,          &CSoundQualities::inputSampleSize,
    &CSoundQualities::inputChannels,      &CSoundQualities::outputRate,
    &CSoundQualities::outputSampleSize,   &CSoundQualities::outputChannels,
    &CSoundQualities::fileTypeChoice,     &CSoundQualities::applyVoiceBoost,
    &CSoundQualities::voiceBoostSetting,  &CSoundQualities::listRecordingType,
    &CSoundQualities::micPlacement,       &CSoundQualities::enableUndo,
    &CSoundQualities::showAgendaAndNotes, &CSoundQualities::confirmStop,
    &CSoundQualities::appendRecording,    &CSoundQualities::alwaysShowEditNote,
    &CSoundQualities::radioRecordingType, &CSoundQualities::furtherCheckBox,
    &CSoundQualities::mp3BitRate,
};

// Bit rate that a fresh set gets, and that a loaded record too old to hold mp3BitRate gets.
constexpr int32_t kDefaultBitRate = 48000;

// Members present in each record version.
int membersInVersion(uint16_t version)
{
    // Each case is how many leading kOrder members that version stores: version 1 stops before
    // furtherCheckBox and version 2 before mp3BitRate. A result of 0 marks a version that load
    // rejects.
    switch (version) {
    case 1:
        return 17;
    case 2:
        return 18;
    case 3:
        return 19;
    default:
        return 0;
    }
}

} // namespace

CSoundQualities::CSoundQualities()
{
    Members fresh;
    fresh.fill(1);
    fresh[kMemberCount - 1] = kDefaultBitRate;
    setMembers(fresh);
}

CSoundQualities::Members CSoundQualities::members() const
{
    Members values;
    for (int i = 0; i < kMemberCount; ++i) values[i] = this->*kOrder[i];
    return values;
}

void CSoundQualities::setMembers(const Members& values)
{
    for (int i = 0; i < kMemberCount; ++i) this->*kOrder[i] = values[i];
}

int CSoundQualities::store(ArchiveWriter* writer) const
{
    int rc = archiveWriteU16(writer, kVersion);
    for (int32_t value : members())
        if (rc == ARCHIVE_OK) rc = archiveWriteI32(writer, value);
    return rc;
}

int CSoundQualities::load(ArchiveReader* reader)
{
    if (!reader) return ARCHIVE_NULL_POINTER;
    size_t start = reader->pos;
    uint16_t version = 0;
    int rc = archiveReadU16(reader, &version);
    int present = membersInVersion(version);
    // An unknown version may hold other fields: reading on would misplace everything after it.
    if (rc == ARCHIVE_OK && present == 0) rc = ARCHIVE_MALFORMED;
    Members values = members();
    // Members the record may lack get fixed values, not the current ones. A version 1 record
    // leaves furtherCheckBox 0 and mp3BitRate 48000; a version 3 record overwrites both.
    values[kMemberCount - 2] = 0;
    values[kMemberCount - 1] = kDefaultBitRate;
    for (int i = 0; rc == ARCHIVE_OK && i < present; ++i) rc = archiveReadI32(reader, &values[i]);
    if (rc != ARCHIVE_OK) {
        // Rewinds to before the version, so a failed load consumes nothing and leaves the members
        // and readVersion as they were.
        reader->pos = start;
        return rc;
    }
    setMembers(values);
    readVersion = version;
    return ARCHIVE_OK;
}

bool CSoundQualities::operator==(const CSoundQualities& other) const
{
    // readVersion takes part in the comparison, so a set loaded from a version 1 record never
    // equals a fresh set (readVersion 3), even when every member matches.
    return members() == other.members() && readVersion == other.readVersion;
}
