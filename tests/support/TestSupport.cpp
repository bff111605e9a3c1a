// Scratch folders, file helpers, and unprivileged runs for the tests: forked children on Linux,
// a whole test program run as another user under Wine.
#include "TestSupport.h"

#include "Process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <random>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& name) {
    // The bytes are copied unchanged into a u8string, so the path reads them as UTF-8 whatever the
    // narrow encoding is.
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8String(const fs::path& path) {
    // Turns the path back into UTF-8 text by copying its u8string bytes into a std::string
    // unchanged.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32

TempDir::TempDir() {
    // Names carry a random number under the temporary folder. create_directory returns false when
    // the folder already exists, so the loop retries with a new number.
    std::random_device random;
    do
        path_ = fs::temp_directory_path() / ("vantrel-test-" + std::to_string(random()));
    while (!fs::create_directory(path_));
}

#else

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vantrel-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX and creates the folder for its owner alone. The permissions
    // below then let group and others read and enter it, so a user that DropRoot switched to can
    // reach it.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back to every entry first, so files and folders a test made
    // inaccessible do not stop the removal. Errors are ignored, so the destructor never throws.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

Bytes HexBytes(const std::string& hex) {
    Bytes bytes;
    // Spaces are skipped. Any other position takes two characters as one byte in hexadecimal, so
    // "11 03" gives 0x11 and 0x03. std::stoul throws on text that is not hexadecimal.
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::string Utf16Bytes(std::u16string_view text, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    // Each UTF-16 unit is split into its high and low byte. u"A" gives FF FE 41 00 little-endian
    // and FE FF 00 41 big-endian.
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

Bytes ReadBytes(const fs::path& file) {
    // Binary mode avoids newline translation. A file that cannot be opened throws.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + Utf8String(file));
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + Utf8String(file));
}

std::string ReadText(const fs::path& file) {
    const Bytes bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

void WriteText(const fs::path& file, const std::string& text) {
    WriteBytes(file, Bytes(text.begin(), text.end()));
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(Utf8String(entry.path().filename()));
    // Sorted, so comparisons do not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

bool InCi() {
    const char* ci = std::getenv("CI");
    // Only the exact value "true" counts, so CI=1 does not.
    return ci && std::string_view(ci) == "true";
}

#ifdef _WIN32

std::optional<std::string> UnprivilegedUserMissing() {
    return std::nullopt;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
    // A variable that is not set gives nothing, while one set to empty text gives an empty string.
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void FullDisk::SetUp() {
    const auto folder = EnvironmentVariable("VANTREL_FULL_DISK_DIR");
    // Without the variable, the assertion fails the test and returns from SetUp, so scratch stays
    // empty.
    ASSERT_TRUE(folder) << "needs a tiny file system of its own: run this test through "
                           "tests/windows/full-disk.sh (ctest --preset windows does)";
    scratch = Utf8Path(*folder);
    // Big writes first, then ever smaller ones down to single bytes, until nothing fits.
    const HANDLE handle = CreateFileW(Filler().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "cannot create the filler: " << GetLastError();
    const std::vector<char> block(1 << 16);
    // Writes of 64 KiB go on until one falls short, then the size halves: 32768, 16384, down to 1.
    // The last free byte is taken this way.
    for (DWORD size = 1 << 16; size > 0; size /= 2) {
        DWORD written = 0;
        while (WriteFile(handle, block.data(), size, &written, nullptr) && written == size) {
        }
    }
    CloseHandle(handle);
}

void FullDisk::TearDown() {
    // An empty scratch means SetUp stopped before choosing the folder. Otherwise everything in
    // scratch is removed, the filler included, and the folder itself stays.
    if (scratch.empty())
        return;
    for (const auto& entry : fs::directory_iterator(scratch))
        fs::remove_all(entry.path());
}

THolder::THolder(const std::string& program, const fs::path& file, const wchar_t* access,
                 const wchar_t* share, int milliseconds) {
    // The command line is program, file, access, share, milliseconds and the ready file's path,
    // with the paths quoted. logs_ is a member, so it exists before this body runs.
    process_ =
        StartCommandLine(L"\"" + Utf8Path(program).wstring() + L"\" \"" + file.wstring() + L"\" " +
                         access + L" " + share + L" " + std::to_wstring(milliseconds) + L" \"" +
                         (logs_.Path() / "ready").wstring() + L"\"");
    if (!process_)
        return;
    // Checks every 10 ms until the ready file appears or the holder exits.
    while (!fs::exists(logs_.Path() / "ready") &&
           WaitForSingleObject(process_, 10) == WAIT_TIMEOUT) {
    }
    EXPECT_TRUE(fs::exists(logs_.Path() / "ready")) << "the holder did not open the file";
}

THolder::~THolder() {
    if (!process_)
        return;
    // The holder is ended and waited for here, so the file is released before logs_ is destroyed
    // after this body.
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
}

std::string THolder::Report() const {
    return ReadText(logs_.Path() / "ready");
}

int THolder::Wait() {
    if (!process_)
        return -1;
    DWORD status = 0;
    WaitForSingleObject(process_, INFINITE);
    GetExitCodeProcess(process_, &status);
    // The handle becomes null, so the destructor does nothing afterwards.
    CloseHandle(std::exchange(process_, nullptr));
    return static_cast<int>(status);
}

std::string AsUnprivilegedUser(const std::function<std::string()>& body) {
    // Here body runs in the test process itself. Without the variable, the failure text is
    // returned instead.
    if (!EnvironmentVariable("VANTREL_UNPRIVILEGED"))
        return "not run as an unprivileged user: run this test through "
               "tests/windows/unprivileged.sh (ctest --preset windows does)";
    return body();
}

#else

std::string InChild(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    // The child turns body's std::exception into text and writes the whole result, looping over
    // short writes. It leaves through _exit, so the forked copy of the test runs no exit handlers.
    // A failed write exits with 3.
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& error) {
            result = std::string("unexpected exception: ") + error.what();
        }
        const char* data = result.data();
        for (std::size_t left = result.size(); left > 0;) {
            const ssize_t written = ::write(channel[1], data, left);
            if (written <= 0)
                ::_exit(3);
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status other than 0, or a signal, gives a failure text that includes whatever the
    // child had written.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed with status " + std::to_string(status) + ": " + result;
    return result;
}

void DropRoot() {
    // Only root changes anything. The supplementary groups and the group are set while still root,
    // since after setuid the right to change them is gone.
    if (::geteuid() != 0)
        return;
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        throw std::runtime_error("cannot drop root privileges");
}

std::optional<std::string> UnprivilegedUserMissing() {
    // A process that is not root already lacks root's powers. For root, the drop is tried in a
    // child so the test process stays root; an empty result means it worked.
    if (::geteuid() != 0)
        return std::nullopt;
    const std::string result = InChild([] {
        try {
            DropRoot();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    });
    if (result.empty())
        return std::nullopt;
    return "cannot run as the user nobody: " + result;
}

std::string AsUnprivilegedUser(const std::function<std::string()>& body) {
    return InChild([&] {
        DropRoot();
        return body();
    });
}

namespace {

bool WriteProcFile(const char* name, const std::string& text) {
    const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only a complete write counts as success.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

std::string CannotMount(const std::string& step) {
    // strerror(errno) is read here, so this must be called right after the failing call.
    return SkipMark + ("a tiny disk can't be mounted here: " + step + ": " + std::strerror(errno));
}

} // namespace

std::optional<std::string> MissingFrom(const std::string& outcome) {
    // Text without SkipMark means the body ran.
    if (!outcome.starts_with(SkipMark))
        return std::nullopt;
    return outcome.substr(std::string_view(SkipMark).size());
}

std::string OnTinyDisk(const std::function<std::string(const fs::path&)>& body) {
    return InChild([&]() -> std::string {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid != 0) {
            // A user that is not root gets a user namespace in which its own uid and gid map to 0,
            // which grants the right to mount there. setgroups must be set to deny before gid_map
            // can be written.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return CannotMount("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
            if (!WriteProcFile("/proc/self/setgroups", "deny") ||
                !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                return CannotMount("mapping the user namespace");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return CannotMount("unshare(CLONE_NEWNS)");
        }
        // Making every mount private and recursive keeps the tmpfs from showing up outside this
        // namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return CannotMount("making the mounts private");
        std::string disk = (fs::temp_directory_path() / "vantrel-disk-XXXXXX").string();
        if (!::mkdtemp(disk.data()))
            return CannotMount("mkdtemp");
        // The failure text is built before rmdir, so errno still holds the mount's error.
        if (::mount("vantrel-test", disk.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            const std::string failure = CannotMount("mount -t tmpfs");
            ::rmdir(disk.c_str());
            return failure;
        }
        std::string result;
        try {
            // Exceptions from body become text. The tmpfs is then detached lazily and its folder
            // removed.
            result = body(disk);
        } catch (const std::exception& error) {
            result = std::string("unexpected exception: ") + error.what();
        }
        ::umount2(disk.c_str(), MNT_DETACH);
        ::rmdir(disk.c_str());
        return result;
    });
}

void FillDisk(const fs::path& filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the filler");
    const std::vector<char> block(1 << 16);
    // As in FullDisk::SetUp: 64 KiB writes until one falls short, then ever halving sizes down to
    // one byte.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
}

#endif

} // namespace testsupport
