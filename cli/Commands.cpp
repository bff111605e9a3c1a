// The table of commands: each defined in its own file in commands/ as NameCommand, listed here
// once, in the order that the usage lists them.
#include "Command.h"

#define VANTREL_COMMANDS(X) X(Build) X(Check) X(Dump) X(Import) X(Export) X(Diff) X(Find)

namespace vantrel::cli {

#define VANTREL_DECLARE_COMMAND(name) extern const Command name##Command;
VANTREL_COMMANDS(VANTREL_DECLARE_COMMAND)

std::span<const Command* const> Commands() {
#define VANTREL_COMMAND_ADDRESS(name) &name##Command,
    static const Command* const commands[] = {VANTREL_COMMANDS(VANTREL_COMMAND_ADDRESS)};
    return commands;
}

} // namespace vantrel::cli
