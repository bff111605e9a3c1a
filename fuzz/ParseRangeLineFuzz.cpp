// libFuzzer target: any byte string, parsed as a line and converted as an octet text, must
// either convert or raise EConvertError naming a text that stands in the input; every value
// that converts, printed back in decimal, converts to itself; and the stored form of the line is
// the same, value or error, whether it takes the short way for plain decimal lines or not.
#include "rangefile/RangeFormat.h"
#include "rangefile/RangeLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

using rangefile::ConvertOctet;
using rangefile::EConvertError;
using rangefile::TStoredRange;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

void RequireRoundTrip(std::int32_t value) {
    Require(ConvertOctet(std::to_string(value)) == value);
}

template <class Call> void CheckEither(std::string_view input, Call call) {
    try {
        call();
    } catch (const EConvertError& error) {
        Require(input.find(error.Text()) != std::string_view::npos);
        Require(error.Message() == "'" + error.Text() + "' is not a valid integer value");
    }
}

template <class Call> std::variant<TStoredRange, std::string> StoredOrError(Call call) {
    try {
        return call();
    } catch (const EConvertError& error) {
        return error.Message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckEither(input, [&] { RequireRoundTrip(ConvertOctet(input)); });
    CheckEither(input, [&] {
        const auto entry = rangefile::ParseRangeLine(input);
        for (std::int32_t octet : entry.StartOctets)
            RequireRoundTrip(octet);
        for (std::int32_t octet : entry.EndOctets)
            RequireRoundTrip(octet);
    });
    Require(StoredOrError([&] { return rangefile::ParseStoredRange(input); }) ==
            StoredOrError([&] { return StoredRange(rangefile::ParseRangeLine(input)); }));
    return 0;
}
