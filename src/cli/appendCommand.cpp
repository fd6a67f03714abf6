// tessark append TARGET SOURCE: SOURCE's samples, in TARGET's format, after TARGET's
// data; the header is rewritten for the total.

#include "cli/audioFiles.h"

namespace {

class AppendCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand("append", "Append SOURCE's sound to TARGET");
        command->add_option("TARGET", targetPath, "Sound file to extend")->required();
        command->add_option("SOURCE", sourcePath, "Sound file to append")->required();
        input.addTo(*command);
        return command;
    }

    int run(const CliGlobals&, CliStreams&) override
    {
        AudioHandle source = input.open(sourcePath);
        // A file appended to itself would read what it has just written.
        refuseSameFile(sourcePath, targetPath);
        AudioHandle target(AudioObjectOpenAppend(targetPath.c_str()));
        if (!target.get()) failWithAudioError(QV_FILE_ERROR);
        if (const int error = AudioObjectGetError(target.get())) failWithAudioError(error);

        const int copied = AudioObjectCopy(source.get(), target.get());
        // The end of the source arriving early is the normal end of an append.
        if (copied != 0 && copied != QV_END_OF_FILE) failWithAudioError(copied);
        if (const int closed = target.close()) failWithAudioError(closed);
        return 0;
    }

private:
    std::string targetPath;
    std::string sourcePath;
    InputOptions input;
};

} // namespace

std::unique_ptr<Command> makeAppendCommand() { return std::make_unique<AppendCommand>(); }
