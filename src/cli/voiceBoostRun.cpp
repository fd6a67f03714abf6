/*
 * Gives a run its starting settings and pushes a file through a voice boost chain block by block,
 * writing each block's output and then draining what the chain still holds. The convert options
 * register themselves on a CLI::App, then build a chain for the destination's rate and channels
 * and hand it to runVoiceBoost. Every library error goes through failWithAudioError.
 */
#include "cli/voiceBoostRun.h"

#include "cli/audioFiles.h"
#include "record/vbdFile.h"

#include <map>
#include <vector>

namespace {

// Samples read per block: what the recording and conversion loops read.
constexpr int64_t kBlockSamples = 4096;

void write(AudioObject* destination, const int32_t* samples, int64_t count)
{
    // A block the chain turned into nothing is skipped rather than written as an empty write.
    if (count <= 0) return;
    int64_t written = 0;
    const int err = AudioObjectWriteSamples(destination, samples, count, &written);
    if (err) failWithAudioError(err);
    // A write that stores fewer samples than asked is reported as a file error.
    if (written != count) failWithAudioError(QV_FILE_ERROR);
}

} // namespace

CVoiceBoost voiceBoostSettingsFrom(const std::string& path)
{
    CVoiceBoost settings;
    // An empty path means factory defaults, and no file is read.
    if (path.empty()) return settings;
    const VoiceBoostFileResult loaded = VoiceBoostFile::load(path, &settings);
    if (!loaded.ok()) throw CommandFailure{loaded.message};
    return settings;
}

void runVoiceBoost(AudioObject* source, AudioObject* destination, CVoiceBoostChain& chain)
{
    const int channels = AudioObjectGetChannels(source);
    if (channels < 1) failWithAudioError(QV_UNSUPPORTED_FORMAT);
    // The block is rounded down to whole frames. For example, with 3 channels it holds 4096 / 3 *
    // 3 = 4095 samples.
    const int64_t block = kBlockSamples / channels * channels;
    const float rate = AudioObjectGetRate(source);
    // process writes its output back into this same buffer, so the buffer must hold either the
    // read block or the chain's largest output for it, whichever is bigger.
    std::vector<int32_t> samples(static_cast<size_t>(std::max(block, chain.outputBound(block, rate, channels))));
    for (;;) {
        int64_t got = 0;
        const int read = AudioObjectReadSamples(source, samples.data(), block, &got);
        // End of file ends the reading loop and is not an error.
        if (read == QV_END_OF_FILE) break;
        if (read) failWithAudioError(read);
        // A trailing partial frame is dropped, and a read that yields no whole frame ends the
        // loop.
        got -= got % channels;
        if (got == 0) break;
        // The settings cannot change during a run, so the bound taken above holds.
        int64_t count = 0;
        if (const int err = chain.process(source, samples.data(), got, static_cast<int64_t>(samples.size()), &count))
            failWithAudioError(err);
        write(destination, samples.data(), count);
    }
    // The chain is drained repeatedly until it returns nothing, so the samples it still holds
    // reach the file.
    for (;;) {
        int64_t count = 0;
        if (const int err = chain.drain(source, samples.data(), static_cast<int64_t>(samples.size()), &count))
            failWithAudioError(err);
        if (count == 0) break;
        write(destination, samples.data(), count);
    }
}

void VoiceBoostConversionOptions::addTo(CLI::App& command)
{
    CLI::Option* flag = command.add_flag("--voiceboost", enabled, "Run the conversion through the voice boost chain");
    // Profile names map case-insensitively to the enum, and needs(flag) refuses --profile unless
    // --voiceboost is given; the same holds for --vbd and --mic.
    command.add_option("--profile", profile, "Delivery profile whose bit-rate pair the chain applies (default: low)")
        ->transform(CLI::CheckedTransformer(std::map<std::string, VoiceBoostProfile>{{"low", VoiceBoostProfile::Low},
                                                                                    {"medium", VoiceBoostProfile::Medium},
                                                                                    {"high", VoiceBoostProfile::High}},
                                            CLI::ignore_case))
        ->needs(flag);
    command.add_option("--vbd", vbdPath, "Voice boost settings (default: factory defaults)")
        ->type_name("FILE")
        ->needs(flag);
    command.add_option("--mic", microphone, "Microphone placement for the run (default: as the settings have it)")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, int>{{"close", CVoiceBoost::kClose}, {"far", CVoiceBoost::kFar}}, CLI::ignore_case))
        ->needs(flag);
}

void VoiceBoostConversionOptions::convert(AudioObject* source, AudioObject* destination) const
{
    CVoiceBoost settings = voiceBoostSettingsFrom(vbdPath);
    // A microphone value of -1, the default, leaves the placement the settings already have.
    if (microphone >= 0) settings.applyMicrophonePreset(microphone);
    const CSharedVoiceBoost shared(settings);
    CVoiceBoostChain chain(shared, VoiceBoostUse::Processing);
    // The rate and channels come from the destination, so the chain's output matches the format
    // the file was created in.
    chain.setReferenceRate(AudioObjectGetRate(destination));
    chain.setOutputChannels(AudioObjectGetChannels(destination));
    chain.setProfile(profile);
    runVoiceBoost(source, destination, chain);
}
