// vantrel-write-baseline INPUT OUTPUT: the floor for "vantrel-cli build". It reads the list the
// same way and makes the same write calls (one for the header, one per line) without converting
// anything, and saves as build does: into a new file beside OUTPUT, flushed to disk (fsync) and
// renamed over OUTPUT, then the folder flushed too. So the difference to the real build is what
// conversion and checking cost, with the flush to disk on both sides.
#include "Input.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vantrel-write-baseline INPUT OUTPUT\n", stderr);
        return 2;
    }
    vantrel::cli::LineReader reader(argv[1]);

    const std::string output = argv[2];
    const std::string temporary = output + ".baseline.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return 1;
    const unsigned char header[6] = {0x11, 0x03, 0, 0, 0, 0};
    unsigned char record[14] = {};
    if (::write(fd, header, sizeof header) != sizeof header)
        return 1;
    while (const auto line = reader.Next()) {
        record[4] = static_cast<unsigned char>(line->empty() ? 0 : line->front());
        if (::write(fd, record, sizeof record) != sizeof record)
            return 1;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), output.c_str()) != 0)
        return 1;
    const auto slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}
