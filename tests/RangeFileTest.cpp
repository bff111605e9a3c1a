// The range file byte for byte, the convert-first rule, and file failures on the real file
// system (run from children that set their own limits or drop root).
#include "rangefile/RangeFile.h"

#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace rangefile;
using testsupport::Bytes;
using testsupport::HexBytes;
using testsupport::InChild;
using testsupport::ReadBytes;
using testsupport::TempDir;

const std::string SampleLine = "192.168.0.1-192.168.0.254";
const Bytes SampleRecord = HexBytes("00000000 0100A8C0 FE00A8C0 0D0A");

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void Write(const std::vector<std::string>& lines, const fs::path& file) {
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    WriteRangeFile(views, file.string());
}

// What a failed write reports, as "code message", for a child to hand back.
std::string WriteError(const std::vector<std::string>& lines, const fs::path& file) {
    try {
        Write(lines, file);
        return "written";
    } catch (const EInOutError& error) {
        return std::to_string(error.ErrorCode()) + " " + error.what();
    }
}

TEST(RangeFileTest, EmptyListGivesTheHeaderAlone) {
    TempDir dir;
    Write({}, dir / RangeFileName);
    EXPECT_EQ(ReadBytes(dir / RangeFileName), HexBytes("11 03 00 00 00 00"));
}

TEST(RangeFileTest, OneLineGivesHeaderAndLittleEndianRecord) {
    TempDir dir;
    Write({SampleLine}, dir / RangeFileName);
    EXPECT_EQ(ReadBytes(dir / RangeFileName),
              Concat({HexBytes("11 03 01 00 00 00"), SampleRecord}));
}

TEST(RangeFileTest, OctetsAreStoredAsTheirLowByte) {
    TempDir dir;
    Write({"256.300.$FFFFFFFF.$1FF--1.0.0.-2", "1.2.3.4-4.3.2.1", "1.2.3.4-4.3.2.1"}, dir / "out");
    EXPECT_EQ(ReadBytes(dir / "out"),
              Concat({HexBytes("11 03 03 00 00 00"), HexBytes("00000000 FFFF2C00 FE0000FF 0D0A"),
                      HexBytes("00000000 04030201 01020304 0D0A"),
                      HexBytes("00000000 04030201 01020304 0D0A")}));
}

struct CountCase {
    const char* name;
    std::size_t lines;
    std::uint8_t countByte;
    std::size_t fileSize;

    friend void PrintTo(const CountCase& row, std::ostream* os) { *os << row.name; }
};

class CountByteTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountByteTest, CountsModulo256AndKeepsEveryRecord) {
    const auto& c = GetParam();
    TempDir dir;
    Write(std::vector<std::string>(c.lines, SampleLine), dir / RangeFileName);
    const Bytes file = ReadBytes(dir / RangeFileName);
    ASSERT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(file[2], c.countByte);
    EXPECT_EQ(Bytes(file.end() - 14, file.end()), SampleRecord);
}

INSTANTIATE_TEST_SUITE_P(Table, CountByteTest,
                         testing::Values(CountCase{"Lines255", 255, 0xFF, 3576},
                                         CountCase{"Lines256", 256, 0x00, 3590},
                                         CountCase{"Lines300", 300, 0x2C, 4206}),
                         testsupport::RowName{});

TEST(RangeFileTest, SecondRunReplacesALongerFile) {
    TempDir dir;
    Write({SampleLine, SampleLine, SampleLine}, dir / RangeFileName);
    Write({SampleLine}, dir / RangeFileName);
    EXPECT_EQ(ReadBytes(dir / RangeFileName),
              Concat({HexBytes("11 03 01 00 00 00"), SampleRecord}));
}

TEST(RangeFileTest, BadLineLeavesTheOldFileUntouchedAndNamesItsIndex) {
    TempDir dir;
    const Bytes old = HexBytes("11 03 00 00 00 00 AA BB");
    testsupport::WriteBytes(dir / RangeFileName, old);
    try {
        Write({SampleLine, SampleLine, "1.2.3.4-5.6.7.8 ", SampleLine, "bad"}, dir / RangeFileName);
        FAIL() << "no EConvertError";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'8 ' is not a valid integer value");
        EXPECT_EQ(error.LineIndex(), 2u);
    }
    EXPECT_EQ(ReadBytes(dir / RangeFileName), old);
}

TEST(RangeFileTest, BadLineCreatesNoFile) {
    TempDir dir;
    EXPECT_THROW(Write({""}, dir / RangeFileName), EConvertError);
    EXPECT_FALSE(fs::exists(dir / RangeFileName));
}

TEST(RangeFileTest, DefaultNameLandsInTheWorkingDirectory) {
    TempDir dir;
    const std::string result = InChild([&] {
        fs::current_path(dir.Path());
        const std::string_view line = SampleLine;
        WriteRangeFile({&line, 1});
        return std::string("done");
    });
    ASSERT_EQ(result, "done");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr").size(), 20u);
}

TEST(SplitLinesTest, FinalBreakAddsNoLineButOtherEmptyLinesCount) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(SplitLines(""), V{});
    EXPECT_EQ(SplitLines("a"), V{"a"});
    EXPECT_EQ(SplitLines("a\n"), V{"a"});
    EXPECT_EQ(SplitLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(SplitLines("a\n\n"), (V{"a", ""}));
    EXPECT_EQ(SplitLines("\n"), V{""});
    EXPECT_EQ(SplitLines("a\rb\r"), V{"a\rb\r"});
}

TEST(DecodeRangeFileTest, ReadsBackWhatWasWritten) {
    TempDir dir;
    Write({SampleLine, "1.2.3.4-5.6.7.8"}, dir / RangeFileName);
    const Bytes file = ReadBytes(dir / RangeFileName);
    EXPECT_EQ(DecodeRangeFile(file),
              (std::vector<TStoredRange>{{0xC0A80001, 0xC0A800FE}, {0x01020304, 0x05060708}}));
}

struct MalformedCase {
    const char* name;
    std::string hex;
    std::string message;

    friend void PrintTo(const MalformedCase& row, std::ostream* os) { *os << row.name; }
};

class DecodeMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(DecodeMalformedTest, NamesTheOffsetOfTheFirstProblem) {
    try {
        DecodeRangeFile(HexBytes(GetParam().hex));
        FAIL() << "accepted";
    } catch (const ERangeFileFormatError& error) {
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeMalformedTest,
    testing::Values(
        MalformedCase{"Empty", "", "offset 0: file ends inside the header"},
        MalformedCase{"ShortHeader", "11 03 00 00", "offset 4: file ends inside the header"},
        MalformedCase{"WrongMagic", "11 04 00 00 00 00",
                      "offset 1: header byte is 0x04, expected 0x03"},
        MalformedCase{"PaddingNotZero", "11 03 00 00 07 00",
                      "offset 4: header byte is 0x07, expected 0x00"},
        MalformedCase{"TruncatedRecord", "11 03 01 00 00 00 00 00 00",
                      "offset 6: file ends inside a record (3 of 14 bytes)"},
        MalformedCase{"WrongCount", "11 03 02 00 00 00 00000000 01020304 05060708 0D0A",
                      "offset 2: count byte is 0x02, expected 0x01"},
        MalformedCase{"WrongTerminator", "11 03 01 00 00 00 00000000 01020304 05060708 0D0D",
                      "offset 19: record byte is 0x0D, expected 0x0A"},
        MalformedCase{"RecordPrefixNotZero", "11 03 01 00 00 00 00000100 01020304 05060708 0D0A",
                      "offset 8: record byte is 0x01, expected 0x00"}),
    testsupport::RowName{});

struct ErrnoCase {
    const char* name;
    int error;
    int code;
    std::string message;

    friend void PrintTo(const ErrnoCase& row, std::ostream* os) { *os << row.name; }
};

class ErrnoMappingTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMappingTest, GivesTheWindowsCodeOrKeepsTheSystemNumber) {
    const EInOutError error = InOutErrorFromErrno(GetParam().error);
    EXPECT_EQ(error.ErrorCode(), GetParam().code);
    EXPECT_EQ(error.what(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoMappingTest,
    testing::Values(ErrnoCase{"NoEntry", ENOENT, 3, "Invalid filename"},
                    ErrnoCase{"NotDir", ENOTDIR, 3, "Invalid filename"},
                    ErrnoCase{"NameTooLong", ENAMETOOLONG, 3, "Invalid filename"},
                    ErrnoCase{"ProcessFiles", EMFILE, 4, "Too many open files"},
                    ErrnoCase{"SystemFiles", ENFILE, 4, "Too many open files"},
                    ErrnoCase{"Access", EACCES, 5, "File access denied"},
                    ErrnoCase{"Perm", EPERM, 5, "File access denied"},
                    ErrnoCase{"IsDir", EISDIR, 5, "File access denied"},
                    ErrnoCase{"ReadOnlyFs", EROFS, 5, "File access denied"},
                    // EIO is 5 on Linux: it must not pass for "File access denied".
                    ErrnoCase{"IoIsNotAccess", EIO, EIO, "I/O error 5"},
                    ErrnoCase{"NoSpace", ENOSPC, ENOSPC, "I/O error 28"}),
    testsupport::RowName{});

TEST(EInOutErrorTest, MessageFollowsTheCode) {
    EXPECT_STREQ(EInOutError(2).what(), "File not found");
    EXPECT_STREQ(EInOutError(100).what(), "Read beyond end of file");
    EXPECT_STREQ(EInOutError(101).what(), "Disk full");
    EXPECT_STREQ(EInOutError(106).what(), "Invalid numeric input");
    EXPECT_STREQ(EInOutError(32).what(), "I/O error 32");
}

// Failures of the real file system. Each runs in a child, so limits and a dropped root stay
// there; as root the child becomes "nobody", because root ignores permissions.
class FileFailureTest : public testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / RangeFileName;
};

TEST_F(FileFailureTest, ExistingReadOnlyFileIsAccessDeniedAndKept) {
    const Bytes old = HexBytes("11 03 00 00 00 00");
    testsupport::WriteBytes(file, old);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(InChild([&] {
                  testsupport::DropRoot();
                  return WriteError({SampleLine}, file);
              }),
              "5 File access denied");
    EXPECT_EQ(ReadBytes(file), old);
}

TEST_F(FileFailureTest, FolderWithoutWriteAccessIsAccessDenied) {
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(InChild([&] {
                  testsupport::DropRoot();
                  return WriteError({SampleLine}, file);
              }),
              "5 File access denied");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FileFailureTest, FolderInPlaceOfTheFileIsAccessDenied) {
    fs::create_directory(file);
    EXPECT_EQ(WriteError({SampleLine}, file), "5 File access denied");
}

TEST_F(FileFailureTest, MissingFolderIsInvalidFilename) {
    EXPECT_EQ(WriteError({SampleLine}, dir / "missing" / RangeFileName), "3 Invalid filename");
}

TEST_F(FileFailureTest, TooManyOpenFiles) {
    EXPECT_EQ(
        InChild([&] {
            // Every descriptor below the lowest free one is taken, so a limit there
            // leaves the writer none.
            const int lowestFree = ::dup(2);
            const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
            if (lowestFree < 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return std::string("cannot lower RLIMIT_NOFILE");
            return WriteError({SampleLine}, file);
        }),
        "4 Too many open files");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FileFailureTest, PartialWriteIsDiskFullAndKeepsTheBytesThatFit) {
    const std::size_t fits = 6 + 14 + 5;
    EXPECT_EQ(InChild([&] {
                  std::signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{fits, fits};
                  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                      return std::string("cannot lower RLIMIT_FSIZE");
                  return WriteError({SampleLine, "1.2.3.4-5.6.7.8", SampleLine}, file);
              }),
              "101 Disk full");
    const Bytes expected =
        Concat({HexBytes("11 03 03 00 00 00"), SampleRecord, HexBytes("00000000 04")});
    EXPECT_EQ(ReadBytes(file), expected);
}

TEST_F(FileFailureTest, WriteRefusedOutrightReportsTheSystemCode) {
    fs::create_symlink("/dev/full", file);
    EXPECT_EQ(WriteError({SampleLine}, file), "28 I/O error 28");
}

} // namespace
