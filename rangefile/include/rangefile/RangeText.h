// The text reader of range lists: how the bytes of an input become lines (byte order marks,
// UTF-16, line ends, the line length limit, binary input). Every front end splits text into lines
// here, so the window and the command line agree on what a line is.
#pragma once

#include "rangefile/ByteStream.h"
#include "rangefile/RangeLine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rangefile {

// Splits text into lines at CR LF, LF, and CR alone. A line break at the very end closes the
// last line and adds no empty one.
std::vector<std::string_view> SplitLines(std::string_view text);

// The same into lines, which is emptied first: a caller splitting many texts reuses its room.
void SplitLines(std::string_view text, std::vector<std::string_view>& lines);

// The first line of a text that is not empty, without its line break, taken off the text with
// its line break: taking lines until the text is empty gives what SplitLines gives, with no list
// of them.
std::string_view TakeLine(std::string_view& text);

// Where the line holding text[from] ends, after its line break as SplitLines breaks lines: a text
// of whole lines cut there leaves whole lines on both sides. The text's size when from lies past
// it or no line break follows.
std::size_t LineEndFrom(std::string_view text, std::size_t from);

// The longest line, without its line break, that a reader takes: far beyond any real range line,
// and small enough that holding one costs little.
inline constexpr std::size_t MaxLineLength = std::size_t{1} << 20;

// An input that can't be read as a list of lines: binary input, or a line past the limit.
// LineNumber() (from 1) is set when one line is to blame.
class ETextError : public Exception {
public:
    ETextError(const std::string& message, std::optional<std::size_t> lineNumber,
               std::optional<std::uint64_t> offset = std::nullopt);

    std::optional<std::size_t> LineNumber() const noexcept { return lineNumber_; }

    // The offset in the input that the message names: that of a NUL byte.
    std::optional<std::uint64_t> Offset() const noexcept { return offset_; }

private:
    std::optional<std::size_t> lineNumber_;
    std::optional<std::uint64_t> offset_;
};

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE };

// Reads the lines of an input as it arrives, in memory bounded by the line length limit.
//
// The input is UTF-8 (a byte order mark at the start is skipped) or, when it starts with the
// matching byte order mark, UTF-16LE or UTF-16BE, which is handed on as UTF-8 (an unpaired
// surrogate or a last odd byte as U+FFFD). Lines are split as SplitLines splits a whole text. A
// NUL byte anywhere (so also UTF-16 without a byte order mark) makes the input binary: every line
// before the one holding it is handed out, then Next() throws ETextError naming that line and the
// NUL's offset in the input, with a hint about the byte order mark where the bytes look like
// UTF-16. Nothing is read past the chunk holding the NUL, so endless zeros end at once.
class TTextReader {
public:
    // Reads from a stream of its own. The source is called only when the reader holds no
    // complete line; what it throws passes through Next().
    explicit TTextReader(TByteSource source, std::size_t maxLineLength = MaxLineLength);
    // Reads the rest of a stream that a caller has looked at already (to tell a list's form).
    explicit TTextReader(TByteStream& stream, std::size_t maxLineLength = MaxLineLength);
    TTextReader(const TTextReader&) = delete;
    TTextReader& operator=(const TTextReader&) = delete;

    // The next line without its line break, valid until the following call; nothing after the
    // last line. Throws ETextError for binary input or a line longer than the limit.
    std::optional<std::string_view> Next();

    // The same lines as Next() would hand out, but as many whole lines as the reader holds at
    // once, each with its line break (the last line of the input may have none): text that
    // SplitLines splits into those lines. Valid until the following call. Long lists are read
    // this way much faster; the lines are counted, so errors name the same lines.
    std::optional<std::string_view> NextBlock();

    // Gives the caller the room that the text is read into, with the lines handed out so far,
    // which stay valid there, and goes on in room, which the caller gave: a caller that keeps a
    // block of lines while the reader goes on need not copy it. Room of any size will do; room
    // that has served before saves making new room.
    void ExchangeText(std::vector<char>& room);

    // After Next() has refused a line (binary or past the limit), drops the rest of that line,
    // read to its end in pieces and never held whole, so that Next() goes on with the line after
    // it: a reader of a list that stays open reports a bad line and carries on. A later NUL byte
    // is refused with its own line.
    void SkipLine();

    TTextEncoding Encoding() const noexcept { return encoding_; }

private:
    void Refill();
    void MoveRestTo(char* destination);
    [[noreturn]] void FailAsBinary();
    void ReadStart();
    void Decode(std::span<const char> bytes);
    void Appended(std::size_t oldEnd);
    void DecodeBuffered();
    void AppendCodeUnit(char16_t unit);
    void AppendCodePoint(char32_t codePoint);
    std::uint64_t InputOffset(std::size_t index) const;

    std::unique_ptr<TByteStream> ownStream_;
    TByteStream& stream_;
    std::size_t maxLineLength_;
    TTextEncoding encoding_ = TTextEncoding::Utf8;
    // Decoded text; the lines not yet handed out lie between begin_ and end_, and the bytes
    // from begin_ to scanned_ hold no line break.
    std::vector<char> text_;
    std::size_t begin_ = 0;
    std::size_t scanned_ = 0;
    std::size_t end_ = 0;
    std::size_t lineNumber_ = 0;
    // The offset in the input of text_'s first byte.
    std::uint64_t textOffset_ = 0;
    // Where the first NUL not yet refused lies in text_, and the input's first bytes, which tell
    // whether it looks like UTF-16.
    std::optional<std::size_t> nulAt_;
    std::string head_;
    bool started_ = false;
    bool atEnd_ = false;
    // UTF-16 state between chunks: an odd byte, and a high surrogate waiting for its pair.
    std::optional<unsigned char> oddByte_;
    char16_t highSurrogate_ = 0;
};

} // namespace rangefile
