// The MP3 export loop: input opened first (and refused when it is the output),
// encoder set up, then blocks read, brought to the encoder's channels and rate, cut
// to 16 bits and fed frame by frame until the encoder has nothing more to give.

#include "export/mp3Export.h"

#include "audioTranslate/channelMix.h"
#include "audioTranslate/resample.h"
#include "audioTranslate/sndxioApi.h"
#include "platform/fileOps.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Inputs below this rate are resampled up to it, and encoderRate gives the encoder the same rate.
constexpr int kMinEncoderRate = 22050;
// The progress scale the port expects: input fully read maps to 1024.
constexpr int kProgressRange = 1024;
// How many encodeFrame calls in a row may return no bytes while input is still pending; the 201st
// empty call ends the export.
constexpr int kStallLimit = 200;
// Interleaved samples per read, doubled for a stereo downmix so that the mono block still holds
// this many samples.
constexpr int64_t kBlockSamples = 1024;

// Hours, minutes and seconds, two digits each: 3725 gives 01:02:05.
std::string clockText(int64_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%2.2i:%2.2i:%2.2i", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

struct ObjectCloser {
    void operator()(AudioObject* o) const { AudioObjectFree(o); }
};
using InputHandle = std::unique_ptr<AudioObject, ObjectCloser>;

struct ResampleCloser {
    void operator()(ResampleState* s) const { resampleStateFree(s); }
};

/// One export from start to end.
class ExportRun {
public:
    ExportRun(const Mp3ExportSettings& settings, Mp3ExportPort& port, const Mp3EncoderOps& ops)
        : settings(settings), port(port), ops(ops)
    {
    }
    // Releases what an early return from run left open. On its normal path run clears both
    // pointers, so nothing is closed twice.
    ~ExportRun()
    {
        if (encoder) ops.close(encoder);
        if (file) std::fclose(file);
    }

    int run(const std::string& inputPath, const std::string& outputPath)
    {
        // The output is only opened, and so truncated, after the same-file check, so the input is
        // never emptied by its own export.
        if (!openInput(inputPath)) return 1;
        if (FileOps::sameFile(inputPath, outputPath)) {
            port.showMessage(kPromptErrorTitle, "Output file name must not be the same as input name!");
            return 1;
        }
        if (!openEncoder()) return 1;
        file = std::fopen(outputPath.c_str(), "wb");
        if (!file) {
            port.showMessage("File Error", "Trouble creating MP3 file!");
            return 1;
        }
        start = port.nowMs();
        port.setProgress(0);
        // With VBR a placeholder header goes first; the final header is written over it only when
        // encoding succeeded.
        bool ok = writeVbrHeader(false) && encodeAll();
        if (ok && settings.vbr) ok = writeVbrHeader(true);
        // A close that fails counts as a failed write and gets the same message.
        if (!failedWrite && std::fclose(file) != 0) failedWrite = true;
        file = nullptr;
        if (failedWrite) {
            port.showMessage("File Error", "Trouble creating MP3 file!");
            ok = false;
        }
        ops.close(encoder);
        encoder = nullptr;
        input.reset();
        port.setProgress(0);
        // A cancelled export removes the partial file and returns 1 without a message.
        if (cancelled) {
            std::remove(outputPath.c_str());
            return 1;
        }
        // A read error turns the result into 1 even though the file was completed.
        return ok && !readFailed ? 0 : 1;
    }

private:
    bool openInput(const std::string& path)
    {
        input.reset(AudioObjectOpen(path.c_str()));
        if (!input) {
            port.showMessage(kPromptErrorTitle, "Failed to open input file for MP3 export!");
            return false;
        }
        const int err = AudioObjectGetError(input.get());
        // This error code is shown as an input with no sound; any other nonzero error falls to the
        // internal-error message below.
        if (err == QV_FILE_ERROR) {
            port.showMessage(kPromptErrorTitle, "No sound in file. Nothing to convert!");
            return false;
        }
        inChannels = AudioObjectGetChannels(input.get());
        inRate = static_cast<int>(AudioObjectGetRate(input.get()));
        // Only one or two channels can be encoded.
        if (err || (inChannels != 1 && inChannels != 2)) {
            port.showMessage("INTERNAL ERROR", "Failed to open input file for MP3 conversion!");
            return false;
        }
        inFrames = AudioObjectGetFrameCount(input.get());
        return true;
    }

    bool openEncoder()
    {
        // A mono input is encoded as Mono whatever was chosen. Downmix is set only for a stereo
        // input going to one encoder channel (Mono, Left or Right).
        choice = inChannels == 1 ? Mp3Channels::Mono : settings.channels;
        outChannels = CMp3Export::encoderChannels(choice, inChannels);
        downmix = inChannels == 2 && outChannels == 1;
        const int rate = CMp3Export::encoderRate(inRate);
        encoder = ops.open(rate, outChannels, 0);
        if (!encoder) return false; // nothing written
        Mp3EncConfig* config = ops.getConfiguration(encoder);
        config->allowIntensity = settings.allowIntensity;
        config->allowDownmix = settings.allowDownmix;
        // Quality 0 is given without VBR, and the CBR format is then set below.
        config->vbrQuality = settings.vbr ? settings.vbrQuality : 0;
        if (!ops.setConfiguration(encoder, config)) {
            port.showMessage("Error", "mp3EncSetConfiguration failed!");
            return false;
        }
        if (!settings.vbr && !ops.setOutputFormat(encoder, &settings.cbrFormat)) {
            port.showMessage("Error", "mp3EncSetOutputFormat failed!");
            return false;
        }
        // Frames per read: stereo kept as stereo reads 1024 / 2 = 512 frames, a stereo downmix
        // 2048 / 2 = 1024 frames, and mono 1024. The mapped block then holds 1024 samples in every
        // case.
        const int64_t blockFrames = (downmix ? 2 * kBlockSamples : kBlockSamples) / inChannels;
        raw.resize(static_cast<size_t>(blockFrames * inChannels));
        mapped.resize(static_cast<size_t>(blockFrames * outChannels));
        // Resampling runs after the channel mapping, so it works on outChannels, and its buffer is
        // sized by the resampler's bound for one mapped block. A failure to create it ends the
        // export without a message.
        if (inRate < kMinEncoderRate) {
            ResampleState* state = nullptr;
            if (resampleStateNew(inRate, rate, outChannels, 1.0, 1.0, 1.0, &state)) return false;
            resampler.reset(state);
            resampled.resize(static_cast<size_t>(resampleOutputBound(state, blockFrames * outChannels)));
        }
        // pcm takes the larger of the mapped and resampled blocks, since either may be converted
        // into it.
        pcm.resize(std::max(mapped.size(), resampled.size()));
        return true;
    }

    /// Writes the encoder's Xing/Info frame: the placeholder at the start, or the
    /// final one over it.
    bool writeVbrHeader(bool final)
    {
        if (!settings.vbr) return true;
        const int n = ops.getVbrHeader(encoder, out, kMp3EncOutputCapacity);
        // A count of zero or less means the encoder has no header to give, which is not a failure.
        if (n <= 0) return true;
        // The final header goes over the placeholder at offset 0, and the position then returns to
        // the end.
        if (final && std::fseek(file, 0, SEEK_SET) != 0) failedWrite = true;
        if (!failedWrite && std::fwrite(out, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n))
            failedWrite = true;
        if (final && !failedWrite) std::fseek(file, 0, SEEK_END);
        return !failedWrite;
    }

    /// Reads the next block and prepares its 16-bit samples; false at the end.
    bool nextBlock(int64_t* samples)
    {
        *samples = 0;
        if (inputEnded) return false;
        int64_t got = 0;
        const int err = AudioObjectReadSamples(input.get(), raw.data(), static_cast<int64_t>(raw.size()), &got);
        if (err && err != QV_END_OF_FILE) readFailed = true; // what was read is kept
        const int64_t frames = err ? 0 : got / inChannels;
        framesRead += frames;
        mapChannels(frames);
        int64_t count = frames * outChannels;
        const int32_t* ready = mapped.data();
        // Once a read gives no frames, the resampler is flushed rather than fed, one call per
        // block, until it gives nothing more.
        if (resampler) {
            int64_t made = 0;
            if (frames > 0) {
                int64_t used = 0;
                resampleProcess(resampler.get(), mapped.data(), count, &used, resampled.data(),
                                static_cast<int64_t>(resampled.size()), &made);
            } else {
                resampleFlush(resampler.get(), resampled.data(), static_cast<int64_t>(resampled.size()), &made);
            }
            count = made;
            ready = resampled.data();
        }
        // The input counts as ended only when neither the read nor a flush produced samples, so
        // the resampler's tail is drained first.
        if (frames == 0 && count == 0) inputEnded = true;
        // Each 32-bit sample keeps its top 16 bits: 300 x 65536 + 5 becomes 300.
        for (int64_t i = 0; i < count; ++i) pcm[static_cast<size_t>(i)] = static_cast<int16_t>(ready[i] >> 16);
        *samples = count;
        return count > 0;
    }

    void mapChannels(int64_t frames)
    {
        if (!downmix) {
            std::copy(raw.begin(), raw.begin() + frames * inChannels, mapped.begin());
            return;
        }
        // 1 picks the left sample and 2 the right; 0 is used for Mono.
        const int monoSource = choice == Mp3Channels::Left ? 1 : choice == Mp3Channels::Right ? 2 : 0;
        stereoToMonoFrames(raw.data(), frames, monoSource, mapped.data());
    }

    void showStatus()
    {
        const int64_t elapsed = (port.nowMs() - start) / 1000;
        // The status is redrawn at most once per whole elapsed second, and not during the first
        // second.
        if (elapsed <= shownSecond) return;
        shownSecond = elapsed;
        const double playing = inRate > 0 ? static_cast<double>(framesRead) / inRate : 0.0;
        char factor[32];
        // The factor is playing time over encoding time, with at least one second below: 120 s of
        // input read in 10 s shows 12.0.
        std::snprintf(factor, sizeof factor, "%.1f", playing / static_cast<double>(std::max<int64_t>(elapsed, 1)));
        port.setStatus("Playing time: " + clockText(static_cast<int64_t>(playing)) + "  Encoding time: " +
                       clockText(elapsed) + "  Factor: " + factor);
    }

    bool encodeAll()
    {
        int64_t pendingBytes = 0;
        const uint8_t* pending = nullptr;
        int stalls = 0;
        for (;;) {
            // A new block is read only when the previous one is fully consumed. After the end,
            // pendingBytes stays 0 and the encoder is called with no input to drain it.
            if (pendingBytes == 0) {
                int64_t samples = 0;
                nextBlock(&samples);
                // Bytes of 16-bit samples.
                pendingBytes = 2 * samples;
                pending = reinterpret_cast<const uint8_t*>(pcm.data());
            }
            // Progress follows the input frames read (none: full at once).
            const int64_t position = inFrames > 0 ? std::min<int64_t>(framesRead * kProgressRange / inFrames, kProgressRange)
                                                  : kProgressRange;
            // With 50000 of 200000 frames read, this sets 256 of 1024.
            port.setProgress(static_cast<int>(position));
            showStatus();

            int consumed = 0;
            const int made = ops.encodeFrame(encoder, reinterpret_cast<const int16_t*>(pending),
                                             static_cast<int>(pendingBytes), &consumed, out, kMp3EncOutputCapacity);
            if (made < 0) {
                port.showMessage("Error", "mp3EncEncodeFrame failed!");
                return false;
            }
            if (pendingBytes == 0 && made == 0) return true; // the stream is complete
            // Any output resets the stall count, so only empty calls in a row count towards the
            // limit.
            if (made > 0) {
                stalls = 0;
            } else if (stalls == kStallLimit) {
                return false; // the encoder has stopped giving output
            } else {
                ++stalls;
            }
            // Keeping the consumed count within the pending bytes means the pointer never passes
            // the block's end.
            consumed = static_cast<int>(std::clamp<int64_t>(consumed, 0, pendingBytes));
            pending += consumed;
            pendingBytes -= consumed;
            if (made > 0 && std::fwrite(out, 1, static_cast<size_t>(made), file) != static_cast<size_t>(made)) {
                failedWrite = true;
                return false;
            }
            // One dialog message is handled per frame. A click in the dialog asks whether to
            // cancel, and a yes stops the loop so that run removes the partial file.
            if (port.takeOneMessage() &&
                port.askYesNo(kPromptConfirmationTitle, "Do you want to cancel the process?")) {
                cancelled = true;
                return false;
            }
        }
    }

    // References to the caller's objects, which must outlive the run.
    const Mp3ExportSettings& settings;
    Mp3ExportPort& port;
    const Mp3EncoderOps& ops;

    InputHandle input;
    int inChannels = 0, inRate = 0, outChannels = 0;
    int64_t inFrames = 0, framesRead = 0;
    Mp3Channels choice = Mp3Channels::Mono;
    // Flags set during encoding and read by run to choose the result and its messages.
    bool downmix = false, inputEnded = false, cancelled = false, failedWrite = false, readFailed = false;
    Mp3EncoderContext* encoder = nullptr;
    std::FILE* file = nullptr;
    std::unique_ptr<ResampleState, ResampleCloser> resampler;
    std::vector<int32_t> raw, mapped, resampled;
    std::vector<int16_t> pcm;
    // Shared by the VBR header and each encoded frame before it is written.
    uint8_t out[kMp3EncOutputCapacity];
    // start is in port milliseconds; shownSecond is the last second the status showed.
    int64_t start = 0, shownSecond = 0;
};

} // namespace

const Mp3EncoderOps& defaultMp3EncoderOps()
{
    // Built once, in the order of the fields of Mp3EncoderOps.
    static const Mp3EncoderOps ops = {mp3EncOpen,      mp3EncGetConfiguration, mp3EncSetConfiguration,
                                      mp3EncGetOutputFormats, mp3EncSetOutputFormat, mp3EncEncodeFrame,
                                      mp3EncGetVbrHeader, mp3EncClose};
    return ops;
}

// 11025 gives 22050; 44100 is unchanged.
int CMp3Export::encoderRate(int inputRate) { return inputRate < kMinEncoderRate ? kMinEncoderRate : inputRate; }

int CMp3Export::encoderChannels(Mp3Channels choice, int inputChannels)
{
    // A mono input gets one channel whatever the choice; for stereo, only Stereo and All keep two.
    if (inputChannels < 2) return 1;
    return choice == Mp3Channels::Stereo || choice == Mp3Channels::All ? 2 : 1;
}

bool CMp3Export::cbrList(int inputRate, int inputChannels, Mp3Channels choice, CbrList* list,
                         const Mp3EncoderOps& ops)
{
    const int channels = encoderChannels(choice, inputChannels);
    // A short-lived encoder with the export's rate and channels supplies the formats offered; the
    // setConfiguration result is not checked.
    Mp3EncoderContext* encoder = ops.open(encoderRate(inputRate), channels, 0);
    if (!encoder) return false;
    Mp3EncConfig* config = ops.getConfiguration(encoder);
    config->allowIntensity = 0;
    config->allowDownmix = 0;
    ops.setConfiguration(encoder, config);
    const Mp3EncFormatList* formats = ops.getOutputFormats(encoder);
    CbrList filled;
    // A null format list gives an empty list that still returns true. Each line reads, for
    // example, 128 kbps - 44100 Hz Stereo for 128000 bps at 44100 Hz with two channels.
    for (int i = 0; formats && i < formats->count; ++i) {
        const Mp3EncFormat& f = formats->entries[i];
        char line[64];
        std::snprintf(line, sizeof line, "%i kbps - %i Hz %s", f.bitRate / 1000, f.sampleRate,
                      f.channels < 2 ? "Mono" : "Stereo");
        filled.formats.push_back(f);
        filled.lines.emplace_back(line);
    }
    ops.close(encoder);
    const std::string wanted = channels == 2 ? "80 kbps" : "48 kbps";
    // rfind from position 0 is a prefix test; selected stays 0 when no line begins with the wanted
    // rate.
    for (size_t i = 0; i < filled.lines.size(); ++i)
        if (filled.lines[i].rfind(wanted, 0) == 0) {
            filled.selected = static_cast<int>(i);
            break;
        }
    *list = std::move(filled);
    return true;
}

int CMp3Export::run(const std::string& input, const std::string& output, const Mp3ExportSettings& settings,
                    Mp3ExportPort& port, const Mp3EncoderOps& ops)
{
    // A fresh ExportRun is made for each call, so no state carries over from one export to the
    // next.
    ExportRun run(settings, port, ops);
    return run.run(input, output);
}
