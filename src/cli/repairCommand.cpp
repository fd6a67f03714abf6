// tessark repair FILE: rewrites a header whose data length disagrees with the data
// on disk (an interrupted recording) and says what changed.

#include "cli/audioFiles.h"

#include <ostream>

namespace {

class RepairCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand(
            "repair", "Rewrite a sound file's header for the data on disk");
        command->add_option("FILE", path, "WAV, AIFF, AIFC or AU file")->required();
        return command;
    }

    int run(const CliGlobals&, CliStreams& streams) override
    {
        // Checking first leaves a file that already agrees untouched, even read-only.
        AudioLengthCheck check{};
        if (const int error = AudioFileCheckLength(path.c_str(), &check)) failWithAudioError(error);
        std::ostream& out = streams.out;
        out << "type: " << fileTypeName(check.fileType) << "\n";
        out << "declared_frames: " << check.declaredFrames << "\n";
        out << "actual_frames: " << check.actualFrames << "\n";
        if (check.declaredFrames == check.actualFrames) {
            out << "result: the header already agrees; nothing changed\n";
            return 0;
        }
        if (const int error = AudioFileRepairLength(path.c_str(), &check)) failWithAudioError(error);
        out << "result: header rewritten for " << check.actualFrames << " frames\n";
        return 0;
    }

private:
    std::string path;
};

} // namespace

std::unique_ptr<Command> makeRepairCommand() { return std::make_unique<RepairCommand>(); }
