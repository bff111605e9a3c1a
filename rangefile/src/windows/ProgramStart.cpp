// The start of a program on Windows: the standard handles and the C runtime's descriptors 0, 1
// and 2 on them.
#include "rangefile/ProgramStart.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace rangefile {

namespace {

// A handle that leads to no file, pipe or character device: none at all, one that was closed,
// or the C runtime's mark for a stream without one (-2), which would name the current thread.
bool Missing(HANDLE handle) {
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
           GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

} // namespace

void PrepareProgram() noexcept {
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        if (!Missing(GetStdHandle(ids[fd])) &&
            !Missing(reinterpret_cast<HANDLE>(_get_osfhandle(fd))))
            continue;
        const int opened = _wopen(L"NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
        if (opened < 0)
            continue;
        if (opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
        SetStdHandle(ids[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    }
}

} // namespace rangefile
