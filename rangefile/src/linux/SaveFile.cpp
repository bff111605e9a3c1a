// A save on Linux: a temporary file beside the target, fsync, then rename over the
// target; and the signal handlers that remove the temporary file of an interrupted save.
#include "../SaveFile.h"

#include "rangefile/Interrupted.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rangefile {

namespace {

[[noreturn]] void FailWithErrno() {
    throw InOutErrorFromErrno(errno);
}

// The temporary file that SIGINT, SIGTERM and SIGHUP remove. It is named here and forgotten
// again only while those signals are blocked, so a handler sees either no name or the name of
// a file that exists (or is just being created). One save at a time is covered: the one a
// command-line program makes.
constexpr std::array CleanUpSignals = {SIGINT, SIGTERM, SIGHUP};
char pendingPath[PATH_MAX + 256];
volatile std::sig_atomic_t pendingSet = 0;
// Set once a save has taken its target's place: the program has done what it was asked, and a
// signal that arrives then no longer ends it, so that its status says the list was saved.
volatile std::sig_atomic_t saveInPlace = 0;

class TCleanUpSignalsBlocked {
public:
    TCleanUpSignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : CleanUpSignals)
            sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    TCleanUpSignalsBlocked(const TCleanUpSignalsBlocked&) = delete;
    TCleanUpSignalsBlocked& operator=(const TCleanUpSignalsBlocked&) = delete;
    ~TCleanUpSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

// A path too long for the buffer is not covered.
void SetPending(const std::string& path) noexcept {
    if (path.size() < sizeof pendingPath) {
        std::memcpy(pendingPath, path.c_str(), path.size() + 1);
        pendingSet = 1;
    }
}

void ClearPending(const std::string& path) noexcept {
    if (pendingSet && path == pendingPath)
        pendingSet = 0;
}

// Only async-signal-safe calls: unlink, sigaction, raise.
void RemovePendingAndEnd(int signal) {
    if (saveInPlace)
        return;
    if (pendingSet)
        ::unlink(pendingPath);
    pendingSet = 0;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    // Delivered as soon as the handler returns, with the standard action: the process ends as
    // the signal ends it.
    ::raise(signal);
}

// Under /proc: a process's descriptors (/proc/self/fd/1, and /dev/stdout or /dev/fd/N that
// lead there) are links that only look like symbolic ones. What they name may be a deleted
// file, or one opened for appending, or the program's own input: never a path to rename over.
bool InProc(const std::string& path) {
    const std::string folder = path.substr(0, FolderPartLength(path, "/"));
    std::array<char, PATH_MAX> real{};
    if (::realpath(folder.empty() ? "." : folder.c_str(), real.data()) == nullptr)
        return false;
    const std::string_view resolved(real.data());
    return resolved == "/proc" || resolved.starts_with("/proc/");
}

// Follows symbolic links at the end of the path: the file they lead to is the one replaced,
// and the links stay. A link's relative target counts from the link's folder. A path that
// names nothing (yet) is the target as it stands. Nothing, for a link into /proc.
std::optional<std::string> FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        if (InProc(path))
            return std::nullopt;
        std::array<char, PATH_MAX> target{};
        const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
        if (size < 0)
            FailWithErrno();
        const std::string_view link(target.data(), static_cast<std::size_t>(size));
        if (link.starts_with('/'))
            path = link;
        else
            path = path.substr(0, FolderPartLength(path, "/")) + std::string(link);
    }
    errno = ELOOP;
    FailWithErrno();
}

std::uint64_t Seed() {
    static std::uint64_t counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter << 20);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    return RetryOnInterrupt([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

} // namespace

struct TSaveFile::TState {
    int fd = -1;
    bool inPlace = false;
    // A regular file written in place loses its old bytes only when the new ones come: after
    // the input is read, which may be that very file.
    bool truncateFirst = false;
    // The temporary file, and the target it replaces.
    std::string temporary;
    std::string target;
    bool committed = false;
    // Where the next write to the temporary file goes, and where the bytes that the disk has
    // not been asked to write yet start.
    std::uint64_t offset = 0;
    std::uint64_t unsynced = 0;
};

// The bytes written between two requests to the disk.
constexpr std::uint64_t SyncSpan = std::uint64_t{2} << 20;

TSaveFile::TSaveFile(const std::string& path) : state_(std::make_unique<TState>()) {
    TState& state = *state_;
    // What the path leads to, through every link, as any open would see it: /dev/stdout leads
    // to the process's standard output, whatever that is.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        FailWithErrno();
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        FailWithErrno();
    }
    // Refused now, before anything is written, when this user may not write the file.
    if (exists && S_ISREG(existing.st_mode) &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        FailWithErrno();
    const std::optional<std::string> followed =
        !exists || S_ISREG(existing.st_mode) ? FollowLinks(path) : std::nullopt;
    if (!followed) {
        // A device, a FIFO or a process's descriptor: there is nothing to replace, only a
        // place to write to. Write-only, so that a pipe whose reader has gone fails the write
        // (EPIPE) instead of waiting for this process, which would hold the other end itself.
        state.fd = OpenRetrying(path.c_str(), O_WRONLY);
        if (state.fd < 0)
            FailWithErrno();
        state.inPlace = true;
        state.truncateFirst = exists && S_ISREG(existing.st_mode);
        return;
    }
    const std::string& target = *followed;
    const std::size_t folderLength = FolderPartLength(target, "/");
    if (folderLength == target.size()) {
        // "folder/" names a folder, whether or not it exists.
        errno = EISDIR;
        FailWithErrno();
    }
    const std::string folder = target.substr(0, folderLength);
    const std::string base = target.substr(folderLength);
    for (int attempt = 0;; ++attempt) {
        std::string temporary = folder + TemporaryFileName(base, Seed());
        const TCleanUpSignalsBlocked blocked;
        // 0666 less the umask, and the folder's default ACL, as for any new file.
        state.fd = OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (state.fd >= 0) {
            SetPending(temporary);
            state.temporary = std::move(temporary);
            break;
        }
        if (errno != EEXIST || attempt == 100)
            FailWithErrno();
    }
    state.target = target;
    if (exists) {
        // The replacement keeps the previous file's owner where this user may set it, and its
        // permission bits (after the owner, which clears set-user-ID and set-group-ID).
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
            ::fchown(state.fd, existing.st_uid, existing.st_gid) != 0) {
            // Not this user's to give away: the new file is this user's.
        }
        if (::fchmod(state.fd, existing.st_mode & 07777) != 0)
            FailWithErrno();
    }
}

TSaveFile::~TSaveFile() {
    TState& state = *state_;
    if (state.fd >= 0)
        ::close(state.fd);
    if (!state.temporary.empty() && !state.committed) {
        const TCleanUpSignalsBlocked blocked;
        ::unlink(state.temporary.c_str());
        ClearPending(state.temporary);
    }
}

bool TSaveFile::InPlace() const noexcept {
    return state_->inPlace;
}

void TSaveFile::Seek(std::uint64_t offset) {
    if (::lseek(state_->fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        FailWithErrno();
    state_->offset = offset;
    state_->unsynced = offset;
}

void TSaveFile::Write(const std::uint8_t* data, std::size_t size) {
    if (std::exchange(state_->truncateFirst, false) && ::ftruncate(state_->fd, 0) != 0)
        FailWithErrno();
    for (;;) {
        const ssize_t written = RetryOnInterrupt([&] { return ::write(state_->fd, data, size); });
        if (written < 0)
            FailWithErrno();
        const auto stored = static_cast<std::size_t>(written);
        if (stored == size) {
            if (!state_->inPlace) {
                // The disk starts on the blocks written so far while the next ones are made, so
                // that the flush at the end waits only for the last. Each call costs the writing
                // thread a request to the disk, so they go a few MiB at a time: the flush takes
                // no longer than after every block. Its errors are the flush's to report.
                state_->offset += size;
                if (state_->offset - state_->unsynced >= SyncSpan) {
                    ::sync_file_range(state_->fd, static_cast<off_t>(state_->unsynced),
                                      static_cast<off_t>(state_->offset - state_->unsynced),
                                      SYNC_FILE_RANGE_WRITE);
                    state_->unsynced = state_->offset;
                }
            }
            return;
        }
        CheckShortWrite(stored, state_->inPlace);
        data += stored;
        size -= stored;
    }
}

void TSaveFile::Commit() {
    TState& state = *state_;
    if (!state.inPlace) {
        if (RetryOnInterrupt([&] { return ::fsync(state.fd); }) != 0)
            FailWithErrno();
    }
    // Linux releases the descriptor even when close reports EINTR, so it is never repeated:
    // a second close could hit a descriptor that another open has reused meanwhile.
    if (::close(std::exchange(state.fd, -1)) != 0 && errno != EINTR)
        FailWithErrno();
    if (state.inPlace)
        return;
    {
        // A signal that comes while the new file takes the target's place waits until the
        // outcome is known: after a rename that failed it removes the new file and ends the
        // program, after one that succeeded it is let go.
        const TCleanUpSignalsBlocked blocked;
        if (::rename(state.temporary.c_str(), state.target.c_str()) != 0)
            FailWithErrno();
        state.committed = true;
        ClearPending(state.temporary);
        saveInPlace = 1;
    }
    // The new name on disk too. The list is in place already, so a folder that can't be
    // synced (some file systems refuse) changes nothing.
    const std::string folder = state.target.substr(0, FolderPartLength(state.target, "/"));
    const int folderFd =
        OpenRetrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void RemoveUnfinishedSaveOnSignals() {
    struct sigaction action {};
    action.sa_handler = &RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : CleanUpSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : CleanUpSignals) {
        struct sigaction previous {};
        // A signal that the program was started ignoring (nohup, a background job) stays
        // ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

} // namespace rangefile
