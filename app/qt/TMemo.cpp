// The edit area's look, keys, text, and the short way for edits of the whole text.
#include "TMemo.h"

#include "WindowRules.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStringEncoder>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <cstring>
#include <malloc.h>

namespace {

// The line breaks that Qt's cursor reads from inserted text (LF, CR LF and CR alone) and those
// the document holds (paragraph and line separators) become line separators, all but every
// LinesPerParagraph-th, which stays a paragraph break: a document of fewer, longer paragraphs
// holding the same lines.
QString InParagraphsOfLines(const QString& text) {
    QString grouped(text.size(), Qt::Uninitialized);
    QChar* out = grouped.data();
    const QChar* const end = text.constEnd();
    int breaks = 0;
    for (const QChar* in = text.constBegin(); in != end; ++in) {
        if (*in == u'\r' && in + 1 != end && in[1] == u'\n')
            continue;
        if (*in == u'\r' || *in == u'\n' || *in == QChar::LineSeparator ||
            *in == QChar::ParagraphSeparator)
            *out++ = ++breaks % TMemo::LinesPerParagraph == 0 ? QChar(u'\n')
                                                              : QChar(QChar::LineSeparator);
        else
            *out++ = *in;
    }
    grouped.truncate(out - grouped.constData());
    return grouped;
}

// As Qt's cursor reads them: LF, CR LF and CR alone.
qsizetype LineBreaks(const QString& text) {
    return text.count(u'\n') + text.count(u'\r') - text.count(QLatin1String("\r\n"));
}

// Appends text in UTF-8 straight into the room at utf8's end, with paragraph breaks and line
// separators alike as line feeds: the text is not copied on the way.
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

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // Whole texts come and go here in blocks of tens of megabytes. Left to itself, glibc raises
    // its mapping threshold once such a block is freed and serves the next ones from its heap,
    // which keeps them after they are freed; a fixed threshold gives each one back at once.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    setFrameShape(QFrame::NoFrame);
    // The margin belongs to the memo, not to the scrolling text, and is painted in its colour.
    setViewportMargins(shell::MemoMargin, shell::MemoMargin, shell::MemoMargin, shell::MemoMargin);
    document()->setDocumentMargin(0);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(document(), &QTextDocument::contentsChange, this,
            [this] { selectedWholeText_.clear(); });
    // Only an edit that Qt's history records can follow an Undo of a rebuild: a rebuild leaves
    // that history empty.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { redoText_.reset(); });
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // Tab moves the focus on; with no other control to take it, it stays here and types nothing.
    const bool isTab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    const bool isBackspace =
        event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    if (isTab && !(event->modifiers() & Qt::ControlModifier))
        event->accept();
    else if (event->matches(QKeySequence::Undo) && UndoesRebuild())
        Undo();
    else if (event->matches(QKeySequence::Redo) && redoText_)
        Redo();
    else if (event->matches(QKeySequence::Cut) && RemovesAll())
        RemoveAll(true);
    else if ((event->matches(QKeySequence::Delete) || isBackspace) && RemovesAll())
        RemoveAll(false);
    else
        QPlainTextEdit::keyPressEvent(event);
}

// Qt's menu, whose Undo, Redo, Cut and Delete take the short way where the keys do.
void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* const menu = createStandardContextMenu(event->pos());
    const auto reroute = [this, menu](const char* name, bool applies, auto action) {
        QAction* const item = menu->findChild<QAction*>(QLatin1String(name));
        if (!applies || !item)
            return;
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, action);
    };
    const bool removesAll = RemovesAll();
    reroute("edit-undo", UndoesRebuild(), [this] { Undo(); });
    reroute("edit-redo", redoText_.has_value(), [this] { Redo(); });
    reroute("edit-cut", removesAll, [this] { RemoveAll(true); });
    reroute("edit-delete", removesAll, [this] { RemoveAll(false); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    sinceDoubleClick_.start();
}

void TMemo::mousePressEvent(QMouseEvent* event) {
    const bool third =
        event->button() == Qt::LeftButton && sinceDoubleClick_.isValid() &&
        sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Qt's selection of the paragraph scrolls to its end, away from the point clicked.
    const int clicked = cursorForPosition(event->position().toPoint()).position();
    const int scrolled = verticalScrollBar()->value();
    tripleClickLine_.reset();
    QPlainTextEdit::mousePressEvent(event);
    // Qt's triple click selects the paragraph and the break after it; within a paragraph of
    // lines, the line and its line separator.
    const QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    if (third && cursor.selectionStart() == block.position() &&
        cursor.selectionEnd() >= block.position() + block.length() - 1) {
        tripleClickLine_ = LineAt(clicked);
        SelectLines(*tripleClickLine_, clicked);
        verticalScrollBar()->setValue(scrolled);
    }
}

// Qt would extend the selection by paragraphs of up to LinesPerParagraph lines.
void TMemo::mouseMoveEvent(QMouseEvent* event) {
    if (tripleClickLine_ && event->buttons() & Qt::LeftButton) {
        SelectLines(*tripleClickLine_, cursorForPosition(event->position().toPoint()).position());
        event->accept();
    } else {
        QPlainTextEdit::mouseMoveEvent(event);
    }
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        tripleClickLine_.reset();
    QPlainTextEdit::mouseReleaseEvent(event);
}

void TMemo::dropEvent(QDropEvent* event) {
    // The memo is the only place in this program a drag starts from.
    const QScopedValueRollback own(droppingOwnText_, event->source() != nullptr);
    QPlainTextEdit::dropEvent(event);
}

TMemo::LineSpan TMemo::LineAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const QString text = block.text();
    const int at = position - block.position();
    const int start = at == 0 ? 0 : int(text.lastIndexOf(QChar::LineSeparator, at - 1)) + 1;
    const int end = int(text.indexOf(QChar::LineSeparator, at));
    const int blockEnd = block.position() + block.length() - (block.next().isValid() ? 0 : 1);
    return {block.position() + start, end < 0 ? blockEnd : block.position() + end + 1};
}

// From the anchor's line to the line at the position, whichever comes first.
void TMemo::SelectLines(LineSpan anchor, int position) {
    const LineSpan line = LineAt(position);
    QTextCursor cursor = textCursor();
    if (line.start < anchor.start) {
        cursor.setPosition(anchor.end);
        cursor.setPosition(line.start, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(anchor.start);
        cursor.setPosition(line.end, QTextCursor::KeepAnchor);
    }
    setTextCursor(cursor);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    const bool mayRebuild = !isReadOnly() && source->hasText() && !droppingOwnText_;
    QString text = mayRebuild ? source->text() : QString();
    if (mayRebuild && (SelectsAll() || LineBreaks(text) > LargePasteLines)) {
        ReplaceSelection(std::move(text));
        ensureCursorVisible();
    } else {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

QMimeData* TMemo::createMimeDataFromSelection() const {
    const QByteArray text = Utf8WithLineFeeds(textCursor().selectedText());
    if (SelectsAll())
        selectedWholeText_ = text;
    auto* const mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), text);
    return mime;
}

bool TMemo::SelectsAll() const {
    const QTextCursor cursor = textCursor();
    return cursor.selectionStart() == 0 &&
           cursor.selectionEnd() == document()->characterCount() - 1;
}

bool TMemo::RemovesAll() const {
    return !isReadOnly() && textCursor().hasSelection() && SelectsAll();
}

bool TMemo::UndoesRebuild() const {
    return undoText_ && !document()->isUndoAvailable();
}

void TMemo::Utf8Parts(const std::function<void(std::string_view)>& take) const {
    if (!selectedWholeText_.isNull()) {
        take({selectedWholeText_.constData(), std::size_t(selectedWholeText_.size())});
        return;
    }
    // Paragraph by paragraph: no copy of the whole text on the way, in UTF-16 or in UTF-8.
    QByteArray utf8;
    for (QTextBlock block = document()->begin(); block.isValid();) {
        utf8.clear();
        AppendUtf8WithLineFeeds(utf8, block.text());
        block = block.next();
        if (block.isValid())
            utf8 += '\n';
        take({utf8.constData(), std::size_t(utf8.size())});
    }
}

QByteArray TMemo::Utf8Text() const {
    if (!selectedWholeText_.isNull())
        return selectedWholeText_;
    QByteArray utf8;
    utf8.reserve(document()->characterCount());
    Utf8Parts([&utf8](std::string_view part) { utf8.append(part.data(), qsizetype(part.size())); });
    return utf8;
}

void TMemo::ReplaceSelection(QString text) {
    QByteArray replaced = Utf8Text();
    qsizetype keptAtEnd = 0;
    if (!SelectsAll()) {
        // The document's own text: paragraph and line separators, no CR or LF.
        const QString raw = document()->toRawText();
        const QTextCursor cursor = textCursor();
        keptAtEnd = raw.size() - cursor.selectionEnd();
        QString whole;
        whole.reserve(cursor.selectionStart() + text.size() + keptAtEnd);
        whole.append(QStringView(raw).first(cursor.selectionStart()))
            .append(text)
            .append(QStringView(raw).last(keptAtEnd));
        // No copy of the pasted text is left beside the whole one.
        text = std::move(whole);
    }
    SetWholeText(text, keptAtEnd);
    undoText_ = std::move(replaced);
    redoText_.reset();
}

void TMemo::RemoveAll(bool toClipboard) {
    if (toClipboard)
        copy();
    ReplaceSelection(QString());
}

void TMemo::Undo() {
    QByteArray undone = Utf8Text();
    SetWholeText(QString::fromUtf8(*undoText_));
    undoText_.reset();
    redoText_ = std::move(undone);
}

void TMemo::Redo() {
    QByteArray redone = Utf8Text();
    SetWholeText(QString::fromUtf8(*redoText_));
    redoText_.reset();
    undoText_ = std::move(redone);
}

// Qt's document takes the text without history and gives back everything the old text held;
// the cursor goes before the last keptAtEnd characters. Qt's document frees its text in many
// blocks under glibc's mapping threshold, and glibc gives the top of its heap back only when that
// much lies free there: trimming gives back the free pages wherever they are.
void TMemo::SetWholeText(const QString& text, qsizetype keptAtEnd) {
    selectedWholeText_.clear();
    {
        const QString grouped = InParagraphsOfLines(text);
        document()->setPlainText(grouped);
        QTextCursor cursor(document());
        cursor.setPosition(int(grouped.size() - keptAtEnd));
        setTextCursor(cursor);
    }
    malloc_trim(0);
}
