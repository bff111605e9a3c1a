// vantrel-cli: builds, checks and dumps range files from scripts and large lists, imports lists
// in the common forms, and finds the ranges of a range file that hold an address. main finds the
// command in the table and runs it; whatever ends a command is told here, once.
#include "Command.h"
#include "CommandLine.h"
#include "Output.h"
#include "Platform.h"
#include "Report.h"
#include "rangefile/ProgramStart.h"

#include <new>
#include <optional>
#include <span>
#include <string>

namespace {

using namespace vantrel::cli;

int Run(std::span<char* const> args) {
    switch (FindGeneralRequest(args)) {
    case GeneralRequest::Help:
        Print(Help());
        return ExitOk;
    case GeneralRequest::Version:
        Print("vantrel-cli " VANTREL_VERSION "\n");
        return ExitOk;
    case GeneralRequest::None:
        break;
    }
    if (args.empty())
        throw UsageError("missing command");
    for (const Command* command : Commands())
        if (command->name == args.front())
            return command->run(ParseArguments(*command, args.subspan(1)));
    throw UsageError("unknown command '" + rangefile::ShownText(args.front()) + "'");
}

// What standard output holds goes out first, so that a log of both streams keeps the input's
// order; an output that fails on the way is told instead, and a closed one ends quietly.
int Tell(const CommandError& error) {
    std::optional<OutputError> outputFailed;
    try {
        FlushOutput();
    } catch (const OutputError& failure) {
        outputFailed = failure;
    }
    const CommandError& told = outputFailed ? *outputFailed : error;
    if (const auto* output = dynamic_cast<const OutputError*>(&told); output && output->Closed())
        return ExitFailure;
    PrintLastError("vantrel-cli: " + std::string(told.what()) + "\n");
    return ExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    rangefile::PrepareProgram();
    const Process process(argc, argv);
    try {
        const int status = Run(process.Arguments());
        FlushOutput();
        return status;
    } catch (const UsageError& error) {
        PrintLastError("vantrel-cli: " + error.Message() + "\n" + Usage());
        return ExitUsage;
    } catch (const CommandError& error) {
        return Tell(error);
    } catch (const std::bad_alloc&) {
        // Nothing more is allocated on the way out.
        PrintLastError("vantrel-cli: out of memory\n");
        return ExitFailure;
    }
}
