#include "record/recordArray.h"

#include "platform/fileOps.h"
#include "utils/timePositions.h"

#include <set>

CAudioObjectRecord& CRecordArray::Add(std::unique_ptr<CAudioObjectRecord> element)
{
    elements.push_back(std::move(element));
    return *elements.back();
}

void CRecordArray::Clear()
{
    elements.clear();
}

void CRecordArray::SetPaths(const std::string& path)
{
    for (size_t i = 0; i < elements.size(); ++i) elements[i]->SetFilePath(channelPairPath(path, static_cast<int>(i)));
}

int CRecordArray::CheckDistinctPaths(RecordMessagePort& port) const
{
    std::set<std::string> seen;
    for (const auto& element : elements) {
        if (!seen.insert(element->GetFilePath()).second) {
            // Two cards writing one file would interleave their samples in it.
            port.showMessage(kRecordErrorTitle, kCannotRecordFileMessage);
            return 1;
        }
    }
    return 0;
}

bool CRecordArray::AllFilesExist() const
{
    for (const auto& element : elements)
        if (!FileOps::exists(element->GetFilePath())) return false;
    return true;
}

int CRecordArray::PrepareFiles()
{
    for (const auto& element : elements) {
        // A file that is there holds a recording: it is extended, never recreated.
        const bool exists = FileOps::exists(element->GetFilePath());
        element->CloseFile();
        if (exists ? element->OpenForAppend() : element->CreateOutputFile()) return 1;
    }
    return 0;
}

int CRecordArray::OpenForAppend()
{
    for (const auto& element : elements)
        if (element->OpenForAppend()) return 1;
    return 0;
}

int CRecordArray::PositionForTake(int64_t frame)
{
    int result = 0;
    for (const auto& element : elements)
        if (const int r = element->PositionForTake(frame)) result = r;
    return result;
}

int CRecordArray::StartRecording(int spare, bool voiceBoost)
{
    for (const auto& element : elements)
        if (element->StartRecording(spare, voiceBoost)) return 1;
    return 0;
}

int64_t CRecordArray::StopRecording()
{
    int64_t first = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        const int64_t frames = elements[i]->StopRecording();
        if (i == 0) first = frames;
    }
    return first;
}

int CRecordArray::RequestFlush()
{
    int result = 0;
    for (const auto& element : elements)
        if (const int r = element->RequestFlush()) result = r;
    return result;
}

void CRecordArray::CloseCapture()
{
    for (const auto& element : elements) element->CloseCapture();
}

void CRecordArray::CloseFiles()
{
    for (const auto& element : elements) element->CloseFile();
}

int CRecordArray::ServiceStarted()
{
    for (const auto& element : elements) {
        if (!element->IsStarted()) continue;
        if (const int err = element->Service()) return err;
    }
    return 0;
}

bool CRecordArray::AnyStarted() const
{
    for (const auto& element : elements)
        if (element->IsStarted()) return true;
    return false;
}
