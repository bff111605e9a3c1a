// vantrel-write-baseline INPUT OUTPUT: the floor for "vantrel-cli build". It reads the list the
// same way and makes the same write calls (one for the header, one per line) without converting
// anything, so the difference to the real build is what conversion and checking cost.
#include "Input.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vantrel-write-baseline INPUT OUTPUT\n", stderr);
        return 2;
    }
    vantrel::cli::LineReader reader(argv[1]);

    const int fd = ::open(argv[2], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
    return ::close(fd) == 0 ? 0 : 1;
}
