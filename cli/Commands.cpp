// The table of commands: one line per command, each defined in its own file in commands/.
#include "Command.h"

namespace vantrel::cli {

extern const Command BuildCommand;
extern const Command CheckCommand;
extern const Command DumpCommand;
extern const Command ImportCommand;
extern const Command ExportCommand;
extern const Command FindCommand;
extern const Command DiffCommand;

std::span<const Command* const> Commands() {
    static const Command* const commands[] = {&BuildCommand,  &CheckCommand,  &DumpCommand,
                                              &ImportCommand, &ExportCommand, &DiffCommand,
                                              &FindCommand};
    return commands;
}

} // namespace vantrel::cli
