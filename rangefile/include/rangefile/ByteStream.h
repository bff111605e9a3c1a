// The one buffered byte stream under every reader of an input: the range file reader, the list
// readers and the text reader. It reads from a source a chunk at a time, lets its reader look at
// bytes before taking them, and counts the bytes taken, so that damage can be told by its offset.
#pragma once

#include "rangefile/RangeLine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace rangefile {

// Fills the start of the buffer with the next bytes of an input and returns how many; it may
// return fewer than asked, and returns 0 only at the end of the input. It is called only when the
// stream's reader needs more bytes, so it is the place to write out what a program has printed
// before it waits for more input. What it throws passes through the readers.
using TByteSource = std::function<std::size_t(std::span<char>)>;

// Damage in binary data, with the offset of the byte where it lies: "offset N: PROBLEM".
class EFormatError : public Exception {
public:
    EFormatError(std::uint64_t offset, const std::string& problem);

    std::uint64_t Offset() const noexcept { return offset_; }

private:
    std::uint64_t offset_;
};

class TByteStream {
public:
    explicit TByteStream(TByteSource source);
    TByteStream(const TByteStream&) = delete;
    TByteStream& operator=(const TByteStream&) = delete;

    // What has been read and not taken yet; valid until the stream is next changed.
    std::span<const char> Buffered() const noexcept {
        return {buffer_.data() + begin_, end_ - begin_};
    }

    // Reads once more, after what is buffered; false at the end of the input.
    bool Fill();

    // Takes count bytes of what is buffered.
    void Take(std::size_t count) noexcept {
        begin_ += count;
        taken_ += count;
    }

    // Up to count bytes from the current place (at most a chunk), without taking them; fewer
    // only at the end. Valid until the stream is next changed.
    std::span<const char> Peek(std::size_t count) {
        if (end_ - begin_ >= count)
            return {buffer_.data() + begin_, count};
        return PeekSlowly(count);
    }

    // Takes what is buffered, or else reads more: a TByteSource itself.
    std::size_t Read(std::span<char> buffer);

    // Takes exactly out.size() bytes; false, having taken the rest, when the input ends first.
    bool ReadExact(std::span<char> out);

    // Takes bytes up to and including the next NUL; false when the input ends first. With kept,
    // the first keptMost bytes before the NUL are put there.
    bool SkipPastNul(std::string* kept = nullptr, std::size_t keptMost = 0);

    // How many bytes have been taken.
    std::uint64_t Offset() const noexcept { return taken_; }

private:
    std::span<const char> PeekSlowly(std::size_t count);

    TByteSource source_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t taken_ = 0;
};

} // namespace rangefile
