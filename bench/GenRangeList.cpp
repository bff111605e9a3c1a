// vantrel-genlist [--mixed | --p2b] COUNT: prints COUNT typical range lines, the same ones on
// every run, for the benchmarks. With --mixed the lines are random single addresses,
// a.b.c.d-e.f.g.h ranges and CIDR blocks, the forms that "vantrel-cli import" reads; no number
// has a leading zero, since other tools read those as octal. With --p2b it writes the ranges of
// those same lines as a P2B list of version 2, each with a short name.
#include "rangefile/AddressText.h"
#include "rangefile/RangeImport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    const bool p2b = argc == 3 && std::string_view(argv[1]) == "--p2b";
    const bool mixed = p2b || (argc == 3 && std::string_view(argv[1]) == "--mixed");
    if (argc != 2 && !mixed) {
        std::fputs("usage: vantrel-genlist [--mixed | --p2b] COUNT\n", stderr);
        return 2;
    }
    const unsigned long count = std::strtoul(argv[argc - 1], nullptr, 10);
    unsigned state = 12345;
    const auto next = [&state](unsigned limit) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % limit;
    };
    // Below 224.0.0.0, so that a range's end never wraps past the last address.
    const auto randomAddress = [&next] {
        return (1 + next(223)) << 24 | next(256) << 16 | next(256) << 8 | next(256);
    };
    std::string out;
    if (p2b)
        out = std::string("\xFF\xFF\xFF\xFFP2B\x02", 8);
    // Puts the range of the line just added in its place, as a P2B record.
    const auto toP2b = [&out](std::size_t lineStart, unsigned long index) {
        const std::string_view line(out.data() + lineStart, out.size() - lineStart - 1);
        const auto range = rangefile::ImportRangeLine(line).Range;
        out.resize(lineStart);
        out += "Net " + std::to_string(index % 100);
        out += '\0';
        for (const std::uint32_t address : {range.Start, range.End}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out += static_cast<char>(address >> shift);
        }
    };
    for (unsigned long i = 0; i < count; ++i) {
        const std::size_t lineStart = out.size();
        if (!mixed) {
            const unsigned a = 1 + next(223), b = next(256), c = next(256), d = next(200);
            out += std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
                   std::to_string(d) + "-" + std::to_string(a) + "." + std::to_string(b) + "." +
                   std::to_string(c) + "." + std::to_string(d + next(56)) + "\n";
        } else if (const unsigned form = next(3); form == 0) {
            out += rangefile::FormatAddress(randomAddress()) + "\n";
        } else if (form == 1) {
            const std::uint32_t start = randomAddress();
            out += rangefile::FormatAddress(start) + "-" +
                   rangefile::FormatAddress(start + next(4096)) + "\n";
        } else {
            out += rangefile::FormatAddress(randomAddress()) + "/" + std::to_string(20 + next(13)) +
                   "\n";
        }
        if (p2b)
            toP2b(lineStart, i);
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
