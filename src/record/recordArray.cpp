/*
 * Holds an owned list of recording objects and runs each operation on every element in list order.
 * Add, Clear and FlushParked first check ListMayChange, which holds when no service thread is
 * attached or the attached one is parked. Some operations stop at the first failing element
 * (PrepareFiles, OpenForAppend, StartRecording, ServiceStarted). Others run on all elements and
 * keep the last non-zero result through lastError. CheckDistinctPaths, AllFilesExist and
 * PrepareFiles read the per-element paths that SetPaths assigns.
 */
#include "record/recordArray.h"

#include "platform/fileOps.h"
#include "record/recordingThread.h"
#include "utils/timePositions.h"

#include <set>

bool CRecordArray::ListMayChange() const
{
    return !serviceThread || serviceThread->IsParked();
}

// On refusal the element is destroyed when the by-value parameter goes out of scope, and the
// caller gets null.
CAudioObjectRecord* CRecordArray::Add(std::unique_ptr<CAudioObjectRecord> element)
{
    // A running service pass walks the list: growing it would move the elements under it.
    if (!ListMayChange()) return nullptr;
    elements.push_back(std::move(element));
    // The returned pointer survives later growth because the vector moves only the unique_ptrs,
    // not the objects.
    return elements.back().get();
}

int CRecordArray::Clear()
{
    if (!ListMayChange()) return QV_CALLER_ERROR;
    elements.clear();
    return 0;
}

void CRecordArray::SetPaths(const std::string& path)
{
    // Element i gets channelPairPath(path, i), so with three elements pairs 0, 1 and 2 are used.
    for (size_t i = 0; i < elements.size(); ++i) elements[i]->SetFilePath(channelPairPath(path, static_cast<int>(i)));
}

int CRecordArray::CheckDistinctPaths(UserPrompts& prompts) const
{
    std::set<std::string> seen;
    for (const auto& element : elements) {
        // insert reports false for a path already seen, so the first duplicate ends the check.
        if (!seen.insert(element->GetFilePath()).second) {
            // Two cards writing one file would interleave their samples in it.
            prompts.showMessage(kPromptErrorTitle, kCannotRecordFileMessage);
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
        if (element->CloseFile()) return 1;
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

template <typename Operation>
int CRecordArray::lastError(Operation operation)
{
    int result = 0;
    for (const auto& element : elements)
        if (const int err = operation(*element)) result = err;
    return result;
}

int CRecordArray::PositionForTake(int64_t frame)
{
    return lastError([frame](CAudioObjectRecord& e) { return e.PositionForTake(frame); });
}

int CRecordArray::StartRecording(int spare, bool voiceBoost)
{
    for (const auto& element : elements)
        if (element->StartRecording(spare, voiceBoost)) return 1;
    return 0;
}

RecordStopResult CRecordArray::StopRecording()
{
    RecordStopResult result;
    for (size_t i = 0; i < elements.size(); ++i) {
        const RecordStopResult stopped = elements[i]->StopRecording();
        // Frames come from element 0 only; an empty array returns the default-constructed result.
        if (i == 0) result.frames = stopped.frames;
        if (stopped.error) result.error = stopped.error;
    }
    return result;
}

int CRecordArray::RequestFlush()
{
    return lastError([](CAudioObjectRecord& e) { return e.RequestFlush(); });
}

int CRecordArray::FlushParked()
{
    if (!ListMayChange()) return QV_CALLER_ERROR;
    return lastError([](CAudioObjectRecord& e) { return e.FlushParked(); });
}

int CRecordArray::CloseCapture()
{
    return lastError([](CAudioObjectRecord& e) { return e.CloseCapture().error; });
}

int CRecordArray::CloseFiles()
{
    return lastError([](CAudioObjectRecord& e) { return e.CloseFile(); });
}

int CRecordArray::ServiceStarted()
{
    for (const auto& element : elements) {
        if (!element->IsStarted()) continue;
        // The first service error ends the pass, so later started elements go unserviced until the
        // next pass.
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
