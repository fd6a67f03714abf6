#pragma once
// The recording array: the ordered list of recording objects of one recording, element
// 0 on the default recording card and element i (i >= 1) on the i-th further card,
// writing the recording's channel pair path of pair i. Every array operation runs the
// element operation on each element in list order.
//
// Threads: ServiceStarted runs on the recording thread; everything else on the main
// thread. The recording thread walks the element list on every pass, so the list changes
// only while that thread is parked (or not started, or ended): a recording thread
// attaches itself to its array, and Add and Clear refuse while it is not parked. The
// element operations themselves hand over to a running service as each element says.

#include "record/audioObjectRecord.h"

#include <memory>
#include <string>
#include <vector>

/// Shown when the files of the array cannot all be recorded into.
inline constexpr const char* kCannotRecordFileMessage =
    "Cannot record specified file! \nMaybe another application is using it,\nor it is on a read-only disk?";

class CRecordingThread;

class CRecordArray {
public:
    CRecordArray() = default;
    CRecordArray(const CRecordArray&) = delete;
    CRecordArray& operator=(const CRecordArray&) = delete;

    /// Adds an element at the end; the array owns it. Null (and the element is
    /// destroyed) while the attached recording thread is not parked.
    CAudioObjectRecord* Add(std::unique_ptr<CAudioObjectRecord> element);
    /// Removes every element (each is stopped and closed as it goes). 0; 4 (nothing
    /// removed) while the attached recording thread is not parked.
    int Clear();
    /// The recording thread that services this array (null: none). Called by
    /// CRecordingThread itself when it is made and destroyed.
    void AttachThread(const CRecordingThread* thread) { serviceThread = thread; }
    /// The element list may change now: no thread attached, or it is parked or ended.
    bool ListMayChange() const;
    int Size() const { return static_cast<int>(elements.size()); }
    bool Empty() const { return elements.empty(); }
    CAudioObjectRecord& operator[](int index) { return *elements[static_cast<size_t>(index)]; }
    const CAudioObjectRecord& operator[](int index) const { return *elements[static_cast<size_t>(index)]; }

    /// Gives element i the channel pair path of pair i of `path` (element 0 the path).
    void SetPaths(const std::string& path);
    /// 0 when every element has a path of its own; 1 after kCannotRecordFileMessage
    /// (to `prompts`, title "Tessark Transcriber error") when two paths are equal, as the
    /// pair paths of a path without an extension are.
    int CheckDistinctPaths(UserPrompts& prompts) const;
    /// True when every element's file exists; false when any is missing.
    bool AllFilesExist() const;
    /// Makes every element's file ready for a take: an existing file is reopened for
    /// appending at its end (never removed or replaced), a missing one is created anew.
    /// Stops at the first failure: 1 (the element showed its message, or nothing for a
    /// refused append), else 0.
    int PrepareFiles();
    /// Reopens every element's existing file for appending at its end. 1 at the first
    /// failure, else 0.
    int OpenForAppend();
    /// Positions every element for the take (see CAudioObjectRecord::PositionForTake).
    int PositionForTake(int64_t frame);
    /// Starts every element; stops at the first that fails and returns 1, else 0.
    int StartRecording(int spare, bool voiceBoost);
    /// Stops every element: the frames of element 0 (0 when empty) and the last
    /// non-zero element error (see CAudioObjectRecord::StopRecording).
    RecordStopResult StopRecording();
    /// Flushes every element; the last non-zero result.
    int RequestFlush();
    /// Flushes every element here; 4 unless the recording thread is parked (or there is
    /// none), else the last non-zero result.
    int FlushParked();
    /// Closes every element's capture stream (a take that runs is stopped first); the
    /// last non-zero stop error.
    int CloseCapture();
    /// Closes every element's file; the last non-zero element result.
    int CloseFiles();
    /// Recording thread: services every started element; the first error, or 0.
    int ServiceStarted();
    /// Any element started.
    bool AnyStarted() const;

private:
    /// Runs `operation` on every element in order; the last non-zero result.
    template <typename Operation>
    int lastError(Operation operation);

    std::vector<std::unique_ptr<CAudioObjectRecord>> elements;
    const CRecordingThread* serviceThread = nullptr;
};
