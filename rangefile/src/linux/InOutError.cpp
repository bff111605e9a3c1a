// errno values in the Windows numbering of EInOutError.
#include "rangefile/RangeFile.h"

#include <cerrno>
#include <map>

namespace rangefile {

// Each errno value with a Windows counterpart takes that code. Every other one is marked with
// UnmappedErrnoBit, so that, for example, EIO (5 on Linux) can't read as 5, access denied.
EInOutError InOutErrorFromErrno(int error) {
    static const std::map<int, int> windowsCodes = {
        {ENOENT, 3},       // ERROR_PATH_NOT_FOUND
        {ENOTDIR, 3},      //
        {ENAMETOOLONG, 3}, //
        {EMFILE, 4},       // ERROR_TOO_MANY_OPEN_FILES
        {ENFILE, 4},       //
        {EACCES, 5},       // ERROR_ACCESS_DENIED
        {EPERM, 5},        //
        {EISDIR, 5},       //
        {EROFS, 5},        //
        {ENOMEM, 8},       // ERROR_NOT_ENOUGH_MEMORY
        {ETXTBSY, 32},     // ERROR_SHARING_VIOLATION
        {ENOSPC, 112},     // ERROR_DISK_FULL
        {EDQUOT, 112},     //
        {EBUSY, 170},      // ERROR_BUSY
        {EPIPE, 232},      // ERROR_NO_DATA: a write to a pipe that its reader closed
        {EFBIG, 223},      // ERROR_FILE_TOO_LARGE
        {EIO, 1117},       // ERROR_IO_DEVICE
        {ELOOP, 1921},     // ERROR_CANT_RESOLVE_FILENAME
    };
    if (const auto found = windowsCodes.find(error); found != windowsCodes.end())
        return EInOutError(found->second);
    return EInOutError(UnmappedErrnoBit | error);
}

} // namespace rangefile
