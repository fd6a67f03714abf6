#pragma once
// The audio library's stream interface. An AudioObject is one sound stream of a
// known format: a file being read or written, samples in memory, or a capture
// device. Samples cross this interface as interleaved signed 32-bit integers,
// left-justified (a 16-bit sample s travels as s << 16).
//
// Every operation returns an error code (0 success, see audioErrors.h) unless a
// result is named. Constructors return an object whenever memory allows and record
// a failure in its `error` field: check AudioObjectGetError, then AudioObjectFree.
//
// Counts, positions and byte offsets are 64-bit inside the library; header fields
// keep the widths of their file formats.
//
// Threads: an object is used by one thread at a time. Nothing here blocks except
// on the file it reads or writes.

#include "audioTranslate/audioErrors.h"

#include <cstdint>
#include <cstdio>

struct FormatOps;
struct Mp3DecoderContext;
struct Mp3EncoderContext;

/// Sample encodings (SoundFormat::style).
enum SampleStyle : int32_t {
    kStyleUnspecified = -1,
    kStyleUnsigned = 1,
    kStyleSigned = 2,
    kStyleULaw = 3,
    kStyleALaw = 4,
};

/// File-type codes (AudioObject::requestedFileType and fileType).
enum AudioFileType : int16_t {
    kFileTypeDetect = -1,
    kFileTypeAiff = 1,
    kFileTypeWav = 2,
    kFileTypeAu = 4,
    kFileTypeSf = 8,
    kFileTypeAifc = 16,
    kFileTypeMemory = 32,
    kFileTypeSd2 = 64,
    kFileTypeRa = 128,
    kFileTypeMp3 = 256,
    kFileTypeRaw = 512,
};

/// Stream kinds (AudioObject::kind). 0..4 are stream kinds, 7 is a device kind.
enum AudioObjectKind : int32_t {
    kKindMemoryWrite = 0,
    kKindMemoryRead = 1,
    kKindFileWrite = 2,
    kKindFileUpdate = 3, // only during AudioObjectOpenAppend; becomes kKindFileWrite
    kKindFileRead = 4,
    kKindCapture = 7,
};

/// The format of a stream. A field of -1 is unspecified: a template whose -1 fields
/// a header fills when a file is opened for reading.
struct SoundFormat {
    float rate;         // frames per second
    int16_t sampleSize; // bytes per sample 1..4; 5 = 32-bit float (SF files only); -1
    int32_t style;      // SampleStyle
    int32_t channels;   // 1, 2 or 4 when set through SoundFormatSet; -1
};

/// Allocates a format through SoundFormatSet's rules. Null when memory is exhausted.
SoundFormat* SoundFormatNew(float rate, int sampleSize, int style, int channels);
void SoundFormatFree(SoundFormat* format);

/// Stores rate; sampleSize if 1..4 else -1; style 2 if 2 else -1; channels if 1, 2
/// or 4 else -1. Returns 4 for a null format.
int SoundFormatSet(SoundFormat* format, float rate, int sampleSize, int style, int channels);

/// True when rate, sampleSize, style and channels are all equal.
bool SoundFormatEqual(const SoundFormat* a, const SoundFormat* b);

/// Diagnostic names: sizes 1 "bytes", 2 "shorts", 4 "longs", 5..7 floats, others
/// "NONSENSE"/"NONSENSE!"; styles 1..4, others "NONSENSE!".
const char* SoundFormatSizeName(int sampleSize);
const char* SoundFormatStyleName(int style);

/// Called by the copy operations with the fraction done (0..1) and a code (0).
/// Runs on the thread that runs the copy.
using AudioProgressCallback = void (*)(float fraction, int code, void* context);

struct AudioObject {
    SoundFormat* format; // owned copy of the stream's format
    char* name;          // owned copy of the path (file kinds)
    std::FILE* stream;   // the open file (file kinds); any FILE*, also fmemopen/fopencookie
    uint8_t* buffer;     // sample storage of the memory kinds, in the stored format
    int64_t dataStart;   // file offset of the first sample byte
    int64_t bufferCapacity; // capacity of `buffer`, in samples
    int64_t position;    // current sample index (not frame)
    bool ownsBuffer;
    bool valid;          // construction succeeded; only then does Free run the finish step
    int32_t kind;        // AudioObjectKind
    int16_t requestedFileType;
    int16_t fileType;    // -1 until chosen
    char* fileTypeName;  // owned: the name under which `ops` was found
    const FormatOps* ops;
    uint8_t byteSwap;    // stored samples are big-endian
    int64_t sampleCount; // frames x channels; when writing, the highest position written
    int32_t error;       // last error code
    void* device;        // capture device record (capture kind)
    bool deviceRunning;
    AudioObject* pending; // memory object of captured samples being drained
    AudioProgressCallback progressCallback;
    void* progressContext;
    volatile bool cancel; // set by the caller to stop a copy operation
    volatile bool done;   // 0 while a copy operation runs, 1 when it has ended
    Mp3DecoderContext* mp3Decoder;
    Mp3EncoderContext* mp3Encoder;
    int32_t userValue;    // MP3 bit rate in bits per second (48000 when 0 on writing)
    int32_t channelCopy;  // 0 none, 1 left into right, 2 right into left (device conversion)
    bool readPastEnd;     // reads continue past the declared length to the end of file
    int32_t lastCaptureBuffers;
    int32_t monoSource;   // stereo to mono: 1 left, 2 right, other values the average

    // Library-private bookkeeping.
    int8_t lastIo;          // 0 unknown, 1 read, 2 write, 3 just seeked: a change needs a seek
    bool appendMode;        // opened for appending: copies extend the existing data
    int64_t headerSlots[3]; // offsets of length fields a format's finish step patches
    void* codecState;       // per-stream decoder state of compressed encodings (AU ADPCM)
    uint8_t* trailer;       // chunks that followed the data of a file opened for appending
    int64_t trailerBytes;
    int64_t trailerAt;      // file offset of `trailer` while it is still on disk, else -1
};

// ---- Construction and release ---------------------------------------------------

/// Memory reader (kind 1). With a buffer, reads it (not owned) and sampleCount =
/// frames x channels; without, allocates frames x channels samples (1024 when
/// frames is 0) and owns them. Null format or negative frames: error 4.
AudioObject* AudioObjectNewMemoryReader(const SoundFormat* format, void* buffer, int64_t frames);
/// Memory writer (kind 0): the same buffer rules, sampleCount 0.
AudioObject* AudioObjectNewMemoryWriter(const SoundFormat* format, void* buffer, int64_t frames);
/// Reads an open stream (kind 4). `fileType` -1 detects the type. A null stream gives
/// error 6. The object owns the stream from here on (closed by AudioObjectFree).
/// `format` may be null or a template whose set fields override the header.
AudioObject* AudioObjectOpenStream(std::FILE* stream, const char* name, int fileType,
                                   const SoundFormat* format = nullptr);
/// Opens `path` for reading with detection.
AudioObject* AudioObjectOpen(const char* path);
/// Opens `path` for reading as `fileType` (-1 detects), with an optional template.
AudioObject* AudioObjectOpenAs(const char* path, int fileType, const SoundFormat* format);
/// Creates `path` (kind 2) with `format` and writes its header. An existing regular
/// file of that name is replaced. Returns null for a null format.
AudioObject* AudioObjectCreate(const SoundFormat* format, const char* path, int fileType);
/// As AudioObjectCreate, but never replaces anything: when `path` exists the object
/// comes back with error 6 and the existing file is left untouched.
AudioObject* AudioObjectCreateNew(const SoundFormat* format, const char* path, int fileType);
/// Opens an existing file for appending: reads its header, then writes go after the
/// existing data and the finish step rewrites the header. The data are the whole
/// frames on disk, also when a crash left the header behind them. Chunks after the
/// data (LIST, ID3, ANNO, ...) are held in memory and cut off at the first write, so a
/// crash mid-take keeps every sample; AudioObjectFree writes them back after the new
/// data. Null when the file cannot be opened for update.
AudioObject* AudioObjectOpenAppend(const char* path);
/// Finishes (kind 2: header rewritten with the real length), closes and frees.
/// Returns 0, or 6 when the header rewrite, flush or close failed. Null is accepted.
int AudioObjectFree(AudioObject* object);
/// Runs the finish step now (header brought up to date) and flushes the stream, for
/// files being written; the object stays open. Other kinds: 0.
int AudioObjectFinish(AudioObject* object);

/// Brings a file being written up to date on disk while it stays open for writing: the
/// header describes the samples written so far and the stream buffer is flushed; an MP3
/// stream keeps its encoder running (its last frames come at AudioObjectFree). With
/// `sync` the data also reach the disk (fdatasync). Other kinds: 0. Returns 0 or 6.
int AudioObjectFlush(AudioObject* object, bool sync);

// ---- Samples ------------------------------------------------------------------

/// Reads up to `count` samples (not frames). 12 at the end with nothing read.
int AudioObjectReadSamples(AudioObject* object, int32_t* destination, int64_t count,
                           int64_t* countRead);
/// One sample; 12 when none was read.
int AudioObjectReadSample(AudioObject* object, int32_t* destination);
/// Writes `count` samples (kinds 0..3); `countWritten` is what was really written.
int AudioObjectWriteSamples(AudioObject* object, const int32_t* source, int64_t count,
                            int64_t* countWritten);
int AudioObjectWriteSample(AudioObject* object, int32_t sample);

// ---- Position and length ------------------------------------------------------

int AudioObjectSeekFrame(AudioObject* object, int64_t frame);
int AudioObjectSeekTime(AudioObject* object, double seconds);
int64_t AudioObjectTellFrame(AudioObject* object);
double AudioObjectTellTime(AudioObject* object);
/// sampleCount / channels / rate in seconds; 0 when channels or rate is not positive.
double AudioObjectGetDuration(const AudioObject* object);
int64_t AudioObjectGetFrameCount(const AudioObject* object);
int64_t AudioObjectGetSampleCount(const AudioObject* object);

// ---- Getters and settings -----------------------------------------------------

const SoundFormat* AudioObjectGetFormat(const AudioObject* object);
float AudioObjectGetRate(const AudioObject* object);
int AudioObjectGetSampleSize(const AudioObject* object);
int AudioObjectGetStyle(const AudioObject* object);
int AudioObjectGetChannels(const AudioObject* object);
int AudioObjectGetError(const AudioObject* object);
void AudioObjectClearError(AudioObject* object);
const char* AudioObjectGetName(const AudioObject* object);
int AudioObjectGetKind(const AudioObject* object);
int AudioObjectGetFileType(const AudioObject* object);
const char* AudioObjectGetFileTypeName(const AudioObject* object);
/// The sample storage of a memory object; null for other kinds.
void* AudioObjectGetBuffer(const AudioObject* object);
/// A new memory object of the same kind over the same buffer (not owned), same frames.
int AudioObjectCloneMemory(const AudioObject* memory, AudioObject** clone);
/// Sets requestedFileType, returns the previous value.
int AudioObjectSetFileType(AudioObject* object, int fileType);
int AudioObjectSetProgressCallback(AudioObject* object, AudioProgressCallback callback,
                                   void* context);
int AudioObjectSetCancel(AudioObject* object, bool cancel);
/// 0, 1 or 2 (anything else stores 0). Null object: 14.
int AudioObjectSetChannelCopy(int mode, AudioObject* object);
/// readPastEnd = !stopAtEnd. Null object: 14.
int AudioObjectSetStopAtEnd(AudioObject* object, bool stopAtEnd);
/// The MP3 bit rate in bits per second. Null object: 1.
int AudioObjectSetUserValue(AudioObject* object, int32_t value);
int AudioObjectGetUserValue(const AudioObject* object, int32_t* value);
int AudioObjectSetMonoSource(AudioObject* object, int monoSource);

// ---- Copies and conversions ---------------------------------------------------
// The destination's progress callback is called every 1000 samples with the
// fraction done; its `cancel` flag ends the copy; its `done` flag is 1 at the end.

int AudioObjectCopy(AudioObject* source, AudioObject* destination);
/// Frames start..end inclusive; an end of 0 or less copies to the end of the source.
int AudioObjectCopyRange(AudioObject* source, AudioObject* destination, int64_t startFrame,
                         int64_t endFrame);
/// Whole copy; an MP3 source is refused with 9.
int AudioObjectTranscode(AudioObject* source, AudioObject* destination);
int AudioObjectStereoToMono(AudioObject* source, AudioObject* destination);
int AudioObjectMonoToStereo(AudioObject* source, AudioObject* destination);
int AudioObjectSplitStereo(AudioObject* source, AudioObject* left, AudioObject* right);
int AudioObjectJoinStereo(AudioObject* left, AudioObject* right, AudioObject* destination);

// ---- Device sample conversion -------------------------------------------------

/// Converts `count` internal samples to a device's stored format (`deviceFormat`),
/// into `destination` (count x stored sample bytes, 2 bytes per sample when
/// `threeByteAs16`). Applies `channelCopy` after 16-bit conversion. Returns 0, or 9
/// for a size/style pair the table does not convert. Real-time safe: no allocation.
int AudioObjectConvertToDevice(const SoundFormat* deviceFormat, int channelCopy,
                               bool threeByteAs16, const int32_t* source, int64_t count,
                               void* destination);

// ---- Repair ---------------------------------------------------------------------

/// Facts of a file whose header may disagree with the data on disk.
struct AudioLengthCheck {
    int fileType;          // detected type (wav, aiff, aifc, au)
    int64_t declaredFrames; // frames the header claims
    int64_t actualFrames;   // whole frames present on disk after the data start
};

/// Compares the header's data length of `path` with the data on disk. Returns 0 with
/// `check` filled, or the reader's error. Types without a length field give 9.
int AudioFileCheckLength(const char* path, AudioLengthCheck* check);
/// Rewrites the header of `path` so that its length fields describe the whole frames
/// on disk (an interrupted recording). Returns 0 with `check` holding the lengths
/// before the change, or an error; a file that already agrees is left untouched.
int AudioFileRepairLength(const char* path, AudioLengthCheck* check);
