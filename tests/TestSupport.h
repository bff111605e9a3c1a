// Shared test helpers: scratch folders, whole-file reads, and child processes for failure paths
// that must hold without root's power to ignore permissions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// Names a parameterised test row after its `name` field.
struct RowName {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// A fresh folder that an unprivileged user can enter; removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// "11 03 00" -> {0x11, 0x03, 0x00}
Bytes HexBytes(const std::string& hex);
Bytes ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const Bytes& bytes);

// Runs body in a forked child and returns the text it returned. The child is where resource
// limits and dropped privileges are set, so the test process keeps its own.
std::string InChild(const std::function<std::string()>& body);

// In a child run as root: become the unprivileged user "nobody", so permissions apply.
void DropRoot();

} // namespace testsupport
