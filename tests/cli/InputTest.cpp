// What every command reads alike: encodings, binary data, line lengths, IPv6 entries,
// gzip-compressed range files, the names of files and devices, and how messages show them.
#include "CliRunner.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <iterator>

namespace clitest {
namespace {

// Each non-ASCII name is used as given for the file written, the file read and the name in
// messages, so the expected texts hold the same Cyrillic names byte for byte.
TEST(CliNameTest, NonAsciiNamesAreTheFilesNames) {
    TempDir dir;
    WriteText(dir / "ранги.txt", "192.168.0.1-192.168.0.254\n");
    // Build writes to the -o name in the test folder, and its bytes must equal OneRecordFile, the
    // list that this single range gives.
    Outcome run = RunCli(dir, {"build", "-o", "файл.ipr", "ранги.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "файл.ipr"), OneRecordFile);
    run = RunCli(dir, {"dump", "файл.ipr"});
    EXPECT_EQ(run.out, "192.168.0.1-192.168.0.254\n");
    WriteText(dir / "ранги.txt", "1.2.3.4-5.6.7.x\n");
    run = RunCli(dir, {"check", "ранги.txt"});
    EXPECT_EQ(run.err, "vantrel-cli: ранги.txt:1: 'x' is not a valid integer value\n");
    // No such file exists, so the system's message follows the name unchanged.
    run = RunCli(dir, {"build", "нет.txt"});
    EXPECT_EQ(run.err, "vantrel-cli: нет.txt: No such file or directory\n");
}

#ifdef _WIN32
// The same name after \\?\, which the file system takes as it is, for files by the names of
// devices ("nul.txt" is the null device to Windows 10 and Wine, a file to Windows 11).
fs::path Verbatim(const fs::path& file) {
    // The prefix works only before a full path, hence fs::absolute; native() is the wide string on
    // Windows, so the literal is wide too.
    return L"\\\\?\\" + fs::absolute(file).native();
}

// One row of the device-name table; "{dir}" is swapped for the folder in args and err before
// either is used.
struct DeviceNameCase {
    const char* name;
    // "{dir}" stands for the test's folder, as a full path.
    std::vector<std::string> args;
    int status;
    std::string out;
    // What standard error starts with (a usage error goes on with the usage).
    std::string err;
    // iprange.ipr afterwards: the list's record when built, else the old empty list.
    bool built;
    // Whether a file aux.ipr holds the list's record afterwards (never the serial port's name).
    bool auxFile = false;

    // Googletest prints a parameter through PrintTo, so a failure shows the row's name rather than
    // its fields.
    friend void PrintTo(const DeviceNameCase& row, std::ostream* os) { *os << row.name; }
};

class CliDeviceNameTest : public testing::TestWithParam<DeviceNameCase> {};

// A name that the system takes for a device is never a file of a pattern's, and as a name of an
// input or an output it is refused with the device it stands for, before anything is read or
// written; CON and NUL alone stay outputs written in place. Patterns match quoted or not, and
// several where one file is allowed are named with their count.
TEST_P(CliDeviceNameTest, IsRefusedOrSkippedAndPatternsSayWhatTheyMatched) {
    const auto& c = GetParam();
    TempDir dir;
    const std::string list = "192.168.0.1-192.168.0.254\n";
    // list.txt, one.txt and two.txt hold the same list, so "*.txt" in the folder finds three files
    // only if the device-named nul.txt and aux.txt beside them are skipped.
    for (const char* name : {"list.txt", "one.txt", "two.txt"})
        WriteText(dir / name, list);
    fs::create_directory(dir / "sub dir");
    WriteText(dir / "sub dir" / "a.txt", "1.1.1.1\n");
    WriteText(dir / "sub dir" / "b.txt", "2.2.2.2\n");
    const std::vector<fs::path> devices = {
        dir / "nul.txt", dir / "aux.txt", dir / "sub dir" / "aux.txt", dir / "sub dir" / "con.txt"};
    // These files are made only through the prefix, so a command that skips or refuses them must
    // leave them in place for the removal below.
    for (const fs::path& file : devices)
        WriteText(Verbatim(file), list);
    // iprange.ipr starts as the old list so that a build writing there by default shows as a
    // change; c.built picks which bytes must be found afterwards.
    const Bytes old = HexBytes("11 03 00 00 00 00");
    WriteBytes(dir / "iprange.ipr", old);
    const auto withFolder = [folder = fs::absolute(dir.Path()).string()](std::string text) {
        // Only the first "{dir}" is replaced, 5 being its length; no single argument or message of
        // a row holds it twice.
        if (const std::size_t at = text.find("{dir}"); at != std::string::npos)
            text.replace(at, 5, folder);
        return text;
    };
    std::vector<std::string> args;
    std::ranges::transform(c.args, std::back_inserter(args), withFolder);
    const Outcome run = RunCli(dir, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    const std::string err = withFolder(c.err);
    // Only the start of standard error is compared, so the usage that follows a usage error need
    // not be spelled out.
    EXPECT_EQ(run.err.substr(0, err.size()), err) << run.err;
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), c.built ? OneRecordFile : old);
    // aux.ipr is read and checked through Verbatim, since its plain name is a device.
    if (c.auxFile)
        EXPECT_EQ(ReadBytes(Verbatim(dir / "aux.ipr")), OneRecordFile);
    else
        EXPECT_FALSE(fs::exists(Verbatim(dir / "aux.ipr")));
    // Removing each device-named file must succeed, which shows the command neither moved nor
    // deleted them.
    fs::remove(Verbatim(dir / "aux.ipr"));
    for (const fs::path& file : devices)
        EXPECT_TRUE(fs::remove(Verbatim(file)));
}

const std::string ReadsAFile =
    ", not a file (\\\\?\\ before the full path names a file; - reads standard input)\n";
// The output's hint differs only in naming CON and NUL, the device outputs written in place.
const std::string WritesAFile =
    ", not a file (\\\\?\\ before the full path names a file; CON and NUL alone are written in "
    "place)\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliDeviceNameTest,
    testing::Values(
        DeviceNameCase{"InputNamingTheNullDevice",
                       {"build", "nul.txt"},
                       1,
                       "",
                       "vantrel-cli: nul.txt: names the device \\\\.\\nul" + ReadsAFile,
                       false},
        DeviceNameCase{"InputNamingTheConsole",
                       {"check", "CON"},
                       1,
                       "",
                       "vantrel-cli: CON: names the device \\\\.\\CON" + ReadsAFile,
                       false},
        DeviceNameCase{"InputInAFolderNamingASerialPort",
                       {"import", "list.txt", "{dir}\\sub dir\\aux.txt"},
                       1,
                       "",
                       "vantrel-cli: {dir}\\sub dir\\aux.txt: names the device \\\\.\\aux",
                       false},
        DeviceNameCase{"FullPathAfterTheLongPathPrefixIsTheFile",
                       {"build", "\\\\?\\{dir}\\nul.txt"},
                       0,
                       "",
                       "",
                       true},
        DeviceNameCase{"OutputNamingASerialPort",
                       {"build", "-o", "aux.ipr", "list.txt"},
                       1,
                       "",
                       "vantrel-cli: aux.ipr: names the device \\\\.\\aux" + WritesAFile,
                       false},
        DeviceNameCase{"OutputAfterTheLongPathPrefixIsAFile",
                       {"build", "-o", "\\\\?\\{dir}\\aux.ipr", "list.txt"},
                       0,
                       "",
                       "",
                       false,
                       true},
        DeviceNameCase{"OutputNamingTheNullDeviceInAFolder",
                       {"build", "--output=.\\NUL", "list.txt"},
                       1,
                       "",
                       "vantrel-cli: .\\NUL: names the device \\\\.\\NUL" + WritesAFile,
                       false},
        DeviceNameCase{
            "OutputNulAloneIsWrittenInPlace", {"build", "-o", "nul", "list.txt"}, 0, "", "", false},
        DeviceNameCase{"PatternNeverMatchesDevices",
                       {"import", "sub dir\\*.txt"},
                       0,
                       "1.1.1.1-1.1.1.1\n2.2.2.2-2.2.2.2\n",
                       "",
                       false},
        DeviceNameCase{"PatternAfterTheLongPathPrefixIsAName",
                       {"import", "\\\\?\\{dir}\\sub dir\\*.txt"},
                       1,
                       "",
                       "vantrel-cli: \\\\?\\{dir}\\sub dir\\*.txt: No such file or directory\n",
                       false},
        DeviceNameCase{"SeveralMatchesForOneInput",
                       {"build", "*.txt"},
                       2,
                       "",
                       "vantrel-cli: '*.txt' matches 3 files, where one file is allowed\nusage: ",
                       false},
        DeviceNameCase{"SeveralMatchesForOneOperandOfTwo",
                       {"diff", "*.txt", "list.txt"},
                       2,
                       "",
                       "vantrel-cli: '*.txt' matches 3 files, where one file is allowed\nusage: ",
                       false}),
    testsupport::RowName{});
#endif

// The same two lines in the encodings and line ends that editors save.
struct EncodingCase {
    const char* name;
    // The file's exact bytes, byte order mark and line ends included.
    std::string bytes;

    friend void PrintTo(const EncodingCase& row, std::ostream* os) { *os << row.name; }
};

// Written as the second line in every row; with SampleLine it is what dump and import must print,
// each ended by "\n".
const std::string SecondLine = "10.0.0.1-10.0.0.9";

class CliEncodingTest : public testing::TestWithParam<EncodingCase> {};

// One file passes through check, build and import: two lines with no failures or warnings whatever
// the encoding or line end, and the built list dumps as the same two ranges.
TEST_P(CliEncodingTest, BuildCheckAndImportReadTheSameLines) {
    TempDir dir;
    WriteText(dir / "list.txt", GetParam().bytes);
    const Outcome checked = RunCli(dir, {"check", "list.txt"});
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.out, "list.txt: 2 lines, 0 failed, 0 with warnings\n");
    const Outcome built = RunCli(dir, {"build", "list.txt"});
    EXPECT_EQ(built.status, 0) << built.err;
    const std::string expected = SampleLine + "\n" + SecondLine + "\n";
    // dump with no operand reads iprange.ipr, which build wrote by default.
    EXPECT_EQ(RunCli(dir, {"dump"}).out, expected);
    const Outcome imported = RunCli(dir, {"import", "list.txt"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, expected);
}

// The big-endian row has no line end after its last line, and the CR rows end lines with "\r"
// alone or mixed with "\r\n"; every row must still count two lines.
INSTANTIATE_TEST_SUITE_P(
    Table, CliEncodingTest,
    testing::Values(
        EncodingCase{"Utf8WithBom", "\xEF\xBB\xBF" + SampleLine + "\r\n" + SecondLine + "\r\n"},
        EncodingCase{
            "Utf16LittleEndianWithBom",
            testsupport::Utf16Bytes(u"192.168.0.1-192.168.0.254\r\n10.0.0.1-10.0.0.9\r\n", true)},
        EncodingCase{
            "Utf16BigEndianWithBom",
            testsupport::Utf16Bytes(u"192.168.0.1-192.168.0.254\n10.0.0.1-10.0.0.9", false)},
        EncodingCase{"CrAlone", SampleLine + "\r" + SecondLine + "\r"},
        EncodingCase{"MixedLineEnds", SampleLine + "\r" + SecondLine + "\r\n"}),
    testsupport::RowName{});

// err is what follows "list.txt:", starting with the line number of the NUL.
struct BinaryCase {
    const char* name;
    std::vector<std::string> args;
    std::string bytes;
    std::string out;
    std::string err;

    friend void PrintTo(const BinaryCase& row, std::ostream* os) { *os << row.name; }
};

class CliBinaryTest : public testing::TestWithParam<BinaryCase> {};

// Reported once, with the place of the NUL, after every line before it has been handled.
TEST_P(CliBinaryTest, IsReportedOnceAsBinary) {
    TempDir dir;
    WriteText(dir / "list.txt", GetParam().bytes);
    const Outcome run = RunCli(dir, GetParam().args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: list.txt:" + GetParam().err);
    EXPECT_EQ(run.out, GetParam().out);
    // build writes no iprange.ipr once binary input is found.
    EXPECT_FALSE(fs::exists(dir / "iprange.ipr"));
}

// Dropping the first two bytes removes the byte order mark, leaving little-endian text whose first
// character '1' is followed by a zero byte, hence NUL at offset 1.
const std::string Utf16WithoutBom = testsupport::Utf16Bytes(u"1.2.3.4-5.6.7.8\r\n", true).substr(2);

INSTANTIATE_TEST_SUITE_P(
    Table, CliBinaryTest,
    testing::Values(
        BinaryCase{"BuildNulBytes",
                   {"build", "list.txt"},
                   SampleLine + "\n" + std::string(9, '\0'),
                   "",
                   "2: binary input: NUL byte at offset 26\n"},
        BinaryCase{"CheckNulBytes",
                   {"check", "list.txt"},
                   std::string(1000, '\0'),
                   "",
                   "1: binary input: NUL byte at offset 0\n"},
        BinaryCase{
            "CheckUtf16WithoutBom",
            {"check", "list.txt"},
            Utf16WithoutBom,
            "",
            "1: binary input: NUL byte at offset 1 (text in UTF-16 needs a byte order mark)\n"},
        BinaryCase{
            "ImportUtf16WithoutBom",
            {"import", "list.txt"},
            Utf16WithoutBom,
            "",
            "1: binary input: NUL byte at offset 1 (text in UTF-16 needs a byte order mark)\n"},
        BinaryCase{"ImportNulLate",
                   {"import", "list.txt"},
                   ManyLines + std::string("1.2.3.4\0\n", 9),
                   ManyLines,
                   "10001: binary input: NUL byte at offset 260007\n" + OwnNetworkWarning(254)},
        BinaryCase{"ImportMergeNulLate",
                   {"import", "--merge", "list.txt"},
                   ManyLines + "1.2.3.4\r\n1.2.3.5\r" + std::string("1.2.3.4\0\n", 9),
                   "",
                   "10003: binary input: NUL byte at offset 260024\n" + NothingPrinted},
        BinaryCase{"CheckUtf32WithItsMark",
                   {"check", "list.txt"},
                   std::string("\xFF\xFE\0\0"
                               "1\0\0\0",
                               8),
                   "",
                   "1: binary input: NUL byte at offset 2\n"}),
    testsupport::RowName{});

TEST(CliLineLengthTest, LimitHoldsAtItsExactLength) {
    TempDir dir;
    const std::string longest =
        std::string(rangefile::MaxLineLength - SampleLine.size(), ' ') + SampleLine;
    Outcome run = RunCli(dir, {"check"}, longest + "\n" + longest);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "<stdin>: 2 lines, 0 failed, 0 with warnings\n");
    run = RunCli(dir, {"check"}, SampleLine + "\n " + longest + "\n");
    EXPECT_EQ(run.status, 1);
    // The message gives the limit as 1048576, so this expectation holds only while MaxLineLength
    // has that value.
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:2: line longer than 1048576 bytes\n");
    // check prints no summary once a line exceeds the limit.
    EXPECT_EQ(run.out, "");
}

TEST(CliMessageTest, QuotedInputIsEscapedAndCut) {
    TempDir dir;
    Outcome run = RunCli(dir, {"import"},
                         "\xEF\xBB\xBF\xEF\xBB\xBF"
                         "1.2.3.4\n"
                         "\x1B]0;owned\x07\t\x1B[2J\n"
                         "9.9.9.9-1.1.1.1 \xFF\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:1: not an IPv4 address, range or CIDR block: "
                       "'\\xEF\\xBB\\xBF1.2.3.4'\n"
                       "vantrel-cli: <stdin>:2: not an IPv4 address, range or CIDR block: "
                       "'\\x1B]0;owned\\x07\\t\\x1B[2J'\n"
                       "vantrel-cli: <stdin>:3: not an IPv4 address, range or CIDR block: "
                       "'9.9.9.9-1.1.1.1 \\xFF'\n");
    // 2 << 20 is 2097152 nines, twice the limit, so the length error comes first and the escape
    // byte is never quoted.
    run = RunCli(dir, {"build"}, "1.2.3.4-5.6.7." + std::string(2 << 20, '9') + "\x1B\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:1: line longer than 1048576 bytes\n");
    // The quote keeps 64 input bytes, the escape byte and 63 nines, then marks the cut with
    // "\...".
    run = RunCli(dir, {"check"}, "1.2.3.4-5.6.7.\x1B" + std::string(100, '9') + "\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:1: '\\x1B" + std::string(63, '9') +
                           "\\...' is not a valid integer value\n");
}

TEST(CliMessageTest, NamesAreEscaped) {
    TempDir dir;
    // The escape byte in the name is shown as \x1B, as in quoted lines.
    const Outcome run = RunCli(dir, {"check", "a\x1B[2Jb.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("vantrel-cli: a\\x1B[2Jb.txt: ")) << run.err;
    // An empty name would leave nothing between the colons.
    for (const char* command : {"check", "import"}) {
        // An empty operand is quoted as '' so the message still names it.
        const Outcome empty = RunCli(dir, {command, ""});
        EXPECT_EQ(empty.status, 1);
        EXPECT_TRUE(empty.err.starts_with("vantrel-cli: '': ")) << empty.err;
    }
}

// Every form of IPv6 is skipped and counted wherever lists are read (import, an allow-list,
// diff, find -a), never a bad line; an IPv4-mapped address is the IPv4 address itself.
TEST(CliIPv6Test, EveryFormIsSkippedWhereverListsAreRead) {
    TempDir dir;
    // Six IPv6 lines: a labelled range, a zone index, brackets, a bracketed prefix, and two ranges
    // whose IPv6 part ends in an embedded IPv4 address; the mapped entries appended below are read
    // as IPv4.
    const std::string ipv6 = "Office v6:2001:db8::-2001:db8::ffff\n"
                             "fe80::1%eth0\n"
                             "[::1]\n"
                             "[2001:db8::]/32\n"
                             "2001:db8::1:1.2.3.4-1.2.3.9\n"
                             "1:2:3:4:5:6:1.2.3.4-1.2.3.5\n";
    const std::string skipped = ": 6 IPv6 entries skipped (the range file holds IPv4 only)\n";
    WriteText(dir / "allow.txt",
              ipv6 + "::ffff:198.51.100.7\n::ffff:198.51.100.10 - ::ffff:198.51.100.19\n");
    Outcome run = RunCli(dir, {"import", "allow.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "198.51.100.7-198.51.100.7\n198.51.100.10-198.51.100.19\n");
    EXPECT_EQ(run.err, "vantrel-cli: allow.txt" + skipped);

    // With --except, allow.txt's two entries are cut from the range on standard input, leaving
    // .0-.6, .8-.9 and .20; the skip note still names allow.txt.
    run = RunCli(dir, {"import", "--except", "allow.txt", "-"}, "198.51.100.0-198.51.100.20\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "198.51.100.0-198.51.100.6\n198.51.100.8-198.51.100.9\n"
                       "198.51.100.20-198.51.100.20\n");
    EXPECT_EQ(run.err, "vantrel-cli: allow.txt" + skipped);

    // Standard input covers .7 and .10-.19 (10/31 is .10-.11), exactly allow.txt's set, so diff
    // prints nothing and exits 0.
    run = RunCli(dir, {"diff", "allow.txt", "-"},
                 "198.51.100.10/31\n198.51.100.7\n"
                 "198.51.100.12-198.51.100.19\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: allow.txt" + skipped);

    // build with no -o writes iprange.ipr, which find -a searches for each address read from
    // log.txt.
    ASSERT_EQ(RunCli(dir, {"build"}, "198.51.100.0-198.51.100.9\n").status, 0);
    WriteText(dir / "log.txt", ipv6 + "::ffff:198.51.100.7\n[::FFFF:198.51.100.9]\n");
    run = RunCli(dir, {"find", "-a", "log.txt"});
    EXPECT_EQ(run.status, 0);
    // Each found address is echoed as written, case and brackets kept, before its record.
    EXPECT_EQ(run.out, "::ffff:198.51.100.7: record 1: 198.51.100.0-198.51.100.9\n"
                       "[::FFFF:198.51.100.9]: record 1: 198.51.100.0-198.51.100.9\n");
    EXPECT_EQ(run.err, "vantrel-cli: log.txt" + skipped);
}

// A gzip-compressed range file, as import reads it: dump prints its ranges and find answers from
// it. Its size is known only at its end, so a size or count that does not fit is told there,
// after the ranges, at an offset in the decompressed bytes; broken or cut gzip data at one in
// the file's own bytes.
struct GzipRangeFileCase {
    const char* name;
    Bytes file; // list.ipr.gz
    std::string dumped;
    std::string found; // find's answer for 192.168.0.1
    // Appended after "list.ipr.gz" or "<stdin>"; empty when the file reads without error.
    std::string err;

    friend void PrintTo(const GzipRangeFileCase& row, std::ostream* os) { *os << row.name; }
};

class CliGzipRangeFileTest : public testing::TestWithParam<GzipRangeFileCase> {};

TEST_P(CliGzipRangeFileTest, IsReadAsImportReadsIt) {
    TempDir dir;
    WriteBytes(dir / "list.ipr.gz", GetParam().file);
    // An expected message means exit status 1 for dump and for find.
    const int status = GetParam().err.empty() ? 0 : 1;
    const std::string err =
        GetParam().err.empty() ? "" : "vantrel-cli: list.ipr.gz" + GetParam().err + "\n";
    Outcome run = RunCli(dir, {"dump", "list.ipr.gz"});
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, GetParam().dumped);
    EXPECT_EQ(run.err, err);
    const Bytes file = GetParam().file;
    // The same bytes through standard input must give the same ranges, with <stdin> in place of
    // the name.
    run = RunCli(dir, {"dump", "-"}, std::string(file.begin(), file.end()));
    EXPECT_EQ(run.out, GetParam().dumped);
    EXPECT_EQ(run.err,
              GetParam().err.empty() ? "" : "vantrel-cli: <stdin>" + GetParam().err + "\n");
    // find gets the address once as an operand and once through -a from standard input; both must
    // answer alike.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"find", "-f", "list.ipr.gz", "192.168.0.1"},
          std::vector<std::string>{"find", "-f", "list.ipr.gz", "-a", "-"}}) {
        run = RunCli(dir, args, "192.168.0.1\n");
        // A miss exits 1 even from a well-formed file, as in the Empty row.
        EXPECT_EQ(run.status, GetParam().found.ends_with("not found\n") ? 1 : status)
            << args.back();
        EXPECT_EQ(run.out, GetParam().found) << args.back();
        EXPECT_EQ(run.err, err) << args.back();
    }
}

// A second record follows Record in the form this hex shows; dumped, the two give
// TwoRecordsDumped.
const Bytes TwoRecordFile =
    HexBytes("11 03 02 00 00 00" + Record + "00000000 04030201 09030201 0D0A");
const std::string TwoRecordsDumped = "192.168.0.1-192.168.0.254\n1.2.3.4-1.2.3.9\n";

// Offset 34 in BytesAfterTheLastRecord is the six-byte header plus two 14-byte records, so 33 in
// RecordByte is the second record's last byte. Text is valid gzip that fails at its first
// decompressed byte. CutShort drops gzip's final 4 bytes, the size field, so both ranges are still
// printed and the error's offset is the cut file's length.
INSTANTIATE_TEST_SUITE_P(
    Table, CliGzipRangeFileTest,
    testing::Values(
        GzipRangeFileCase{"Whole", Gzip(TwoRecordFile), TwoRecordsDumped,
                          "192.168.0.1: record 1: 192.168.0.1-192.168.0.254\n", ""},
        GzipRangeFileCase{
            "TwoMembers",
            [] {
                // The range file is split after 10 bytes into two gzip members written back to
                // back, which must read as one stream.
                Bytes file = Gzip(CutTo(TwoRecordFile, 10));
                const Bytes rest = Gzip(Bytes(TwoRecordFile.begin() + 10, TwoRecordFile.end()));
                file.insert(file.end(), rest.begin(), rest.end());
                return file;
            }(),
            TwoRecordsDumped, "192.168.0.1: record 1: 192.168.0.1-192.168.0.254\n", ""},
        GzipRangeFileCase{"Empty", Gzip(HexBytes("11 03 00 00 00 00")), "",
                          "192.168.0.1: not found\n", ""},
        GzipRangeFileCase{"CountByteLate", Gzip(HexBytes("11 03 05 00 00 00" + Record)),
                          "192.168.0.1-192.168.0.254\n", "",
                          ": decompressed: offset 2: count byte is 0x05, expected 0x01"},
        GzipRangeFileCase{"BytesAfterTheLastRecord",
                          Gzip(HexBytes("11 03 02 00 00 00" + Record + Record + "0D 0A")),
                          "192.168.0.1-192.168.0.254\n192.168.0.1-192.168.0.254\n", "",
                          ": decompressed: offset 34: 2 bytes after the last record"},
        GzipRangeFileCase{
            "RecordByte",
            Gzip(HexBytes("11 03 02 00 00 00" + Record + "00000000 0100A8C0 FE00A8C0 0D0B")),
            "192.168.0.1-192.168.0.254\n", "",
            ": decompressed: offset 33: record byte is 0x0B, expected 0x0A"},
        GzipRangeFileCase{"Text", Gzip(ToBytes("192.168.0.1-192.168.0.254\n")), "", "",
                          ": decompressed: offset 0: header byte is 0x31, expected 0x11"},
        GzipRangeFileCase{"CutShort", CutTo(Gzip(TwoRecordFile), Gzip(TwoRecordFile).size() - 4),
                          TwoRecordsDumped, "",
                          ": offset " + std::to_string(Gzip(TwoRecordFile).size() - 4) +
                              ": gzip data cut short"}),
    testsupport::RowName{});

} // namespace
} // namespace clitest
