// The presses that write a file: the text in the memo and the file that a press on the button
// writes from it, byte for byte. One table that the tests of both windows run, each putting the
// text into its memo in its own way.
#pragma once

#include "RangeSamples.h"

#include <ostream>
#include <string_view>

namespace pressrows {

struct PressRow {
    const char* name;
    // UTF-8; a line break is typed as Enter, which each memo stores in its own way.
    std::string_view typed;
    // The file in hexadecimal: the header, then one record per line.
    std::string_view file;

    friend void PrintTo(const PressRow& row, std::ostream* os) { *os << row.name; }
};

inline constexpr PressRow PressRows[] = {
    {"empty_memo", "", "110300000000"},
    {"one_line", testsupport::SampleRange, testsupport::OneRecordFileHex},
    {"one_line_and_a_break", "192.168.0.1-192.168.0.254\n",
     "110301000000 00000000 0100A8C0 FE00A8C0 0D0A"},
    {"two_lines", "192.168.0.1-192.168.0.254\n10.0.0.1-10.0.0.255",
     "110302000000 00000000 0100A8C0 FE00A8C0 0D0A 00000000 0100000A FF00000A 0D0A"},
};

} // namespace pressrows
