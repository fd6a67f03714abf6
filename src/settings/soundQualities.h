#pragma once
// The sound-quality set under which a recording was made: the custom recording
// settings of the preferences and the record stored inside every notes record.

#include "utils/archive.h"

#include <array>
#include <cstdint>

class CSoundQualities {
public:
    static constexpr int kMemberCount = 19;
    static constexpr uint16_t kVersion = 3; // the record version written
    using Members = std::array<int32_t, kMemberCount>;

    /// The fresh set: 1 in the first eighteen members, 48000 bits per second in the last.
    CSoundQualities();

    int32_t inputRate;       // Hz
    int32_t inputSampleSize; // bytes: 1 or 2
    int32_t inputChannels;
    int32_t outputRate;       // Hz
    int32_t outputSampleSize; // bytes: 1 or 2
    int32_t outputChannels;
    int32_t fileTypeChoice;  // 0 AU, 1 WAV, 2 AIFF, 3 MP3
    int32_t applyVoiceBoost; // while recording, 0 or 1
    int32_t voiceBoostSetting;
    int32_t listRecordingType; // recording type index as chosen in the type list
    int32_t micPlacement;      // 0 close, 1 far
    int32_t enableUndo;        // the display and behaviour check boxes of the page
    int32_t showAgendaAndNotes;
    int32_t confirmStop;
    int32_t appendRecording;
    int32_t alwaysShowEditNote;
    int32_t radioRecordingType; // recording type index as chosen by the radio buttons
    int32_t furtherCheckBox;
    int32_t mp3BitRate; // bits per second

    /// The nineteen members in stored order.
    Members members() const;
    void setMembers(const Members& values);

    /// The record version last read (kVersion for a fresh or written set).
    uint16_t version() const { return readVersion; }

    /// Appends the record (version 3 and the nineteen members).
    int store(ArchiveWriter* writer) const;
    /// Reads a record of version 1, 2 or 3; members an older version lacks get 0 (the
    /// eighteenth) and 48000 (the bit rate). Another version, or data that ends early,
    /// is a failure (ARCHIVE_MALFORMED or ARCHIVE_END_OF_DATA) that leaves the set unchanged.
    int load(ArchiveReader* reader);

    bool operator==(const CSoundQualities& other) const;

private:
    uint16_t readVersion = kVersion;
};
