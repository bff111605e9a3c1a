// vantrel-cli run as a process for the command-line tests: RunCli and CliProcess start it with
// files or pipes for its standard streams, and the lists and messages that tests of several
// commands share.
#pragma once

#include "ListFixtures.h"
#include "Process.h"
#include "RangeSamples.h"
#include "TestSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::CutTo;
using testsupport::Gzip;
using testsupport::HexBytes;
using testsupport::KillNow;
using testsupport::Outcome;
using testsupport::P2bImage;
using testsupport::Process;
using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::Spawn;
using testsupport::Start;
using testsupport::TempDir;
using testsupport::ToBytes;
using testsupport::WaitExit;
using testsupport::WriteBytes;
using testsupport::WriteText;
#ifdef _WIN32
using testsupport::CommandLine;
#else
using testsupport::WaitStatus;
#endif

// Runs vantrel-cli in `dir` with `input` on standard input; output goes through files so that
// no pipe can fill up. Standard output goes to `stdoutFile` instead when one is named, and is
// then not read back.
Outcome RunCli(const TempDir& dir, std::vector<std::string> args, const std::string& input = "",
               const std::optional<fs::path>& stdoutFile = std::nullopt);

// vantrel-cli run with pipes for standard input and output (testsupport::PipedProcess).
class CliProcess : public testsupport::PipedProcess {
public:
    CliProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput = false,
               bool outputClosed = false);
};

#ifndef _WIN32
// Runs a shell script in `dir` with the path of vantrel-cli as its $0.
Outcome RunShell(const TempDir& dir, const std::string& script);
#endif

std::string Repeat(const std::string& text, std::size_t times);

// A list of distinct ranges, each variant its own.
std::string NumberedList(std::size_t lines, int variant);

// What import says, last, about a result that holds addresses of loopback, private or link-local
// space: blocked, they cut users off their own network.
std::string OwnNetworkWarning(std::uint64_t addresses);

const std::string Header1 = "11 03 01 00 00 00";
const std::string Record = "00000000 0100A8C0 FE00A8C0 0D0A";
const Bytes OneRecordFile = HexBytes(std::string(testsupport::OneRecordFileHex));

const std::string SampleLine(testsupport::SampleRange);

// 10,000 lines, past the reader's first chunk.
const std::string ManyLines = Repeat(SampleLine + "\n", 10000);

// What a merge, subtraction, intersection or count says, last, when an input failed.
const std::string NothingPrinted = "vantrel-cli: an input failed: no ranges printed\n";

const std::string EmptyInputRefusal =
    "vantrel-cli: <stdin>: no lines; iprange.ipr is kept (--allow-empty writes an empty list)\n";

} // namespace clitest
