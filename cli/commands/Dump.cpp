// dump: prints the ranges of a range file as the lines that build turns back into it.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Platform.h"
#include "Report.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

namespace vantrel::cli {

namespace {

constexpr std::size_t ManyRanges = OutputRoomMost / rangefile::RangeLineRoom;
using RangeBatch = std::array<rangefile::TStoredRange, ManyRanges>;

// Standard output written by a thread of its own while the next block is made: a dump prints
// twice the bytes it reads, and the system's copy of them into a file or a pipe then no longer
// adds to the time of reading and formatting. Two blocks take turns, so memory stays bounded;
// what was printed goes out in order, every write checked as Output checks it. The thread helps
// only while it keeps up: once it is found late (other work has the processors, or the output
// is a pipe that its reader has stopped taking), the blocks are written here as they fill, as
// they would be without it.
class WrittenBehind {
public:
    WrittenBehind() : writer_([this] { WriteHandedOver(); }) {
        StartElsewhere(writer_);
        PrefaultForWriting(blocks_[0].get(), BlockSize);
    }
    WrittenBehind(const WrittenBehind&) = delete;
    WrittenBehind& operator=(const WrittenBehind&) = delete;

    // The block being written is finished first.
    ~WrittenBehind() {
        AwaitIdle();
        Signal(Stop);
        writer_.join();
    }

    // Room for at most OutputRoomMost bytes; PrintedTo(end) keeps the bytes up to end.
    char* Room() { return blocks_[making_].get() + used_; }

    // Passes the block on once a chunk is full; throws OutputError for a write that failed.
    void PrintedTo(char* end) {
        used_ = static_cast<std::size_t>(end - blocks_[making_].get());
        if (used_ >= Chunk)
            PassOn();
    }

    // Writes out the rest and waits for it; throws OutputError.
    void Finish() {
        PassOn();
        AwaitWriter();
    }

    // After a failure while reading: what was made goes out before the message, as it would
    // have without the thread (through Output, so that the message follows it), unless the
    // output itself had failed, which is then what is told.
    void Abandon() {
        AwaitWriter();
        Print({blocks_[making_].get(), used_});
        used_ = 0;
    }

private:
    // Large blocks take fewer system calls; each is fresh memory, which costs its first touch.
    static constexpr std::size_t Chunk = std::size_t{1} << 18;
    // What handedOver_ holds besides a block's size: nothing to write, and the end.
    static constexpr std::uint32_t Idle = 0, Stop = ~std::uint32_t{0};
    // How long the formatting side waits for a write before it calls the writer late: far
    // longer than the write of a block takes, so that only a writer kept from running is.
    static constexpr std::chrono::milliseconds Patience{4};
    // How long the writer spins for the next block before it sleeps: a few times what making a
    // block takes, so that a formatting side kept from running does not have its processor's
    // time spent waiting for it.
    static constexpr std::chrono::microseconds WriterPatience{500};

    // A handover takes microseconds on either side, far less than waking a sleeping thread
    // costs where the processors are virtual, so each side spins rather than sleep, for a
    // while; nothing when the time has passed.
    template <typename Done>
    std::optional<std::uint32_t> Spin(Done done,
                                      std::chrono::microseconds patience) const noexcept {
        const auto until = std::chrono::steady_clock::now() + patience;
        for (unsigned round = 1;; ++round) {
            if (const std::uint32_t now = handedOver_.load(std::memory_order_acquire); done(now))
                return now;
            if (round % 256 == 0 && std::chrono::steady_clock::now() > until)
                return std::nullopt;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

    template <typename Done> std::uint32_t Sleep(Done done) {
        std::unique_lock lock(sleeping_);
        std::uint32_t now = Idle;
        woken_.wait(lock, [&] {
            now = handedOver_.load(std::memory_order_acquire);
            return done(now);
        });
        return now;
    }

    // The lock is taken between the change and the call, so that a side about to sleep either
    // sees the change or is woken by the call.
    void Signal(std::uint32_t value) {
        handedOver_.store(value, std::memory_order_release);
        { const std::scoped_lock lock(sleeping_); }
        woken_.notify_one();
    }

    static bool IsIdle(std::uint32_t now) noexcept {
        return now == Idle;
    }

    // Whether the writer was found idle without sleeping.
    bool AwaitIdle() {
        if (Spin(IsIdle, Patience))
            return true;
        Sleep(IsIdle);
        return false;
    }

    // Waits until the writer has written what it was handed; throws OutputError if it failed.
    void AwaitWriter() {
        if (!AwaitIdle())
            late_ = true;
        if (error_ != 0)
            throw OutputError(error_);
    }

    void PassOn() {
        AwaitWriter();
        if (used_ == 0)
            return;
        if (late_) {
            const bool written = WriteAll(stdout, {blocks_[making_].get(), used_});
            used_ = 0;
            if (!written)
                throw OutputError(errno);
            return;
        }
        Signal(static_cast<std::uint32_t>(used_));
        making_ ^= 1;
        used_ = 0;
    }

    // The second block's pages are made while the first is filled.
    void WriteHandedOver() noexcept {
        PrefaultForWriting(blocks_[1].get(), BlockSize);
        const auto handed = [](std::uint32_t now) {
            return now != Idle;
        };
        for (unsigned writing = 0;; writing ^= 1) {
            const auto spun = Spin(handed, WriterPatience);
            const std::uint32_t size = spun ? *spun : Sleep(handed);
            if (size == Stop)
                return;
            if (!WriteAll(stdout, {blocks_[writing].get(), size}))
                error_ = errno;
            Signal(Idle);
        }
    }

    static constexpr std::size_t BlockSize = Chunk + OutputRoomMost;
    std::array<std::unique_ptr<char[]>, 2> blocks_{
        std::make_unique_for_overwrite<char[]>(BlockSize),
        std::make_unique_for_overwrite<char[]>(BlockSize)};
    unsigned making_ = 0;
    std::size_t used_ = 0;
    // Once set, the blocks are written here.
    bool late_ = false;
    // The size of the block handed to the writer, Idle once written, or Stop.
    std::atomic<std::uint32_t> handedOver_ = Idle;
    // For the rare wait that outlasts the spinning.
    std::mutex sleeping_;
    std::condition_variable woken_;
    // Set by the writer before it signals Idle.
    int error_ = 0;
    std::thread writer_;
};

// Writing on a thread pays where the system copies the bytes (a file, a pipe) and another
// processor can do it, for an input large enough to be worth the thread, read from a file that
// never waits (output must go out before a read that may wait). Under a memory limit the
// thread's stack is better left to the ranges.
std::optional<WrittenBehind> WriterIfItPays(const RangeFileInput& input) {
    constexpr std::uint64_t worthIt = std::uint64_t{1} << 16;
    const auto size = input.RegularFileSize();
    if (!size || *size < worthIt || UsableProcessors() < 2 || MemoryLimited() ||
        !IsFileOrPipe(stdout))
        return std::nullopt;
    FlushOutput();
    try {
        return std::optional<WrittenBehind>(std::in_place);
    } catch (const std::system_error&) {
        // No thread to be had: written in turn, as anywhere else.
        return std::nullopt;
    }
}

// Checks the header before anything else and prints the ranges as they are read, a buffer's
// worth at a time, so memory does not grow with the file. A damaged record ends the output after
// the ranges before it.
int Dump(const Arguments& args) {
    RangeFileInput input(args.Operand(), FlushOutput);
    RangeBatch ranges;
    if (auto writer = WriterIfItPays(input)) {
        try {
            while (const std::size_t count = input.NextMany(ranges)) {
                char* out = writer->Room();
                for (std::size_t i = 0; i < count; ++i)
                    out = rangefile::PutRangeLine(out, ranges[i]);
                writer->PrintedTo(out);
            }
        } catch (...) {
            writer->Abandon();
            throw;
        }
        writer->Finish();
        return ExitOk;
    }
    while (const std::size_t count = input.NextMany(ranges)) {
        char* out = OutputRoom(count * rangefile::RangeLineRoom);
        for (std::size_t i = 0; i < count; ++i)
            out = rangefile::PutRangeLine(out, ranges[i]);
        PrintedTo(out);
    }
    return ExitOk;
}

} // namespace

extern const Command DumpCommand{
    .name = "dump",
    .operands = "[FILE]",
    .operandNaming = Naming::Inputs,
    .defaultOperand = rangefile::RangeFileName,
    .help = "print the ranges of a range file, plain or gzip-compressed (default iprange.ipr; "
            "\"-\" reads standard input)",
    .run = Dump,
};

} // namespace vantrel::cli
