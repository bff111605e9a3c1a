// The sample range that the tests of every program type, press or build, and the range file
// that holds it alone, for tests with no GoogleTest in them as for those with it.
#pragma once

#include <string_view>

namespace testsupport {

inline constexpr std::string_view SampleRange = "192.168.0.1-192.168.0.254";

// SampleRange's file in hexadecimal, as HexBytes and QByteArray::fromHex read it: the header
// that counts one record, then the record.
inline constexpr std::string_view OneRecordFileHex = "110301000000 00000000 0100A8C0 FE00A8C0 0D0A";

} // namespace testsupport
