/*
 * Registers a group, named by the texts, that takes exactly one of two subcommands: `dump FILE` or
 * `build JSON OUT`. Both store their first argument in the same `path`. `run` calls `dump` when
 * that subcommand was parsed, and otherwise calls `build` with the JSON read from `path`.
 */
#include "cli/dumpBuildCommand.h"

#include "cli/jsonInput.h"

CLI::App* DumpBuildCommand::addTo(CLI::App& parent)
{
    CLI::App* group = parent.add_subcommand(texts.name, texts.description);
    group->require_subcommand(1);
    dumpCommand = group->add_subcommand("dump", texts.dumpHelp);
    dumpCommand->add_option("FILE", path, texts.fileHelp)->required();
    CLI::App* buildCommand = group->add_subcommand("build", texts.buildHelp);
    buildCommand->add_option("JSON", path, texts.jsonHelp)->required();
    buildCommand->add_option("OUT", output, std::string(texts.fileHelp) + " to write")->required();
    return group;
}

int DumpBuildCommand::run(const CliGlobals&, CliStreams& streams)
{
    if (dumpCommand->parsed())
        dump(path, streams);
    else
        build(readJsonFile(path), path, output);
    return 0;
}
