// Reads a whole input for the command line: a named file, or standard input for "-".
#pragma once

#include <string>

namespace vantrel::cli {

inline constexpr char StdinName[] = "-";

// Throws std::system_error carrying the system's reason when the input can't be read.
std::string ReadInput(const std::string& name);

// How messages name an input: "<stdin>" for standard input, else the name as given.
std::string DisplayName(const std::string& name);

} // namespace vantrel::cli
