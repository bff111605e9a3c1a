// The byte stream's buffer: one chunk, refilled in one place.
#include "rangefile/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rangefile {

namespace {

constexpr std::size_t ChunkSize = 1 << 16;

} // namespace

EFormatError::EFormatError(std::uint64_t offset, const std::string& problem)
    : Exception("offset " + std::to_string(offset) + ": " + problem), offset_(offset) {}

TByteStream::TByteStream(TByteSource source) : source_(std::move(source)), buffer_(ChunkSize) {}

// Keeps what is not taken yet at the front of the buffer and reads more after it.
bool TByteStream::Fill() {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const std::size_t got = source_(std::span(buffer_).subspan(end_));
    end_ += got;
    return got > 0;
}

std::span<const char> TByteStream::PeekSlowly(std::size_t count) {
    count = std::min(count, buffer_.size());
    while (end_ - begin_ < count && Fill()) {
    }
    return {buffer_.data() + begin_, std::min(count, end_ - begin_)};
}

std::size_t TByteStream::Read(std::span<char> buffer) {
    if (begin_ == end_) {
        // Large reads skip the copy through the buffer.
        const std::size_t got = source_(buffer);
        taken_ += got;
        return got;
    }
    const std::size_t count = std::min(buffer.size(), end_ - begin_);
    std::memcpy(buffer.data(), buffer_.data() + begin_, count);
    Take(count);
    return count;
}

bool TByteStream::ReadExact(std::span<char> out) {
    while (!out.empty()) {
        if (begin_ == end_ && !Fill())
            return false;
        const std::size_t count = std::min(out.size(), end_ - begin_);
        std::memcpy(out.data(), buffer_.data() + begin_, count);
        Take(count);
        out = out.subspan(count);
    }
    return true;
}

bool TByteStream::SkipPastNul(std::string* kept, std::size_t keptMost) {
    if (kept)
        kept->clear();
    const auto keep = [&](std::span<const char> bytes) {
        if (kept && kept->size() < keptMost)
            kept->append(bytes.data(), std::min(bytes.size(), keptMost - kept->size()));
    };
    for (;;) {
        const std::span<const char> buffered = Buffered();
        if (const auto* nul =
                static_cast<const char*>(std::memchr(buffered.data(), 0, buffered.size()))) {
            const auto before = static_cast<std::size_t>(nul - buffered.data());
            keep(buffered.first(before));
            Take(before + 1);
            return true;
        }
        keep(buffered);
        Take(buffered.size());
        if (!Fill())
            return false;
    }
}

} // namespace rangefile
