// tessark voiceboost IN OUT: what the sound card would receive when IN is played
// through the voice boost chain, as a 16-bit WAV.

#include "cli/audioFiles.h"
#include "cli/voiceBoostRun.h"

#include <map>

namespace {

// The voiceboost subcommand runs IN through the chain in Playback use and writes a signed WAV at
// the card rate with IN's channel count.
class VoiceboostCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand(
            "voiceboost", "Play IN through the voice boost chain into a 16-bit WAV, as the sound card would get it");
        command->add_option("IN", inPath, "Sound file to play")->required();
        command->add_option("OUT", outPath, "WAV file to write (replaced)")->required();
        command->add_option("--vbd", vbdPath, "Voice boost settings (default: factory defaults)")->type_name("FILE");
        // Speed names map case-insensitively to the CVoiceBoost speed constants; normal is the
        // default.
        command->add_option("--speed", speed, "Playback speed")
            ->transform(CLI::CheckedTransformer(std::map<std::string, int>{{"normal", CVoiceBoost::kNormal},
                                                                          {"slow", CVoiceBoost::kSlow},
                                                                          {"fast", CVoiceBoost::kFast}},
                                                CLI::ignore_case));
        command->add_flag("--off", off, "Leave the enhancement off: only the speed and the rate apply");
        // The check accepts 1 to 768000 Hz, and a rate left at 0 means IN's own rate is used.
        command->add_option("--rate", rate, "Rate of the sound card (default: IN's)")
            ->type_name("HZ")
            ->check(CLI::Range(1.0f, 768000.0f));
        input.addTo(*command);
        return command;
    }

    int run(const CliGlobals&, CliStreams&) override
    {
        CVoiceBoost settings = voiceBoostSettingsFrom(vbdPath);
        // --off and --speed override whatever the loaded file says about enhancement and speed.
        settings.enabled = off ? 0 : 1;
        settings.speedMode = speed;
        AudioHandle source = input.open(inPath);
        // This runs after IN is opened and before the destination is created.
        refuseSameFile(inPath, outPath);

        const CSharedVoiceBoost shared(settings);
        CVoiceBoostChain chain(shared, VoiceBoostUse::Playback);
        const float referenceRate = rate > 0 ? rate : AudioObjectGetRate(source.get());
        const int channels = AudioObjectGetChannels(source.get());
        chain.setReferenceRate(referenceRate);
        chain.setOutputChannels(channels);

        // The output format follows the chain: the reference rate, two-byte signed samples and
        // IN's channel count.
        const SoundFormat format{referenceRate, 2, kStyleSigned, channels};
        AudioHandle destination(AudioObjectCreate(&format, outPath.c_str(), kFileTypeWav));
        // A null object is reported as out of memory; otherwise any error recorded on the new
        // object is reported.
        if (!destination.get()) failWithAudioError(QV_OUT_OF_MEMORY);
        if (const int error = AudioObjectGetError(destination.get())) failWithAudioError(error);
        runVoiceBoost(source.get(), destination.get(), chain);
        // The close result is checked so a failure while finishing the file is reported; the
        // command returns 0 only after that.
        if (const int closed = destination.close()) failWithAudioError(closed);
        return 0;
    }

private:
    std::string inPath;
    std::string outPath;
    std::string vbdPath;
    int speed = CVoiceBoost::kNormal;
    bool off = false;
    float rate = 0;
    InputOptions input;
};

} // namespace

std::unique_ptr<Command> makeVoiceboostCommand() { return std::make_unique<VoiceboostCommand>(); }
