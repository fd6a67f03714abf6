// The subcommands of the tessark tool, in the order of the help text. Each
// subcommand's file defines its factory; add its declaration and one line below.

#include "cli/command.h"

// Each factory is defined in its own subcommand's file and declared only here.
std::unique_ptr<Command> makeInfoCommand();
std::unique_ptr<Command> makeConvertCommand();
std::unique_ptr<Command> makeAppendCommand();
std::unique_ptr<Command> makeRepairCommand();
std::unique_ptr<Command> makeMp3Command();
std::unique_ptr<Command> makeVoiceboostCommand();
std::unique_ptr<Command> makeVbdCommand();
std::unique_ptr<Command> makeDevicesCommand();
std::unique_ptr<Command> makePlayCommand();
std::unique_ptr<Command> makeRecordCommand();
std::unique_ptr<Command> makeNotesDumpCommand();
std::unique_ptr<Command> makeNotesBuildCommand();
std::unique_ptr<Command> makeNotesExportCommand();
std::unique_ptr<Command> makePrefsCommand();
std::unique_ptr<Command> makeSessionCommand();

// The push order is the order of the help text, so a new command goes where it should appear
// there. Each call builds fresh command objects with their own option members.
std::vector<std::unique_ptr<Command>> makeCommands()
{
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(makeInfoCommand());
    commands.push_back(makeConvertCommand());
    commands.push_back(makeAppendCommand());
    commands.push_back(makeRepairCommand());
    commands.push_back(makeMp3Command());
    commands.push_back(makeVoiceboostCommand());
    commands.push_back(makeVbdCommand());
    commands.push_back(makeDevicesCommand());
    commands.push_back(makePlayCommand());
    commands.push_back(makeRecordCommand());
    commands.push_back(makeNotesDumpCommand());
    commands.push_back(makeNotesBuildCommand());
    commands.push_back(makeNotesExportCommand());
    commands.push_back(makePrefsCommand());
    commands.push_back(makeSessionCommand());
    return commands;
}
