#pragma once
// What `tessark voiceboost` and `tessark convert --voiceboost` share: the settings a
// run starts from and the loop that pushes a file through a voice boost chain.

#include "audioTranslate/sndxioApi.h"
#include "cli/command.h"
#include "record/voiceBoostChain.h"

#include <string>

/// The settings in the ".vbd" file `path`, or the factory defaults when `path` is
/// empty. Throws CommandFailure with the file's message.
CVoiceBoost voiceBoostSettingsFrom(const std::string& path);

/// Reads `source` from its position to its end in blocks, runs every block through
/// `chain` (whose reference rate and output channels match `destination`), writes
/// what comes out to `destination`, and drains the chain at the end. Throws
/// CommandFailure with the library's message on a read, chain or write error.
void runVoiceBoost(AudioObject* source, AudioObject* destination, CVoiceBoostChain& chain);

/// The voice boost options of `tessark convert`: --voiceboost runs the conversion
/// through the chain (always enhancing, never changing the speed) with the bit-rate
/// pair of --profile (low by default), the settings of --vbd, and the microphone
/// preset of --mic applied to them for the run.
class VoiceBoostConversionOptions {
public:
    void addTo(CLI::App& command);
    bool requested() const { return enabled; }
    /// Converts `source` into `destination` (already created in the target format)
    /// through the chain. Throws CommandFailure.
    void convert(AudioObject* source, AudioObject* destination) const;

private:
    bool enabled = false;
    VoiceBoostProfile profile = VoiceBoostProfile::Low;
    std::string vbdPath;
    int microphone = -1; // -1: as the settings have it
};
