// tessark notes export FILE OUT: the notes text export of a recording's notes.

#include "cli/notesCommand.h"

#include "notes/notesExport.h"

namespace {

class NotesExportCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command =
            notescli::group(parent)->add_subcommand("export", "Write the notes as a text file");
        command->add_option("FILE", path, "notes file (.tkx), conference file (.cf3, .tf3) or agenda (.agd)")
            ->required();
        command->add_option("OUT", output, "text file to write")->required();
        return command;
    }

    int run(const CliGlobals&, CliStreams&) override
    {
        // A failed read throws from `read`, so this point is reached only with at least one
        // collection.
        std::vector<CBookmarks> collections = notescli::read(path);
        // Only the first collection is exported. For a notes file or trailer, the second
        // collection is read but not used.
        NotesIoResult written = NotesTextExport::write(output, collections[0]);
        // The exporter's own message becomes the command's failure text.
        if (!written.ok()) throw CommandFailure{written.message};
        return 0;
    }

private:
    std::string path;
    std::string output;
};

} // namespace

std::unique_ptr<Command> makeNotesExportCommand()
{
    return std::make_unique<NotesExportCommand>();
}
