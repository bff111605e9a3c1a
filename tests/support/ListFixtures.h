// Lists in the binary forms that import reads, made here rather than copied from anywhere: P2B
// images of each version and gzip data.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct P2bEntry {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// The header and the entries in the given version. Version 3 gets a name table of the distinct
// names in their order of first use; other versions are written as version 1 and 2 are.
Bytes P2bImage(unsigned version, const std::vector<P2bEntry>& entries);

// One gzip member holding data.
Bytes Gzip(const Bytes& data);

Bytes ToBytes(const std::string& text);

// The first size bytes: data cut short.
Bytes CutTo(Bytes bytes, std::size_t size);

} // namespace testsupport
