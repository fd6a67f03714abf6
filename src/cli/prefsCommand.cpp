// tessark prefs dump FILE / tessark prefs build JSON OUT: the preferences file as
// JSON (prefsJson.h), and back.

#include "cli/dumpBuildCommand.h"
#include "cli/prefsJson.h"

#include <ostream>

namespace {

// Throws the failure that the tool's runner prints as "tessark: message" with exit code 1.
[[noreturn]] void fail(const std::string& message)
{
    throw CommandFailure{message};
}

class PrefsCommand : public DumpBuildCommand {
public:
    // The base class gets the subcommand's name and help texts; it calls dump and build below for
    // the dump and build subcommands.
    PrefsCommand()
        : DumpBuildCommand({"prefs", "Preferences files (Tessark_53.prefs)",
                            "Print a preferences file as JSON, entries \"1\" to \"99\"",
                            "Write a preferences file from JSON", "preferences file",
                            "JSON as printed by prefs dump; missing entries take their defaults"})
    {
    }

protected:
    void dump(const std::string& path, CliStreams& streams) override
    {
        Preferences prefs;
        // A file that cannot be opened fails. A file that reads only in part still prints, with
        // the defaults standing in for the unread entries; the warning goes to the error stream so
        // the output stays valid JSON.
        const PreferencesReadResult read = prefs.read(path);
        if (!read.found) fail(path + ": cannot be opened");
        if (!read.complete())
            streams.err << "tessark: " << path << ": only " << read.entriesRead
                        << " of 99 entries could be read; the others show their defaults\n";
        // dump(2) indents by two spaces.
        streams.out << prefsToJson(prefs).dump(2) << "\n";
    }

    void build(const nlohmann::json& document, const std::string& source, const std::string& output) override
    {
        // prefsFromJson throws before write is reached, so a rejected document never creates or
        // changes OUT.
        const PreferencesWriteResult written = prefsFromJson(document, source).write(output);
        if (!written.ok()) fail(written.message);
    }
};

} // namespace

std::unique_ptr<Command> makePrefsCommand()
{
    return std::make_unique<PrefsCommand>();
}
