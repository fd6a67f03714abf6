/*
 * Saves and loads voice boost settings files through the archive and file layers, turning each
 * failure into the message the user is shown.
 */
#include "record/vbdFile.h"

#include "platform/fileOps.h"

#include <cerrno>

VoiceBoostFileResult VoiceBoostFile::save(const std::string& path, const CVoiceBoost& settings)
{
    ArchiveWriter writer;
    if (settings.serialize(&writer)) return {"Failed to write voice boost data file!"};
    const FileResult result = FileOps::replaceAtomically(path, writer.bytes);
    if (result.ok()) return {};
    if (result.diskFull()) return {"Error attempting to create voice boost data file -- disk full!"};
    // The order of checks decides the message: a full disk is reported before the create stage,
    // and any other failure gets the generic write message.
    if (result.stage == FileResult::Create) return {"Error attempting to create voice boost data file!"};
    return {"Failed to write voice boost data file!"};
}

VoiceBoostFileResult VoiceBoostFile::load(const std::string& path, CVoiceBoost* settings)
{
    std::vector<uint8_t> bytes;
    const FileResult result = FileOps::readAll(path, bytes, kMaxBytes);
    // An EFBIG result is not treated as an open error: it falls through to the read-failure
    // message below, as a parse error does.
    if (!result.ok() && result.error != EFBIG) {
        if (result.diskFull()) return {"Error attempting to open voice boost data file -- disk full!"};
        return {"Error attempting to open voice boost data file!"};
    }
    if (!result.ok() || parse(bytes.data(), bytes.size(), settings)) return {"Failed to read voice boost data file!"};
    return {};
}

int VoiceBoostFile::parse(const uint8_t* data, size_t size, CVoiceBoost* settings)
{
    ArchiveReader reader = archiveReaderOver(data, size);
    return settings->deserialize(&reader);
}
