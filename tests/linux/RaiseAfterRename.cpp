// For the tests only, never shipped: a stand-in for rename() that vantrel-cli is started with
// (LD_PRELOAD), so that a signal arrives at the one moment that matters, right after the save's
// rename, every time instead of by chance. VANTREL_RENAME_SIGNAL names the signal raised after
// the rename; VANTREL_RENAME_ERRNO, when set, makes the rename fail with that errno, renaming
// nothing.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    int result = -1;
    int error = 0;
    if (const char* failure = std::getenv("VANTREL_RENAME_ERRNO")) {
        error = std::atoi(failure);
    } else {
        result = real(from, to);
        error = errno;
    }
    if (const char* signal = std::getenv("VANTREL_RENAME_SIGNAL"))
        std::raise(std::atoi(signal));
    errno = error;
    return result;
}
