// tessark convert IN OUT: a copy of IN in another type, rate, sample size or channel
// layout. Whatever is not asked for stays as in IN.

#include "cli/audioFiles.h"
#include "cli/voiceBoostRun.h"
#include "platform/fileOps.h"

#include <vector>

namespace {

// copySide uses side - 1 as the channel index, so left picks channel 0 and right picks channel 1
// of interleaved stereo.
constexpr int kSideLeft = 1;
constexpr int kSideRight = 2;

/// Writes a two-channel stream whose both channels carry `side` of `source` (the
/// only channel of a mono source) to `destination`, at the source's rate.
int copySide(AudioObject* source, AudioObject* destination, int side)
{
    const int channels = AudioObjectGetChannels(source);
    if (channels != 1 && channels != 2) return QV_UNSUPPORTED_FORMAT;
    // A mono source uses channel 0 for either side, so both output channels carry its one channel.
    const int pick = channels == 2 ? side - 1 : 0;
    std::vector<int32_t> block(4096);
    // Room for two samples per frame read: stereo, 4096 samples = 2048 frames, needs 4096; mono,
    // 4096 frames, needs 8192.
    std::vector<int32_t> pairs(2 * block.size() / channels);
    for (;;) {
        int64_t got = 0;
        const int read = AudioObjectReadSamples(source, block.data(),
                                                static_cast<int64_t>(block.size()), &got);
        // The end of the file, or a successful read of nothing, ends the copy with success.
        if (read == QV_END_OF_FILE || (read == 0 && got == 0)) return 0;
        if (read != 0) return read;
        // got counts samples over all channels; the division rounds a trailing partial frame down.
        const int64_t frames = got / channels;
        for (int64_t f = 0; f < frames; ++f)
            pairs[2 * f] = pairs[2 * f + 1] = block[f * channels + pick];
        int64_t written = 0;
        const int wrote = AudioObjectWriteSamples(destination, pairs.data(), 2 * frames, &written);
        if (wrote != 0) return wrote;
        // A write that takes fewer samples than given is reported as a file error.
        if (written != 2 * frames) return QV_FILE_ERROR;
    }
}

/// The sample style written for `sampleSize` bytes into `fileType`: linear 8-bit
/// samples are unsigned in WAV and raw and signed in the other types; u-law and
/// a-law stay when the size is kept.
int outputStyle(int fileType, int sampleSize, int inputStyle, bool sizeChanged)
{
    // Linear output wider than one byte is signed in every type.
    if (sampleSize != 1) return kStyleSigned;
    // Example: 8-bit u-law in and 8-bit out stays u-law; 8-bit u-law in and --bits 16 out is
    // linear signed.
    if (!sizeChanged && (inputStyle == kStyleULaw || inputStyle == kStyleALaw)) return inputStyle;
    return fileType == kFileTypeWav || fileType == kFileTypeRaw ? kStyleUnsigned : kStyleSigned;
}

class ConvertCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand(
            "convert", "Copy IN to OUT in another type, rate, sample size or channel layout");
        command->add_option("IN", inPath, "Sound file to read")->required();
        command->add_option("OUT", outPath, "Sound file to write (replaced)")->required();
        command->add_option("--type", type, "Output type (default: from OUT's extension)")
            ->check(CLI::IsMember(fileTypeNames(), CLI::ignore_case));
        command->add_option("--rate", rate, "Output sample rate in Hz (default: IN's)")
            ->type_name("HZ")
            ->check(CLI::Range(1.0f, 768000.0f));
        command->add_option("--bits", bits, "Output bits per sample (default: IN's)")
            ->check(CLI::IsMember({8, 16}));
        CLI::Option* channelsOption =
            command->add_option("--channels", channels, "Output channels (default: IN's)")
                ->check(CLI::IsMember({1, 2}));
        command->add_option("--side", sideName,
                            "Two-channel output whose both channels carry this side of IN")
            ->check(CLI::IsMember({"left", "right"}, CLI::ignore_case))
            ->excludes(channelsOption);
        input.addTo(*command);
        voiceBoost.addTo(*command);
        return command;
    }

    int run(const CliGlobals&, CliStreams&) override
    {
        // side is 0 with no --side, else kSideLeft or kSideRight.
        side = sideName.empty() ? 0 : sideName == "left" ? kSideLeft : kSideRight;
        // The voice-boost path writes the destination itself, so it cannot also pick a side.
        if (side != 0 && voiceBoost.requested()) throw UsageFailure{"--voiceboost does not combine with --side"};
        // --type wins over OUT's extension.
        const int fileType = type.empty() ? fileTypeFromExtension(outPath) : fileTypeFromName(type);
        if (fileType == 0)
            throw UsageFailure{"cannot tell the output type from the name " + outPath +
                               ": give --type"};

        AudioHandle source = input.open(inPath);
        // The check comes before AudioObjectCreate, which replaces OUT, so an OUT that is IN is
        // refused before it is touched.
        refuseSameFile(inPath, outPath);

        const SoundFormat& in = *AudioObjectGetFormat(source.get());
        // Starting from IN's format keeps every field that no option changes.
        SoundFormat format = in;
        if (rate > 0) format.rate = rate;
        if (channels != 0) format.channels = channels;
        // --side always writes two channels, whatever IN has.
        if (side != 0) format.channels = 2;
        // Only 8- and 16-bit samples are offered; anything wider becomes 16-bit.
        if (bits != 0) format.sampleSize = static_cast<int16_t>(bits / 8);
        else if (in.sampleSize != 1 && in.sampleSize != 2) format.sampleSize = 2;
        // The size comparison is against IN, so asking for the size IN already has counts as no
        // change.
        format.style = outputStyle(fileType, format.sampleSize, in.style,
                                   format.sampleSize != in.sampleSize);

        AudioHandle destination(AudioObjectCreate(&format, outPath.c_str(), fileType));
        if (!destination.get()) failWithAudioError(QV_OUT_OF_MEMORY);
        if (const int error = AudioObjectGetError(destination.get())) failWithAudioError(error);

        if (voiceBoost.requested()) {
            voiceBoost.convert(source.get(), destination.get());
        } else {
            const int copied = side == 0 ? AudioObjectCopy(source.get(), destination.get())
                                         : convertSide(source.get(), destination.get());
            // The copy ending at the source's end of file is the normal finish.
            if (copied != 0 && copied != QV_END_OF_FILE) failWithAudioError(copied);
        }
        // The close result is checked, since it can report an error after all samples went in.
        if (const int closed = destination.close()) failWithAudioError(closed);
        return 0;
    }

private:
    /// The side copy runs at the source's rate; a rate change goes through a scratch
    /// 16-bit WAV beside the output and then through the library's copy.
    int convertSide(AudioObject* source, AudioObject* destination) const
    {
        // With equal rates the side copy goes straight to the destination.
        if (AudioObjectGetRate(source) == AudioObjectGetRate(destination))
            return copySide(source, destination, side);
        // The scratch file lives in OUT's folder.
        const UniqueTempFile scratch(FileOps::folderOf(outPath));
        if (!scratch.result().ok()) return QV_CREATE_FAILED;
        // Field order as in InputOptions::open (rate, channels, style, sample size): stereo,
        // signed, 2-byte samples at the source's rate.
        const SoundFormat stereo{AudioObjectGetRate(source), 2, kStyleSigned, 2};
        AudioHandle sided(AudioObjectCreate(&stereo, scratch.path().c_str(), kFileTypeWav));
        if (!sided.get()) return QV_OUT_OF_MEMORY;
        if (const int error = AudioObjectGetError(sided.get())) return error;
        if (const int error = copySide(source, sided.get(), side)) return error;
        // The scratch file is closed before it is reopened, so its header is complete when read
        // back.
        if (const int error = sided.close()) return error;
        // A null format lets the header give every field.
        AudioHandle reread(AudioObjectOpenAs(scratch.path().c_str(), kFileTypeWav, nullptr));
        if (!reread.get()) return QV_OUT_OF_MEMORY;
        if (const int error = AudioObjectGetError(reread.get())) return error;
        // The library's copy carries the side-picked stereo into the destination, which may have a
        // different rate.
        return AudioObjectCopy(reread.get(), destination);
    }

    std::string inPath;
    std::string outPath;
    std::string type;
    float rate = 0;
    int bits = 0;
    int channels = 0;
    std::string sideName;
    // Set in run from sideName; copySide and convertSide read it.
    int side = 0;
    InputOptions input;
    VoiceBoostConversionOptions voiceBoost;
};

} // namespace

std::unique_ptr<Command> makeConvertCommand() { return std::make_unique<ConvertCommand>(); }
