// The start of a program on Windows: the standard handles and the C runtime's streams on them.
#include "rangefile/ProgramStart.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace rangefile {

namespace {

// A handle that names no open object: none at all, or one that was closed.
bool Missing(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return true;
    SetLastError(NO_ERROR);
    return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

} // namespace

void PrepareProgram() noexcept {
    struct TStandardStream {
        DWORD id;
        std::FILE* stream;
        const char* mode;
    };
    const TStandardStream streams[] = {{STD_INPUT_HANDLE, stdin, "rb"},
                                       {STD_OUTPUT_HANDLE, stdout, "wb"},
                                       {STD_ERROR_HANDLE, stderr, "wb"}};
    for (const TStandardStream& standard : streams) {
        const int fd = _fileno(standard.stream);
        if (!Missing(GetStdHandle(standard.id)) && fd >= 0 &&
            !Missing(reinterpret_cast<HANDLE>(_get_osfhandle(fd))))
            continue;
        if (std::freopen("NUL", standard.mode, standard.stream) != nullptr)
            SetStdHandle(standard.id,
                         reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(standard.stream))));
    }
}

} // namespace rangefile
