// The range file byte for byte, the save as a whole (the target is the previous file or the new
// complete one, and no temporary file stays), and file failures on the real file system (on
// Linux from children that set their own limits, drop root or mount a tiny disk; under Wine from
// wrapper scripts that give the test program another user or a tiny disk).
#include "rangefile/RangeFile.h"

#include "TestSupport.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace rangefile;
using testsupport::Bytes;
using testsupport::Entries;
using testsupport::HexBytes;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::Utf8String;

const std::string SampleLine = "192.168.0.1-192.168.0.254";
const Bytes SampleRecord = HexBytes("00000000 0100A8C0 FE00A8C0 0D0A");
// The file of an empty list: the header alone.
const Bytes EmptyFile = HexBytes("11 03 00 00 00 00");

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void Write(const std::vector<std::string>& lines, const fs::path& file) {
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    WriteRangeFile(views, Utf8String(file));
}

// What a failed write reports, as "code message", for a child to hand back.
std::string WriteError(const std::vector<std::string_view>& lines, const std::string& path) {
    try {
        WriteRangeFile(lines, path);
        return "written";
    } catch (const EInOutError& error) {
        return std::to_string(error.ErrorCode()) + " " + error.what();
    }
}

std::string WriteError(const std::vector<std::string>& lines, const fs::path& file) {
    return WriteError(std::vector<std::string_view>(lines.begin(), lines.end()), Utf8String(file));
}

using Names = std::vector<std::string>;

TEST(RangeFileTest, EmptyListGivesTheHeaderAlone) {
    TempDir dir;
    Write({}, dir / RangeFileName);
    EXPECT_EQ(ReadBytes(dir / RangeFileName), EmptyFile);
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
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

// A long text is converted in pieces on several threads; a line that does not convert lies
// anywhere among them.
struct TextCase {
    const char* name;
    std::size_t lines;
    std::optional<std::size_t> badLine;

    friend void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }
};

// Lines of different lengths with every kind of line break, so that pieces end at each kind.
std::string MixedText(std::size_t lines, std::optional<std::size_t> badLine) {
    static constexpr const char* Breaks[] = {"\n", "\r\n", "\r"};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += i == badLine ? std::string("1.2.3.4-5.6.7.x")
                             : std::to_string(i % 256) + "." + std::to_string(i / 256 % 256) +
                                   ".0.1-10.0." + std::to_string(i % 7) + ".255";
        text += Breaks[i % 3];
    }
    return text;
}

class RangeTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(RangeTextTest, GivesTheRecordsOfTheLinesInOrder) {
    const auto& c = GetParam();
    TempDir dir;
    const std::string text = MixedText(c.lines, c.badLine);
    testsupport::WriteBytes(dir / RangeFileName, EmptyFile);
    try {
        WriteRangeText(text, Utf8String(dir / RangeFileName));
        EXPECT_FALSE(c.badLine) << "no EConvertError";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.LineIndex(), c.badLine);
        EXPECT_EQ(error.Text(), "x");
    }
    if (c.badLine) {
        EXPECT_EQ(ReadBytes(dir / RangeFileName), EmptyFile);
    } else {
        const std::vector<std::string_view> lines = SplitLines(text);
        ASSERT_EQ(lines.size(), c.lines);
        WriteRangeFile(lines, Utf8String(dir / "one-by-one.ipr"));
        EXPECT_EQ(ReadBytes(dir / RangeFileName), ReadBytes(dir / "one-by-one.ipr"));
    }
    EXPECT_EQ(Entries(dir.Path()).size(), c.badLine ? 1u : 2u);
}

// 300,000 lines are about 8 MiB: several rounds of pieces on every thread.
INSTANTIATE_TEST_SUITE_P(Table, RangeTextTest,
                         testing::Values(TextCase{"Empty", 0, std::nullopt},
                                         TextCase{"Short", 5, std::nullopt},
                                         TextCase{"Long", 300000, std::nullopt},
                                         TextCase{"BadFirstLine", 300000, 0},
                                         TextCase{"BadLineInALaterPiece", 300000, 123457},
                                         TextCase{"BadLastLine", 300000, 299999}),
                         testsupport::RowName{});

// Texts as a paste brings them, byte for byte: each kind of line break, and a line longer than a
// keyboard's rows test.
struct TextRow {
    const char* name;
    std::string text;
    Bytes file;

    friend void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }
};

class WriteRangeTextRowsTest : public testing::TestWithParam<TextRow> {};

TEST_P(WriteRangeTextRowsTest, SplitsAtLineBreaksOnly) {
    TempDir dir;
    WriteRangeText(GetParam().text, Utf8String(dir / RangeFileName));
    EXPECT_EQ(ReadBytes(dir / RangeFileName), GetParam().file);
}

const Bytes OneLineFile = Concat({HexBytes("11 03 01 00 00 00"), SampleRecord});
const Bytes TwoLineFile = Concat({HexBytes("11 03 02 00 00 00"), SampleRecord, SampleRecord});

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteRangeTextRowsTest,
    testing::Values(TextRow{"trailing_break_adds_no_line", SampleLine + "\r\n", OneLineFile},
                    TextRow{"crlf_breaks", SampleLine + "\r\n" + SampleLine, TwoLineFile},
                    TextRow{"lf_breaks", SampleLine + "\n" + SampleLine + "\n", TwoLineFile},
                    TextRow{"cr_alone_breaks", SampleLine + "\r" + SampleLine + "\r", TwoLineFile},
                    TextRow{"line_past_4096_is_not_cut", std::string(5000, ' ') + SampleLine,
                            OneLineFile}),
    testsupport::RowName{});

TEST(RangeFileTest, SecondBreakAtTheEndFailsOnTheEmptyLineAndKeepsTheOldFile) {
    TempDir dir;
    testsupport::WriteBytes(dir / RangeFileName, HexBytes("AA"));
    try {
        WriteRangeText("10.0.0.1-10.0.0.9\r\n\r\n", Utf8String(dir / RangeFileName));
        FAIL() << "no EConvertError";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'' is not a valid integer value");
        EXPECT_EQ(error.LineIndex(), 1u);
    }
    EXPECT_EQ(ReadBytes(dir / RangeFileName), HexBytes("AA"));
}

TEST(RangeFileTest, BadLineCreatesNoFile) {
    TempDir dir;
    EXPECT_THROW(Write({SampleLine, ""}, dir / RangeFileName), EConvertError);
    EXPECT_EQ(Entries(dir.Path()), Names{});
}

// The header counts the records, so it reaches the file last; the bytes are the same.
TEST(RangeFileWriterTest, StreamsRecordsAndWritesTheWholeFileOnCommit) {
    TempDir dir;
    const Bytes old = EmptyFile;
    testsupport::WriteBytes(dir / RangeFileName, old);
    {
        TRangeFileWriter writer(Utf8String(dir / RangeFileName));
        writer.AddLine(SampleLine);
        writer.Add({0x01020304, 0x05060708});
        EXPECT_EQ(writer.Count(), 2u);
        // Until the commit the target is the previous file, and the records go to a
        // temporary file beside it.
        EXPECT_EQ(ReadBytes(dir / RangeFileName), old);
        const Names entries = Entries(dir.Path());
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_TRUE(entries[0].starts_with(".iprange.ipr.") && entries[0].ends_with(".tmp"))
            << entries[0];
        writer.Commit();
    }
    EXPECT_EQ(ReadBytes(dir / RangeFileName),
              Concat({HexBytes("11 03 02 00 00 00"), SampleRecord,
                      HexBytes("00000000 04030201 08070605 0D0A")}));
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

// Records added at once, in spans of any length (across a block's end too), give the file that
// adding them one by one gives, whether it replaces a file or is written in place.
TEST(RangeFileWriterTest, RecordsAddedAtOnceGiveTheSameFile) {
    TempDir dir;
    std::vector<TStoredRange> ranges;
    std::vector<TRangeRecord> records;
    for (std::uint32_t i = 0; i < 40000; ++i) {
        ranges.push_back({i * 7919u, i * 7919u + i});
        records.push_back(EncodeRangeRecord(ranges.back()));
    }
    const fs::path oneByOne = dir / "one.ipr";
    {
        TRangeFileWriter writer(Utf8String(oneByOne));
        for (const TStoredRange& range : ranges)
            writer.Add(range);
        writer.Commit();
    }
    const auto addInSpans = [&ranges, &records](TRangeFileWriter& writer) {
        writer.Add(ranges[0]);
        std::size_t at = 1;
        for (const std::size_t length : {std::size_t{1}, std::size_t{7000}, std::size_t{0},
                                         std::size_t{16384}, records.size() - 23386}) {
            writer.AddRecords(std::span(records).subspan(at, length));
            at += length;
        }
        EXPECT_EQ(writer.Count(), ranges.size());
        writer.Commit();
    };
    {
        TRangeFileWriter writer(Utf8String(dir / "spans.ipr"));
        addInSpans(writer);
    }
    EXPECT_EQ(ReadBytes(dir / "spans.ipr"), ReadBytes(oneByOne));
#ifndef _WIN32
    const int fd = ::open((dir / "in-place.ipr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        TRangeFileWriter writer("/dev/fd/" + std::to_string(fd));
        addInSpans(writer);
    }
    ::close(fd);
    EXPECT_EQ(ReadBytes(dir / "in-place.ipr"), ReadBytes(oneByOne));
#endif
}

TEST(RangeFileWriterTest, WriterLeftWithoutCommitLeavesNothing) {
    TempDir dir;
    {
        TRangeFileWriter writer(Utf8String(dir / RangeFileName));
        writer.AddLine(SampleLine);
    }
    EXPECT_EQ(Entries(dir.Path()), Names{});
}

// The temporary file's name holds a long target name cut short: with all of it, ".", the
// suffix and ".tmp", this 250-byte name would pass the file systems' limit of 255.
TEST(RangeFileWriterTest, LongNameSaves) {
    TempDir dir;
    std::string name;
    for (int i = 0; i < 125; ++i)
        name += "я";
    Write({SampleLine}, dir / name);
    EXPECT_EQ(Entries(dir.Path()), Names{name});
}

// A device is no file to replace: it is written in place, as the only way to write it.
TEST(RangeFileWriterTest, DeviceIsWrittenInPlace) {
    TempDir dir;
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    const std::string_view line = SampleLine;
    WriteRangeFile({&line, 1}, device);
    EXPECT_EQ(Entries(dir.Path()), Names{});
}

// Moves into a folder for one test and back out, also when the test fails, so the folder can
// be removed.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(RangeFileTest, DefaultNameLandsInTheWorkingDirectory) {
    TempDir dir;
    {
        const InFolder inDir(dir.Path());
        const std::string_view line = SampleLine;
        WriteRangeFile({&line, 1});
    }
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr").size(), 20u);
}

TEST(RangeFileTest, NonAsciiNameIsTheNameOfTheFile) {
    TempDir dir;
    Write({SampleLine}, dir / "файл.ipr");
    EXPECT_EQ(ReadBytes(dir / "файл.ipr"), Concat({HexBytes("11 03 01 00 00 00"), SampleRecord}));
    EXPECT_EQ(Utf8String(fs::directory_iterator(dir.Path())->path().filename()), "файл.ipr");
}

#ifndef _WIN32
// Windows reports its own codes; only POSIX systems map errno values to them.
struct ErrnoCase {
    const char* name;
    int error;
    int code;
    std::string message;

    friend void PrintTo(const ErrnoCase& row, std::ostream* os) { *os << row.name; }
};

class ErrnoMappingTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMappingTest, GivesTheWindowsCodeOrAMarkedOne) {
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
                    ErrnoCase{"NoSpace", ENOSPC, 112, "I/O error 112"},
                    ErrnoCase{"Quota", EDQUOT, 112, "I/O error 112"},
                    ErrnoCase{"TooBig", EFBIG, 223, "I/O error 223"},
                    ErrnoCase{"ReaderGone", EPIPE, 232, "I/O error 232"},
                    // EIO is 5 on Linux: it must not pass for "File access denied".
                    ErrnoCase{"IoIsNotAccess", EIO, 1117, "I/O error 1117"},
                    // ENOEXEC is 8, which is ERROR_NOT_ENOUGH_MEMORY on Windows.
                    ErrnoCase{"Unmapped", ENOEXEC, UnmappedErrnoBit + ENOEXEC,
                              "I/O error 536870920 (errno 8: Exec format error)"}),
    testsupport::RowName{});

// No errno value comes out as a code that Windows uses for something else: each is one of the
// table's Windows codes or carries the application's bit with the errno value below it.
TEST(ErrnoMappingTest, EveryOtherValueIsMarked) {
    const std::vector<int> windowsCodes = {3, 4, 5, 8, 32, 112, 170, 223, 232, 1117, 1921};
    for (int error = 1; error < 256; ++error) {
        const int code = InOutErrorFromErrno(error).ErrorCode();
        if (code != (UnmappedErrnoBit | error)) {
            EXPECT_NE(std::find(windowsCodes.begin(), windowsCodes.end(), code), windowsCodes.end())
                << "errno " << error << " gives " << code;
        }
    }
}
#endif

TEST(EInOutErrorTest, MessageFollowsTheCode) {
    EXPECT_STREQ(EInOutError(2).what(), "File not found");
    EXPECT_STREQ(EInOutError(100).what(), "Read beyond end of file");
    EXPECT_STREQ(EInOutError(101).what(), "Disk full");
    EXPECT_STREQ(EInOutError(106).what(), "Invalid numeric input");
    EXPECT_STREQ(EInOutError(32).what(), "I/O error 32");
}

// Failures of the real file system. On Linux the ones that set limits run in a child, so the
// limits stay there.
class FileFailureTest : public testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / RangeFileName;
    const Bytes old = EmptyFile;
};

// Root ignores permissions, so these run as an unprivileged user (see AsUnprivilegedUser).
class UnprivilegedFileTest : public FileFailureTest {
protected:
    void SetUp() override { VANTREL_REQUIRE_PRIVILEGE(testsupport::UnprivilegedUserMissing()); }
};

TEST_F(UnprivilegedFileTest, ExistingReadOnlyFileIsAccessDeniedAndKept) {
    testsupport::WriteBytes(file, old);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(testsupport::AsUnprivilegedUser([&] { return WriteError({SampleLine}, file); }),
              "5 File access denied");
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

#ifndef _WIN32
// A Windows folder has no write permission of its own to take away: its read-only attribute
// does not stop anyone creating files in it.
TEST_F(UnprivilegedFileTest, FolderWithoutWriteAccessIsAccessDenied) {
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(testsupport::AsUnprivilegedUser([&] { return WriteError({SampleLine}, file); }),
              "5 File access denied");
    EXPECT_FALSE(fs::exists(file));
}

// The new list can only take the old one's place from a file beside it: a folder where no file
// may be created refuses the save, even when the old file itself may be written.
TEST_F(UnprivilegedFileTest, WritableFileInAFolderWithoutWriteAccessIsAccessDeniedAndKept) {
    testsupport::WriteBytes(file, old);
    fs::permissions(file, fs::perms::all);
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(testsupport::AsUnprivilegedUser([&] { return WriteError({SampleLine}, file); }),
              "5 File access denied");
    EXPECT_EQ(ReadBytes(file), old);
}
#endif

TEST_F(FileFailureTest, FolderInPlaceOfTheFileIsAccessDenied) {
    fs::create_directory(file);
    EXPECT_EQ(WriteError({SampleLine}, file), "5 File access denied");
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

TEST_F(FileFailureTest, MissingFolderIsInvalidFilename) {
    EXPECT_EQ(WriteError({SampleLine}, dir / "missing" / RangeFileName), "3 Invalid filename");
    EXPECT_EQ(Entries(dir.Path()), Names{});
}

#ifdef _WIN32
struct BadNameCase {
    const char* name;
    std::string fileName;

    friend void PrintTo(const BadNameCase& row, std::ostream* os) { *os << row.name; }
};

class BadNameTest : public testing::TestWithParam<BadNameCase> {};

// A name that can't be a Windows file name fails with the system's code for it, 123
// (ERROR_INVALID_NAME), whether the system refuses it or it is not UTF-8 at all.
TEST_P(BadNameTest, IsTheSystemsInvalidNameError) {
    TempDir dir;
    EXPECT_EQ(WriteError({SampleLine}, Utf8String(dir.Path()) + "/" + GetParam().fileName),
              "123 I/O error 123");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

INSTANTIATE_TEST_SUITE_P(Table, BadNameTest,
                         testing::Values(BadNameCase{"Wildcard", "a?b.ipr"},
                                         BadNameCase{"NotUtf8", "\xFF\xFE.ipr"},
                                         BadNameCase{"TruncatedUtf8", "\xD1.ipr"}),
                         testsupport::RowName{});

using testsupport::THolder;

struct HoldCase {
    const char* name;
    const wchar_t* access;
    const wchar_t* share;
    int milliseconds;
    std::string outcome;
    bool replaced;

    friend void PrintTo(const HoldCase& row, std::ostream* os) { *os << row.name; }
};

class HeldFileTest : public testing::TestWithParam<HoldCase> {};

// A virus scanner, an indexer or a second instance holding iprange.ipr for a moment does not
// fail the save: it waits for about two seconds at most. One that holds it longer without sharing
// it fails the save with the system's sharing violation, 32, and the old file stays. A reader
// that shares reading and writing, as a program that keeps the list open to read it, gets the new
// list written into the file it holds. A holder that may write itself, such as another save
// writing into the file, is waited for like one that shares nothing: two writers at once would
// leave a mix of two lists. A reader that locks a part of the file is waited for too; one that
// keeps its lock refuses the copy before a byte of the old list is overwritten, with the system's
// lock violation, 33.
TEST_P(HeldFileTest, WaitsForAMomentOrWritesInPlaceOrKeepsTheOldFile) {
    const auto& c = GetParam();
    TempDir dir;
    const fs::path file = dir / RangeFileName;
    testsupport::WriteBytes(file, EmptyFile);
    std::optional<THolder> holder;
    holder.emplace(VANTREL_HOLD_FILE, file, c.access, c.share, c.milliseconds);
    EXPECT_EQ(WriteError({SampleLine}, file), c.outcome);
    // A holder that shares nothing lets nobody read the file either.
    holder.reset();
    EXPECT_EQ(ReadBytes(file),
              c.replaced ? Concat({HexBytes("11 03 01 00 00 00"), SampleRecord}) : EmptyFile);
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldFileTest,
    testing::Values(
        HoldCase{"UnsharedForAMoment", L"read", L"none", 300, "written", true},
        HoldCase{"UnsharedForLong", L"read", L"none", 10000, "32 I/O error 32", false},
        HoldCase{"SharingReadingOnly", L"read", L"r", 10000, "32 I/O error 32", false},
        HoldCase{"SharingDeletingOnly", L"read", L"d", 10000, "32 I/O error 32", false},
        HoldCase{"SharingReadingAndWriting", L"read", L"rw", 10000, "written", true},
        HoldCase{"SharingEverything", L"read", L"rwd", 10000, "written", true},
        HoldCase{"WriterSharingReadingAndWritingForAMoment", L"write", L"rw", 300, "written", true},
        HoldCase{"WriterSharingReadingAndWritingForLong", L"write", L"rw", 10000, "32 I/O error 32",
                 false},
        HoldCase{"ReaderLockingTheRecordsForAMoment", L"lock", L"rw", 300, "written", true},
        HoldCase{"ReaderLockingTheRecords", L"lock", L"rw", 10000, "33 I/O error 33", false}),
    testsupport::RowName{});

// Written in place, a shorter list leaves no bytes of the longer one behind.
TEST(InPlaceSaveTest, ShorterListLeavesNoBytesOfTheLongerOne) {
    TempDir dir;
    const fs::path file = dir / RangeFileName;
    Write(std::vector<std::string>(3, "1.2.3.4-5.6.7.8"), file);
    std::optional<THolder> holder;
    holder.emplace(VANTREL_HOLD_FILE, file, L"read", L"rw", 10000);
    Write({SampleLine}, file);
    holder.reset();
    EXPECT_EQ(ReadBytes(file), Concat({HexBytes("11 03 01 00 00 00"), SampleRecord}));
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

struct MappedCase {
    const char* name;
    const wchar_t* access;
    std::size_t records;
    std::string outcome;

    friend void PrintTo(const MappedCase& row, std::ostream* os) { *os << row.name; }
};

class MappedFileTest : public testing::TestWithParam<MappedCase> {};

// A program that has the list mapped into memory (sharing reading and writing, as programs that
// load lists do) keeps Windows from cutting the file. A shorter list is refused with the
// system's 1224 before a byte of the old one is overwritten, so the old list stays whole; a
// longer one needs no cut and is written into the file. A reader that locks the records refuses
// even a shorter list before the file is cut, with 33.
TEST_P(MappedFileTest, ShorterListIsRefusedWholeAndLongerIsWritten) {
    const auto& c = GetParam();
    TempDir dir;
    const fs::path file = dir / RangeFileName;
    Write(std::vector<std::string>(3, "1.2.3.4-5.6.7.8"), file);
    const Bytes old = ReadBytes(file);
    const std::vector<std::string> lines(c.records, SampleLine);
    std::optional<THolder> holder;
    holder.emplace(VANTREL_HOLD_FILE, file, c.access, L"rw", 10000);
    EXPECT_EQ(WriteError(lines, file), c.outcome);
    holder.reset();
    if (c.outcome == "written") {
        Bytes records;
        for (std::size_t i = 0; i < c.records; ++i)
            records.insert(records.end(), SampleRecord.begin(), SampleRecord.end());
        EXPECT_EQ(ReadBytes(file),
                  Concat({HexBytes("11 03"), Bytes{static_cast<std::uint8_t>(c.records)},
                          HexBytes("00 00 00"), records}));
    } else {
        EXPECT_EQ(ReadBytes(file), old);
    }
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

INSTANTIATE_TEST_SUITE_P(Table, MappedFileTest,
                         testing::Values(MappedCase{"Shorter", L"map", 1, "1224 I/O error 1224"},
                                         MappedCase{"Longer", L"map", 5, "written"},
                                         MappedCase{"LockedShorter", L"lock", 1,
                                                    "33 I/O error 33"}),
                         testsupport::RowName{});

class FullDiskTest : public testsupport::FullDisk {};

TEST_F(FullDiskTest, WriteRefusedOutrightIsIoError112AndLeavesNothing) {
    EXPECT_EQ(WriteError({SampleLine}, scratch / RangeFileName), "112 I/O error 112");
    EXPECT_EQ(Entries(scratch), Names{"filler"});
}

// One free page: the block of records that crosses into the next page stores only its first
// bytes. The previous file, written before the disk filled, stays as it was.
TEST_F(FullDiskTest, PartialWriteIsDiskFullAndKeepsThePreviousFile) {
    constexpr std::uintmax_t page = 4096;
    fs::resize_file(Filler(), fs::file_size(Filler()) - page);
    const Bytes old = EmptyFile;
    testsupport::WriteBytes(scratch / RangeFileName, old);
    fs::resize_file(Filler(), fs::file_size(Filler()) - page);
    const std::vector<std::string> lines(300, SampleLine);
    EXPECT_EQ(WriteError(lines, scratch / RangeFileName), "101 Disk full");
    EXPECT_EQ(ReadBytes(scratch / RangeFileName), old);
    EXPECT_EQ(Entries(scratch), (Names{"filler", RangeFileName}));
}

// A reader that shares writing gets the new list written into the file it holds. A disk with room
// for the new list's temporary file but not for the file's growth refuses the save before a
// byte of the old list is overwritten: the old file stays whole.
TEST_F(FullDiskTest, InPlaceWriteWithoutRoomKeepsThePreviousFile) {
    constexpr std::uintmax_t page = 4096;
    fs::resize_file(Filler(), fs::file_size(Filler()) - 4 * page);
    const fs::path file = scratch / RangeFileName;
    const Bytes old = EmptyFile;
    testsupport::WriteBytes(file, old);
    // Three pages: the temporary file takes the last free ones, and the file's growth finds room
    // only in the rest of its first page.
    const std::vector<std::string> lines(800, SampleLine);
    std::optional<THolder> holder;
    holder.emplace(VANTREL_HOLD_FILE, file, L"read", L"rw", 10000);
    EXPECT_EQ(WriteError(lines, file), "101 Disk full");
    holder.reset();
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(Entries(scratch), (Names{"filler", RangeFileName}));
}
#else
// Windows has no resource limits to lower: its handle limit is in the millions and files have
// no size limit; a full disk under Wine is the tmpfs of FullDiskTest.
TEST_F(FileFailureTest, TooManyOpenFiles) {
    EXPECT_EQ(
        testsupport::InChild([&] {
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

struct SizeLimitCase {
    const char* name;
    rlim_t limit;
    std::string error;

    friend void PrintTo(const SizeLimitCase& row, std::ostream* os) { *os << row.name; }
};

class FileSizeLimitTest : public testing::TestWithParam<SizeLimitCase> {};

// With SIGXFSZ ignored, a write past the file size limit stores the bytes below the limit, or
// fails with EFBIG when there are none; either way the previous file stays. The records go in
// one block from offset 6, so a limit at a record's end falls inside that block.
TEST_P(FileSizeLimitTest, IsReportedAndKeepsThePreviousFile) {
    TempDir dir;
    const Bytes old = EmptyFile;
    testsupport::WriteBytes(dir / RangeFileName, old);
    EXPECT_EQ(
        testsupport::InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{GetParam().limit, GetParam().limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("cannot lower RLIMIT_FSIZE");
            return WriteError({SampleLine, "1.2.3.4-5.6.7.8", SampleLine}, dir / RangeFileName);
        }),
        GetParam().error);
    EXPECT_EQ(ReadBytes(dir / RangeFileName), old);
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

INSTANTIATE_TEST_SUITE_P(Table, FileSizeLimitTest,
                         testing::Values(SizeLimitCase{"InsideARecord", 6 + 14 + 5,
                                                       "101 Disk full"},
                                         SizeLimitCase{"AtARecordsEnd", 6 + 14, "101 Disk full"},
                                         SizeLimitCase{"Zero", 0, "223 I/O error 223"}),
                         testsupport::RowName{});

// A root user's iprange.ipr that leads to /dev/full is still that link afterwards: a device is
// written in place, never replaced.
TEST_F(FileFailureTest, LinkToDevFullStaysALinkToDevFull) {
    fs::create_symlink("/dev/full", file);
    EXPECT_EQ(WriteError({SampleLine}, file), "112 I/O error 112");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "/dev/full");
    EXPECT_EQ(Entries(dir.Path()), Names{RangeFileName});
}

TEST_F(FileFailureTest, FifoIsWrittenInPlace) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // The reader is there first: the writer opens a FIFO write-only, as a shell's > does, and
    // would wait for one.
    const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Write({SampleLine}, file);
    Bytes read(64);
    const ssize_t got = ::read(reader, read.data(), read.size());
    ::close(reader);
    read.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(read, Concat({HexBytes("11 03 01 00 00 00"), SampleRecord}));
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The link stays, and the file it leads to is replaced, also when it does not exist yet.
TEST(RangeFileLinkTest, SymbolicLinkIsFollowedAndKept) {
    TempDir dir;
    fs::create_directory(dir / "lists");
    testsupport::WriteBytes(dir / "lists" / "real.ipr", EmptyFile);
    fs::create_symlink("lists/real.ipr", dir / RangeFileName);
    fs::create_symlink("lists/new.ipr", dir / "dangling.ipr");
    Write({SampleLine}, dir / RangeFileName);
    Write({SampleLine}, dir / "dangling.ipr");
    const Bytes expected = Concat({HexBytes("11 03 01 00 00 00"), SampleRecord});
    EXPECT_EQ(fs::read_symlink(dir / RangeFileName), "lists/real.ipr");
    EXPECT_EQ(fs::read_symlink(dir / "dangling.ipr"), "lists/new.ipr");
    EXPECT_EQ(ReadBytes(dir / "lists" / "real.ipr"), expected);
    EXPECT_EQ(ReadBytes(dir / "lists" / "new.ipr"), expected);
    EXPECT_EQ(Entries(dir / "lists"), (Names{"new.ipr", "real.ipr"}));
}

TEST(RangeFilePermissionTest, ReplacementKeepsThePermissionBits) {
    TempDir dir;
    testsupport::WriteBytes(dir / RangeFileName, EmptyFile);
    const auto kept =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::set_gid;
    fs::permissions(dir / RangeFileName, kept);
    Write({SampleLine}, dir / RangeFileName);
    EXPECT_EQ(fs::status(dir / RangeFileName).permissions(), kept);
}

// A 64 KiB tmpfs of the test's own, filled to the last byte: the save fails and the previous
// file, on the same disk, stays.
TEST(RangeFileFullDiskTest, FullTmpfsKeepsThePreviousFile) {
    const std::string outcome = testsupport::OnTinyDisk([](const fs::path& disk) {
        const fs::path target = disk / RangeFileName;
        const Bytes old = EmptyFile;
        testsupport::WriteBytes(target, old);
        const fs::path filler = disk / "filler";
        testsupport::FillDisk(filler);
        std::string result = WriteError({SampleLine}, target);
        // One free page: the block of 300 records stores only its first 4096 bytes.
        fs::resize_file(filler, fs::file_size(filler) - 4096);
        result += ", " + WriteError(std::vector<std::string>(300, SampleLine), target);
        result += ReadBytes(target) == old ? ", kept" : ", changed";
        for (const auto& name : Entries(disk))
            result += " " + name;
        return result;
    });
    VANTREL_REQUIRE_PRIVILEGE(testsupport::MissingFrom(outcome));
    EXPECT_EQ(outcome, "112 I/O error 112, 101 Disk full, kept filler iprange.ipr");
}
#endif

} // namespace
