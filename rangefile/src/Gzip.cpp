// gzip decompression with zlib, as a byte source for the list readers.
#include "rangefile/RangeList.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <vector>
#include <zlib.h>

namespace rangefile {

namespace {

constexpr std::size_t InputChunk = 1 << 16;

// zlib takes the gzip wrapper when 16 is added to the window size.
constexpr int GzipWindowBits = 16 + MAX_WBITS;

} // namespace

struct TGzipReader::TState {
    explicit TState(TByteStream& source) : compressed(source) {}

    TByteStream& compressed;
    z_stream stream{};
    std::vector<char> input = std::vector<char>(InputChunk);
    // Right after the end of a member: the input may end there, or start another member.
    bool betweenMembers = false;
    bool ended = false;
    // Damage found after some bytes of a read: thrown by the next read, once those are handed out.
    std::optional<EGzipFormatError> damage;

    std::uint64_t Place() const { return compressed.Offset() - stream.avail_in; }
};

TGzipReader::TGzipReader(TByteStream& compressed) : state_(std::make_unique<TState>(compressed)) {
    if (inflateInit2(&state_->stream, GzipWindowBits) != Z_OK)
        throw std::bad_alloc();
}

TGzipReader::~TGzipReader() {
    inflateEnd(&state_->stream);
}

std::size_t TGzipReader::Read(std::span<char> buffer) {
    TState& s = *state_;
    if (s.damage)
        throw *s.damage;
    if (s.ended || buffer.empty())
        return 0;
    z_stream& z = s.stream;
    const auto size = static_cast<uInt>(std::min<std::size_t>(buffer.size(), UINT_MAX));
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = size;
    while (z.avail_out == size) {
        if (z.avail_in == 0) {
            const std::size_t got = s.compressed.Read(s.input);
            if (got == 0) {
                if (s.betweenMembers) {
                    s.ended = true;
                    return 0;
                }
                throw EGzipFormatError(s.compressed.Offset(), "gzip data cut short");
            }
            z.next_in = reinterpret_cast<Bytef*>(s.input.data());
            z.avail_in = static_cast<uInt>(got);
        }
        s.betweenMembers = false;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            s.betweenMembers = true;
            inflateReset(&z);
        } else if (result == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (result == Z_NEED_DICT || result == Z_DATA_ERROR) {
            s.damage.emplace(s.Place(), std::string("broken gzip data: ") +
                                            (z.msg ? z.msg : "needs a preset dictionary"));
            break;
        }
    }
    // What was decompressed before damage still counts.
    if (s.damage && z.avail_out == size)
        throw *s.damage;
    return size - z.avail_out;
}

} // namespace rangefile
