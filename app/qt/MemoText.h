// The memo's text conversions, with no widget and no events: a text laid out in the paragraphs
// that the memo's document holds after a rebuild, what a pasted text holds, and the document's
// text in UTF-8 with line feeds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace memotext {

// A rebuilt document joins this many lines in a paragraph, and shows a line longer than
// DisplayLineLength in paragraphs of that length (TMemo.h says why).
inline constexpr int LinesPerParagraph = 64;
inline constexpr int DisplayLineLength = 1024;

// A text as the document holds it after a rebuild, the paragraphs that continue a line by
// number, and where a position of the source text lies in it.
struct Paragraphs {
    QString text;
    QList<int> continuations;
    qsizetype mark = 0;
};

// The line breaks that Qt's cursor reads from inserted text (LF, CR LF and CR alone) and those
// the document holds (paragraph and line separators) become line separators, all but every
// LinesPerParagraph-th, which stays a paragraph break: a document of fewer, longer paragraphs
// holding the same lines. A line longer than DisplayLineLength is cut into paragraphs of that
// length, never inside a surrogate pair nor before a combining mark.
Paragraphs InParagraphsOfLines(const QString& text, qsizetype mark);

// Whether a text holds a line longer than the memo shows in one paragraph.
bool HoldsLongLine(const QString& text);

// The line breaks of a text as Qt's cursor reads them: LF, CR LF and CR alone.
qsizetype LineBreaks(const QString& text);

// Appends text in UTF-8 straight into the room at utf8's end, with paragraph breaks and line
// separators alike as line feeds: the text is not copied on the way.
void AppendUtf8WithLineFeeds(QByteArray& utf8, QStringView text);
QByteArray Utf8WithLineFeeds(QStringView text);

} // namespace memotext
