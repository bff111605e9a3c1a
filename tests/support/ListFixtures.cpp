// Makes P2B images by the format's layout and gzip data with zlib.
#include "ListFixtures.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace testsupport {

namespace {

// Appends the four bytes of value with the most significant first, so 0x01020304 is written as 01
// 02 03 04.
void PutBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends the name's bytes followed by one zero byte as its end mark; an empty name becomes the
// zero byte alone.
void PutName(Bytes& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

} // namespace

// For any version but 3, each entry is written in place as name, start and end. Version 3 writes a
// count of distinct names, then those names, then a count of entries, each entry being a name
// index, start and end.
Bytes P2bImage(unsigned version, const std::vector<P2bEntry>& entries) {
    Bytes out = {0xFF, 0xFF, 0xFF, 0xFF, 'P', '2', 'B', static_cast<std::uint8_t>(version)};
    if (version != 3) {
        for (const P2bEntry& entry : entries) {
            PutName(out, entry.name);
            PutBigEndian(out, entry.start);
            PutBigEndian(out, entry.end);
        }
        return out;
    }
    // Distinct names in their order of first use: entries named a, b, a give the table {a, b} and
    // the indices 0, 1, 0.
    std::vector<std::string> names;
    for (const P2bEntry& entry : entries) {
        if (std::find(names.begin(), names.end(), entry.name) == names.end())
            names.push_back(entry.name);
    }
    PutBigEndian(out, static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names)
        PutName(out, name);
    PutBigEndian(out, static_cast<std::uint32_t>(entries.size()));
    for (const P2bEntry& entry : entries) {
        const auto index = std::find(names.begin(), names.end(), entry.name) - names.begin();
        PutBigEndian(out, static_cast<std::uint32_t>(index));
        PutBigEndian(out, entry.start);
        PutBigEndian(out, entry.end);
    }
    return out;
}

// The output buffer is deflateBound plus 32 spare bytes, so that one deflate call with Z_FINISH
// can end the stream. Any other result throws, and the buffer is then cut to total_out.
Bytes Gzip(const Bytes& data) {
    z_stream stream{};
    // 16 added to the window size asks for the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    out.resize(stream.total_out);
    return out;
}

Bytes ToBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A size larger than the data pads it with zero bytes instead of cutting it.
Bytes CutTo(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

} // namespace testsupport
