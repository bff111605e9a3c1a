// The memo's text conversions, with no widget and no events.
#include "MemoText.h"

#include <QStringEncoder>
#include <cstring>

namespace memotext {

namespace {

// How many combining marks a paragraph of a long line may take past its length.
constexpr int MarksRunningOn = 16;

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

Paragraphs InParagraphsOfLines(const QString& text, qsizetype mark) {
    Paragraphs paragraphs;
    QString& grouped = paragraphs.text;
    grouped.resize(text.size() + text.size() / DisplayLineLength);
    QChar* out = grouped.data();
    const QChar* const begin = text.constBegin();
    const QChar* const end = text.constEnd();
    int breaks = 0;
    int paragraph = 0;
    int lineLength = 0;
    for (const QChar* in = begin; in != end; ++in) {
        if (in - begin == mark)
            paragraphs.mark = out - grouped.constData();
        if (*in == u'\r' && in + 1 != end && in[1] == u'\n')
            continue;
        if (IsLineBreak(*in)) {
            lineLength = 0;
            const bool endsParagraph = ++breaks % LinesPerParagraph == 0;
            paragraph += endsParagraph;
            *out++ = endsParagraph ? QChar(u'\n') : QChar(QChar::LineSeparator);
            continue;
        }
        // A few combining marks may run on past the length, so that a character shows whole.
        if (lineLength >= DisplayLineLength && !in->isLowSurrogate() &&
            !(in->isMark() && lineLength < DisplayLineLength + MarksRunningOn)) {
            lineLength = 0;
            *out++ = u'\n';
            paragraphs.continuations.push_back(++paragraph);
        }
        ++lineLength;
        *out++ = *in;
    }
    if (mark >= text.size())
        paragraphs.mark = out - grouped.constData();
    grouped.truncate(out - grouped.constData());
    return paragraphs;
}

bool HoldsLongLine(const QString& text) {
    qsizetype lineLength = 0;
    for (const QChar c : text) {
        lineLength = IsLineBreak(c) ? 0 : lineLength + 1;
        if (lineLength > DisplayLineLength)
            return true;
    }
    return false;
}

qsizetype LineBreaks(const QString& text) {
    return text.count(u'\n') + text.count(u'\r') - text.count(QLatin1String("\r\n"));
}

void AppendUtf8WithLineFeeds(QByteArray& utf8, QStringView text) {
    const qsizetype start = utf8.size();
    QStringEncoder encoder(QStringEncoder::Utf8);
    utf8.resize(start + encoder.requiredSpace(text.size()));
    char* const begin = utf8.data() + start;
    const char* const end = encoder.appendToBuffer(begin, text);
    // Both separators are E2 80 A8 and E2 80 A9 in UTF-8, and no other character holds E2 but
    // as its first byte.
    char* out = begin;
    for (const char* in = begin; in != end;) {
        const auto* lead = static_cast<const char*>(std::memchr(in, '\xE2', size_t(end - in)));
        const char* const copied = lead ? lead : end;
        std::memmove(out, in, size_t(copied - in));
        out += copied - in;
        in = copied;
        if (!lead)
            break;
        const bool separator =
            end - in >= 3 && in[1] == '\x80' && (in[2] == '\xA8' || in[2] == '\xA9');
        if (separator) {
            *out++ = '\n';
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    utf8.truncate(out - utf8.constData());
}

QByteArray Utf8WithLineFeeds(QStringView text) {
    QByteArray utf8;
    AppendUtf8WithLineFeeds(utf8, text);
    return utf8;
}

} // namespace memotext
