// tessark notes dump FILE: a notes file, a conference trailer or an agenda as JSON.

#include "cli/notesCommand.h"

#include <ostream>

namespace {

class NotesDumpCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = notescli::group(parent)->add_subcommand("dump", "Print a notes file as JSON");
        command->add_option("FILE", path, "notes file (.tkx), conference file (.cf3, .tf3) or agenda (.agd)")
            ->required();
        return command;
    }

    int run(const CliGlobals&, CliStreams& streams) override
    {
        // Collections appear in the order `read` returns them. The document is wrapped as
        // {"collections": [...]}, the shape `notes build` reads back.
        nlohmann::ordered_json collections = nlohmann::ordered_json::array();
        for (const CBookmarks& c : notescli::read(path)) collections.push_back(notescli::toJson(c));
        nlohmann::ordered_json document = {{"collections", collections}};
        // Indents by two spaces and leaves non-ASCII text unescaped. Invalid UTF-8 in a stored
        // string is replaced rather than making the dump throw.
        streams.out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return 0;
    }

private:
    std::string path;
};

} // namespace

std::unique_ptr<Command> makeNotesDumpCommand()
{
    return std::make_unique<NotesDumpCommand>();
}
