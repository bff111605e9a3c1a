// The operating system's side of a save, one implementation per system: src/linux/SaveFile.cpp
// and src/windows/SaveFile.cpp. TRangeFileWriter (RangeFile.cpp) decides what is written.
#pragma once

#include "rangefile/RangeFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rangefile {

// A target opened for one save. For a regular file, or a name that is not taken yet, that is a
// new temporary file in the target's folder (after following a symbolic link at the end of the
// path), which Commit() flushes and puts in the target's place. An existing target that is not
// a regular file, or a process's open file (/dev/stdout), is opened and written in place. Every
// failure throws EInOutError; destroying an object that was not committed removes its temporary
// file.
class TSaveFile {
public:
    explicit TSaveFile(const std::string& path);
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;
    ~TSaveFile();

    // Written in place: the bytes must come in their order in the file.
    bool InPlace() const noexcept;
    // The temporary file only: where the next write goes.
    void Seek(std::uint64_t offset);
    // Into the temporary file in one write call; one that stores only part of the bytes throws
    // EInOutError(101). In place, the rest of a part that was taken is written after it, and only
    // a refused write (or one that takes nothing) fails.
    void Write(const std::uint8_t* data, std::size_t size);
    void Commit();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// After a write call that stored fewer bytes than it was given. A file stores less only when it
// can hold no more, so that is a full disk: EInOutError(101). A pipe or a device, which a target
// written in place may be, takes what it can at a time: the caller writes the rest, unless the
// call stored nothing.
void CheckShortWrite(std::size_t stored, bool inPlace);

// The temporary file's name for a target named base: ".<base>.XXXXXX.tmp", the X taken from
// seed. A long base is cut to whole UTF-8 characters, so the name stays within every file
// system's limit.
std::string TemporaryFileName(std::string_view base, std::uint64_t seed);

// Where a path's folder part ends: after its last "/" (on Windows also "\" or a drive's ":"),
// or 0 when it has none.
std::size_t FolderPartLength(std::string_view path, std::string_view separators);

} // namespace rangefile
