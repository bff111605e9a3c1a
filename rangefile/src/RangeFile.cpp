// The range file writer: what a save writes, and in which order. The operating system's side
// is TSaveFile (SaveFile.h).
#include "rangefile/RangeFile.h"

#include "SaveFile.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace rangefile {

EInOutError::EInOutError(int errorCode, const std::string& message)
    : Exception(message), errorCode_(errorCode) {}

EInOutError::EInOutError(int errorCode) : EInOutError(errorCode, InOutErrorMessage(errorCode)) {}

namespace {

// Adds what a code with UnmappedErrnoBit stands for.
std::string UnmappedErrnoReason(int errorCode) {
    const int error = errorCode & ~UnmappedErrnoBit;
    return " (errno " + std::to_string(error) + ": " + std::generic_category().message(error) + ")";
}

} // namespace

std::string InOutErrorMessage(int errorCode) {
    switch (errorCode) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case DiskFullErrorCode:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        if (errorCode > 0 && (errorCode & UnmappedErrnoBit) != 0)
            return "I/O error " + std::to_string(errorCode) + UnmappedErrnoReason(errorCode);
        return "I/O error " + std::to_string(errorCode);
    }
}

std::string TemporaryFileName(std::string_view base, std::uint64_t seed) {
    constexpr std::size_t KeptBytes = 100;
    if (base.size() > KeptBytes) {
        std::size_t cut = KeptBytes;
        // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base = base.substr(0, cut);
    }
    static constexpr char Alphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // splitmix64, so that close seeds give unrelated names.
    seed += 0x9E3779B97F4A7C15u;
    seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9u;
    seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBu;
    seed ^= seed >> 31;
    // Built by appending: GCC 12 at -O3 warns wrongly (-Wrestrict) about "." + std::string(base).
    std::string name(1, '.');
    name.append(base).append(1, '.');
    for (int i = 0; i < 6; ++i, seed /= sizeof Alphabet - 1)
        name += Alphabet[seed % (sizeof Alphabet - 1)];
    return name + ".tmp";
}

void CheckShortWrite(std::size_t stored, bool inPlace) {
    if (!inPlace || stored == 0)
        throw EInOutError(DiskFullErrorCode);
}

std::size_t FolderPartLength(std::string_view path, std::string_view separators) {
    const auto last = path.find_last_of(separators);
    return last == std::string_view::npos ? 0 : last + 1;
}

// The header counts the records, so it is written last into the temporary file, at its start,
// and the records go after it from the first, a block at a time. A target written in place gets
// the records after the header, held back until then.
TRangeFileWriter::TRangeFileWriter(const std::string& path)
    : file_(std::make_unique<TSaveFile>(path)),
      block_(std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize)),
      inPlace_(file_->InPlace()) {
    if (!inPlace_)
        file_->Seek(RangeFileHeaderSize);
}

TRangeFileWriter::~TRangeFileWriter() = default;

std::span<std::uint8_t, RangeRecordSize> TRangeFileWriter::NextRecord() {
    if (blockUsed_ + RangeRecordSize > BlockSize)
        WriteBlock();
    const std::span<std::uint8_t, RangeRecordSize> record(block_.get() + blockUsed_,
                                                          RangeRecordSize);
    blockUsed_ += RangeRecordSize;
    return record;
}

void TRangeFileWriter::Append(const TRangeFileHeader& header) {
    std::memcpy(block_.get() + blockUsed_, header.data(), header.size());
    blockUsed_ += header.size();
}

void TRangeFileWriter::WriteBlock() {
    if (blockUsed_ != 0)
        file_->Write(block_.get(), blockUsed_);
    blockUsed_ = 0;
}

void TRangeFileWriter::Add(const TStoredRange& range) {
    if (!file_)
        throw std::logic_error("range file writer used after its save ended");
    try {
        if (inPlace_)
            heldBack_.push_back(range);
        else
            EncodeRangeRecord(range, NextRecord());
    } catch (...) {
        file_.reset();
        throw;
    }
    ++count_;
}

void TRangeFileWriter::AddRecords(std::span<const TRangeRecord> records) {
    if (!file_)
        throw std::logic_error("range file writer used after its save ended");
    try {
        if (inPlace_) {
            for (const TRangeRecord& record : records) {
                const auto field = [&record](std::size_t offset) {
                    std::uint32_t value = 0;
                    for (std::size_t i = 0; i < 4; ++i)
                        value |= std::uint32_t{record[offset + i]} << (8 * i);
                    return value;
                };
                heldBack_.push_back({field(RecordStartOffset), field(RecordEndOffset)});
            }
        } else {
            // The blocks are filled and written as Add() fills them.
            for (std::span<const TRangeRecord> rest = records; !rest.empty();) {
                if (blockUsed_ + RangeRecordSize > BlockSize)
                    WriteBlock();
                const std::size_t taken =
                    std::min((BlockSize - blockUsed_) / RangeRecordSize, rest.size());
                std::memcpy(block_.get() + blockUsed_, rest.data(), taken * RangeRecordSize);
                blockUsed_ += taken * RangeRecordSize;
                rest = rest.subspan(taken);
            }
        }
    } catch (...) {
        file_.reset();
        throw;
    }
    count_ += records.size();
}

void TRangeFileWriter::AddLine(std::string_view line) {
    TStoredRange range;
    try {
        range = ParseStoredRange(line);
    } catch (EConvertError& error) {
        file_.reset();
        error.SetLineIndex(count_);
        throw;
    }
    Add(range);
}

namespace {

// A text of whole lines is split a piece of about this many bytes at a time, so that the list of
// its lines stays small whatever the text's length.
constexpr std::size_t PieceBytes = std::size_t{1} << 16;

} // namespace

void TRangeFileWriter::AddLines(std::string_view lines) {
    while (!lines.empty()) {
        // At least PieceBytes, up to the end of a line.
        const std::string_view piece = lines.substr(0, LineEndFrom(lines, PieceBytes));
        lines.remove_prefix(piece.size());
        SplitLines(piece, lines_);
        for (const std::string_view line : lines_)
            AddLine(line);
    }
}

void TRangeFileWriter::Commit() {
    if (!file_)
        throw std::logic_error("range file writer used after its save ended");
    // Whatever happens, this save is over: a failure removes the temporary file at once.
    try {
        const TRangeFileHeader header = EncodeRangeFileHeader(count_);
        if (inPlace_) {
            Append(header);
            for (const auto& range : heldBack_)
                EncodeRangeRecord(range, NextRecord());
            heldBack_ = {};
            WriteBlock();
        } else {
            WriteBlock();
            file_->Seek(0);
            file_->Write(header.data(), header.size());
        }
        file_->Commit();
    } catch (...) {
        file_.reset();
        throw;
    }
    file_.reset();
}

void WriteRangeFile(std::span<const std::string_view> lines, const std::string& path) {
    TRangeFileWriter writer(path);
    for (const std::string_view line : lines)
        writer.AddLine(line);
    writer.Commit();
}

void WriteRangeText(std::string_view text, const std::string& path) {
    TRangeFileWriter writer(path);
    writer.AddLines(text);
    writer.Commit();
}

} // namespace rangefile
