// vantrel-cli: builds, checks and dumps range files from scripts and large lists, imports lists
// in the common forms, and finds the ranges of a range file that hold an address. main finds the
// command in the table and runs it; whatever ends a command is told here, once.
#include "Command.h"
#include "CommandLine.h"
#include "Output.h"
#include "Platform.h"
#include "Report.h"
#include "rangefile/ProgramStart.h"
#include "rangefile/ShownText.h"

#include <new>
#include <optional>
#include <span>
#include <string>

namespace {

using namespace vantrel::cli;

// The command found is kept in running, for its failure status.
int Run(std::span<char* const> args, const Command*& running) {
    switch (FindGeneralRequest(args)) {
    case GeneralRequest::Help:
        Print(Help());
        return ExitOk;
    case GeneralRequest::Version:
        Print(std::string(ProgramName) + " " VANTREL_VERSION "\n");
        return ExitOk;
    case GeneralRequest::None:
        break;
    }
    if (args.empty())
        throw UsageError("missing command");
    for (const Command* command : Commands())
        if (command->name == args.front()) {
            // A name refused while the arguments are read fails with the command's status.
            running = command;
            const Arguments arguments = ParseArguments(*command, args.subspan(1));
            return command->run(arguments);
        }
    throw UsageError("unknown command '" + rangefile::ShownText(args.front()) + "'");
}

// What standard output holds goes out first, so that a log of both streams keeps the input's
// order; an output that fails on the way is told instead, and a closed one ends quietly.
int Tell(const CommandError& error, int failureStatus) {
    std::optional<OutputError> outputFailed;
    try {
        FlushOutput();
    } catch (const OutputError& failure) {
        outputFailed = failure;
    }
    const CommandError& told = outputFailed ? *outputFailed : error;
    if (const auto* output = dynamic_cast<const OutputError*>(&told); output && output->Closed())
        return failureStatus;
    PrintLastError(std::string(ProgramName) + ": " + told.what() + "\n");
    return failureStatus;
}

} // namespace

int main(int argc, char** argv) {
    rangefile::PrepareProgram();
    const Process process(argc, argv);
    const Command* running = nullptr;
    const auto failureStatus = [&running] {
        return running ? running->failureStatus : ExitFailure;
    };
    try {
        const int status = Run(process.Arguments(), running);
        FlushOutput();
        return status;
    } catch (const UsageError& error) {
        PrintLastError(std::string(ProgramName) + ": " + error.Message() + "\n" + Usage());
        return ExitUsage;
    } catch (const CommandError& error) {
        return Tell(error, failureStatus());
    } catch (const std::bad_alloc&) {
        // Nothing more is allocated on the way out.
        PrintLastError(ProgramName);
        PrintLastError(": out of memory\n");
        return failureStatus();
    }
}
