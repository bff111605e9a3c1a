// Shared test helpers: scratch folders, whole-file reads, and failure paths that must hold
// without root's power to ignore permissions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// Names a parameterised test row after its `name` field.
struct RowName {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// A path from UTF-8 text and back: the programs take names in UTF-8 on every system, while a
// narrow path on Windows is in the ANSI code page.
std::filesystem::path Utf8Path(const std::string& name);
std::string Utf8String(const std::filesystem::path& path);

// A fresh folder that an unprivileged user can enter; removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& Path() const { return path_; }
    // name is UTF-8.
    std::filesystem::path operator/(const std::string& name) const {
        return path_ / Utf8Path(name);
    }

private:
    std::filesystem::path path_;
};

// "11 03 00" -> {0x11, 0x03, 0x00}
Bytes HexBytes(const std::string& hex);
Bytes ReadBytes(const std::filesystem::path& file);
// The bytes of a file as text, and text written as a file's bytes.
std::string ReadText(const std::filesystem::path& file);
// The bytes of text in UTF-16, little- or big-endian, after the matching byte order mark.
std::string Utf16Bytes(std::u16string_view text, bool littleEndian);
void WriteBytes(const std::filesystem::path& file, const Bytes& bytes);
void WriteText(const std::filesystem::path& file, const std::string& text);
// The names in a folder, sorted: a save leaves no temporary file beside its target.
std::vector<std::string> Entries(const std::filesystem::path& folder);

// Runs body without root's power to ignore permissions and returns the text it returned. On
// Linux it runs in a child that drops root. A Windows program can't drop the Unix user that
// Wine runs as, so there the whole test program must run as an unprivileged user
// (tests/windows/unprivileged.sh, which ctest uses); anywhere else this returns a failure text
// that says so.
std::string AsUnprivilegedUser(const std::function<std::string()>& body);

// Why this machine can't run AsUnprivilegedUser (a container may forbid changing the user), or
// nothing when it can. Under Wine the wrapper script has found that out before the program ran.
std::optional<std::string> UnprivilegedUserMissing();

// True under CI=true, where every test must run.
bool InCi();

// For a fixture's SetUp: a test that needs what this machine lacks is skipped with the reason,
// except in CI, where it fails.
#define VANTREL_REQUIRE_PRIVILEGE(missing)                                                         \
    do {                                                                                           \
        if (const std::optional<std::string> vantrelMissing = (missing)) {                         \
            if (testsupport::InCi())                                                               \
                FAIL() << *vantrelMissing << " (CI=true requires this test to run)";               \
            GTEST_SKIP() << *vantrelMissing;                                                       \
        }                                                                                          \
    } while (false)

#ifdef _WIN32
// A variable that a wrapper script in tests/windows/ sets up, or nothing.
std::optional<std::string> EnvironmentVariable(const char* name);

// Tests on a full disk. Under Wine that is a tiny tmpfs which tests/windows/full-disk.sh mounts
// in a private mount namespace and names in VANTREL_FULL_DISK_DIR; without it the test fails.
// Each test starts with the disk filled to the last byte by Filler(), and ends with it empty.
class FullDisk : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path Filler() const { return scratch / "filler"; }

    std::filesystem::path scratch;
};

// Another program, tests/windows/HoldFile.cpp (`program`), holding a file: started, and waited
// for until it holds it (or, for a pattern, until its first try); ended, if it is still holding
// it, when the test is over.
class THolder {
public:
    THolder(const std::string& program, const std::filesystem::path& file, const wchar_t* access,
            const wchar_t* share, int milliseconds);
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;
    ~THolder();

    // What the holder wrote once it held the file or first tried to: "held" or "refused CODE".
    std::string Report() const;
    // Its exit status, once it has let go by itself.
    int Wait();

private:
    TempDir logs_;
    void* process_ = nullptr;
};
#else
// Runs body in a forked child and returns the text it returned. The child is where resource
// limits and dropped privileges are set, so the test process keeps its own.
std::string InChild(const std::function<std::string()>& body);

// In a child run as root: become the unprivileged user "nobody", so permissions apply.
void DropRoot();

// What OnTinyDisk returns, followed by the reason, when this system lets no test mount a disk.
inline constexpr char SkipMark[] = "skipped: ";

// Runs body in a child with a 64 KiB tmpfs of its own, mounted in a private mount namespace
// (as root; any other user gets a user namespace of its own first), and returns its text. When
// the system allows no such mount, the text starts with SkipMark, for VANTREL_REQUIRE_PRIVILEGE
// through MissingFrom.
std::string OnTinyDisk(const std::function<std::string(const std::filesystem::path&)>& body);

// The reason after SkipMark in what OnTinyDisk returned, or nothing when the body ran.
std::optional<std::string> MissingFrom(const std::string& outcome);

// Fills the disk that holds filler to the last byte: big writes first, then ever smaller ones.
void FillDisk(const std::filesystem::path& filler);
#endif

} // namespace testsupport
