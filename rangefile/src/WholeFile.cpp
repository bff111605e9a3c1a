// The whole-file writer: bytes in their order, a block per write call, over the system's
// TSaveFile (SaveFile.h).
#include "rangefile/WholeFile.h"

#include "SaveFile.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace rangefile {

TWholeFileWriter::TWholeFileWriter(const std::string& path)
    : file_(std::make_unique<TSaveFile>(path)) {
    block_.reserve(BlockSize);
}

TWholeFileWriter::~TWholeFileWriter() = default;

void TWholeFileWriter::WriteBlock() {
    if (!block_.empty())
        file_->Write(reinterpret_cast<const std::uint8_t*>(block_.data()), block_.size());
    block_.clear();
}

void TWholeFileWriter::Write(std::string_view bytes) {
    if (!file_)
        throw std::logic_error("file writer used after its save ended");
    try {
        while (!bytes.empty()) {
            const std::size_t taken = std::min(bytes.size(), BlockSize - block_.size());
            block_.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (block_.size() == BlockSize)
                WriteBlock();
        }
    } catch (...) {
        file_.reset();
        throw;
    }
}

void TWholeFileWriter::Commit() {
    if (!file_)
        throw std::logic_error("file writer used after its save ended");
    // Whatever happens, this save is over: a failure removes the temporary file at once.
    try {
        WriteBlock();
        file_->Commit();
    } catch (...) {
        file_.reset();
        throw;
    }
    file_.reset();
}

} // namespace rangefile
