// vantrel-genlist COUNT: prints COUNT typical range lines, the same ones on every run, for the
// benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vantrel-genlist COUNT\n", stderr);
        return 2;
    }
    const unsigned long count = std::strtoul(argv[1], nullptr, 10);
    unsigned state = 12345;
    const auto next = [&state](unsigned limit) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % limit;
    };
    std::string out;
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned a = 1 + next(223), b = next(256), c = next(256), d = next(200);
        out += std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
               std::to_string(d) + "-" + std::to_string(a) + "." + std::to_string(b) + "." +
               std::to_string(c) + "." + std::to_string(d + next(56)) + "\n";
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
