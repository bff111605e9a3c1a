// The range file byte for byte, the convert-first rule, and file failures on the real file
// system (on Linux from children that set their own limits or drop root; under Wine from
// wrapper scripts that give the test program another user or a tiny disk).
#include "rangefile/RangeFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace rangefile;
using testsupport::Bytes;
using testsupport::HexBytes;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::Utf8String;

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
// Windows reports its own codes; only Linux maps errno values to them.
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
};

// Root ignores permissions, so these run as an unprivileged user (see AsUnprivilegedUser).
class UnprivilegedFileTest : public FileFailureTest {
protected:
    void SetUp() override { VANTREL_REQUIRE_PRIVILEGE(testsupport::UnprivilegedUserMissing()); }
};

TEST_F(UnprivilegedFileTest, ExistingReadOnlyFileIsAccessDeniedAndKept) {
    const Bytes old = HexBytes("11 03 00 00 00 00");
    testsupport::WriteBytes(file, old);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(testsupport::AsUnprivilegedUser([&] { return WriteError({SampleLine}, file); }),
              "5 File access denied");
    EXPECT_EQ(ReadBytes(file), old);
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
#endif

TEST_F(FileFailureTest, FolderInPlaceOfTheFileIsAccessDenied) {
    fs::create_directory(file);
    EXPECT_EQ(WriteError({SampleLine}, file), "5 File access denied");
}

TEST_F(FileFailureTest, MissingFolderIsInvalidFilename) {
    EXPECT_EQ(WriteError({SampleLine}, dir / "missing" / RangeFileName), "3 Invalid filename");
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

class FullDiskTest : public testsupport::FullDisk {};

TEST_F(FullDiskTest, WriteRefusedOutrightIsIoError112) {
    EXPECT_EQ(WriteError({SampleLine}, scratch / RangeFileName), "112 I/O error 112");
    EXPECT_EQ(fs::file_size(scratch / RangeFileName), 0u);
}

// One free page: a record that crosses into the next page stores only its first bytes.
TEST_F(FullDiskTest, PartialWriteIsDiskFullAndKeepsTheBytesThatFit) {
    constexpr std::uintmax_t page = 4096;
    fs::resize_file(Filler(), fs::file_size(Filler()) - page);
    const std::vector<std::string> lines(300, SampleLine);
    EXPECT_EQ(WriteError(lines, scratch / RangeFileName), "101 Disk full");
    const Bytes stored = ReadBytes(scratch / RangeFileName);
    ASSERT_EQ(stored.size(), page);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 6), HexBytes("11 03 2C 00 00 00"));
    // 6 + 292 × 14 = 4094: record 293 stored its first two bytes.
    EXPECT_EQ(Bytes(stored.end() - 4, stored.end()), HexBytes("0D0A 0000"));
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

TEST_F(FileFailureTest, PartialWriteIsDiskFullAndKeepsTheBytesThatFit) {
    const std::size_t fits = 6 + 14 + 5;
    EXPECT_EQ(testsupport::InChild([&] {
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
#endif

} // namespace
