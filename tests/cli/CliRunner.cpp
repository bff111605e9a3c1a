// vantrel-cli started for the command-line tests, and the lists they share.
#include "CliRunner.h"

#include <utility>

namespace clitest {

Outcome RunCli(const TempDir& dir, std::vector<std::string> args, const std::string& input,
               const std::optional<fs::path>& stdoutFile) {
    const fs::path in = dir / ".stdin", err = dir / ".stderr";
    const fs::path out = stdoutFile.value_or(dir / ".stdout");
    WriteText(in, input);
    args.insert(args.begin(), VANTREL_CLI);
    Outcome outcome{Spawn(dir.Path(), args, in, out, err),
                    stdoutFile ? std::string() : ReadText(out), ReadText(err)};
    fs::remove(in);
    fs::remove(err);
    if (!stdoutFile)
        fs::remove(out);
    return outcome;
}

namespace {

std::vector<std::string> WithCli(std::vector<std::string> args) {
    args.insert(args.begin(), VANTREL_CLI);
    return args;
}

} // namespace

CliProcess::CliProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput,
                       bool outputClosed)
    : PipedProcess(dir, WithCli(std::move(args)), errorsToOutput, outputClosed) {}

#ifndef _WIN32
Outcome RunShell(const TempDir& dir, const std::string& script) {
    const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
    WriteText(in, "");
    const int status = Spawn(dir.Path(), {"/bin/sh", "-c", script, VANTREL_CLI}, in, out, err);
    return {status, ReadText(out), ReadText(err)};
}
#endif

std::string Repeat(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string NumberedList(std::size_t lines, int variant) {
    std::string list;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string address = std::to_string(variant) + "." + std::to_string(i >> 16) + "." +
                                    std::to_string((i >> 8) & 0xFF) + "." +
                                    std::to_string(i & 0xFF);
        list += address + "-" + address + "\n";
    }
    return list;
}

std::string OwnNetworkWarning(std::uint64_t addresses) {
    return "vantrel-cli: warning: the result holds " + std::to_string(addresses) +
           " loopback, private or link-local addresses (10.0.0.0/8, 127.0.0.0/8, 169.254.0.0/16, "
           "172.16.0.0/12, 192.168.0.0/16); to keep them out, add --except with those blocks\n";
}

} // namespace clitest
