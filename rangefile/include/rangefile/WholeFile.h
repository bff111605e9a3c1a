// Saves any file as a whole or not at all, as the range file is saved: the bytes go to a new file
// beside the target, which is flushed to disk and then put in the target's place in one step.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rangefile {

class TSaveFile;

// One save of a file whose bytes come in their order (a script, a list in another format). A
// target that exists and is not a regular file (a device, a FIFO), or a process's open file
// (/dev/stdout), is written in place, a block at a time. Nothing else reaches the target before
// Commit(); a writer destroyed without a successful Commit() removes its temporary file and
// leaves the target as it was. Every failure throws EInOutError (RangeFile.h).
class TWholeFileWriter {
public:
    // Checks the target and creates the temporary file beside it, as TRangeFileWriter does.
    explicit TWholeFileWriter(const std::string& path);
    TWholeFileWriter(const TWholeFileWriter&) = delete;
    TWholeFileWriter& operator=(const TWholeFileWriter&) = delete;
    ~TWholeFileWriter();

    // Appends the bytes; they reach the file a block at a time.
    void Write(std::string_view bytes);

    // Writes the last block, flushes the file to disk and puts it in the target's place.
    void Commit();

    // The bytes of one write call.
    static constexpr std::size_t BlockSize = 256 * 1024;

private:
    void WriteBlock();

    std::unique_ptr<TSaveFile> file_;
    std::string block_;
};

} // namespace rangefile
