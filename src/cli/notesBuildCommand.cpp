// tessark notes build JSON OUT: writes a notes file or an agenda (always version 13)
// from the JSON that `notes dump` prints.

#include "cli/jsonInput.h"
#include "cli/notesCommand.h"
#include "cli/unattendedPrompts.h"

#include "notes/notesFile.h"

namespace {

class NotesBuildCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = notescli::group(parent)->add_subcommand("build", "Write a notes file from JSON");
        command->add_option("JSON", input, "JSON as printed by notes dump")->required();
        command->add_option("OUT", output, "notes file (.tkx) or agenda (.agd) to write")->required();
        return command;
    }

    int run(const CliGlobals&, CliStreams&) override
    {
        notescli::FileKind kind = notescli::kindOf(output);
        // A conference trailer name is accepted by `kindOf` but rejected here, because build
        // writes only notes files and agendas. Unknown extensions have already thrown a usage
        // failure inside `kindOf`.
        if (kind == notescli::FileKind::Trailer)
            throw UsageFailure{output + ": build writes a notes file (.tkx) or an agenda (.agd)"};
        // An agenda holds one collection and a notes file holds two, the same counts `notes dump`
        // prints for each kind.
        const size_t wanted = kind == notescli::FileKind::Agenda ? 1 : 2;

        const nlohmann::json document = readJsonFile(input);
        // A document that is not an object is treated as having no "collections". For example, a
        // notes build given a one-entry array fails with "expected \"collections\" with 2
        // entries".
        auto collections = document.is_object() ? document.find("collections") : document.end();
        if (collections == document.end() || !collections->is_array() || collections->size() != wanted)
            throw CommandFailure{input + ": expected \"collections\" with " + std::to_string(wanted) +
                                 (wanted == 1 ? " entry" : " entries")};

        std::vector<CBookmarks> built;
        // Any bad field makes `fromJson` throw a failure that names the field but not which
        // collection it was in.
        for (const nlohmann::json& c : *collections) built.push_back(notescli::fromJson(c));
        // Built as version 13: saving asks nothing.
        UnattendedPrompts prompts;
        // An agenda is written from the first collection alone. A notes file is saved from both
        // collections, with `prompts` supplied for any questions.
        NotesIoResult written = kind == notescli::FileKind::Agenda
                                    ? AgendaFile::write(output, built[0])
                                    : NotesFile().save(output, built[0], built[1], prompts);
        if (!written.ok()) throw CommandFailure{written.message};
        return 0;
    }

private:
    std::string input;
    std::string output;
};

} // namespace

std::unique_ptr<Command> makeNotesBuildCommand()
{
    return std::make_unique<NotesBuildCommand>();
}
