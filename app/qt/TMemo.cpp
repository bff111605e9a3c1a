// The edit area's look, keys, text, and the short way for edits of the whole text.
#include "TMemo.h"

#include "WindowRules.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <malloc.h>

namespace {

// The line breaks that Qt's cursor reads from inserted text (LF, CR LF and CR alone) become line
// separators, all but every LinesPerParagraph-th, which stays a paragraph break: a document of
// fewer, longer paragraphs holding the same lines.
QString InParagraphsOfLines(const QString& text) {
    QString grouped(text.size(), Qt::Uninitialized);
    QChar* out = grouped.data();
    const QChar* const end = text.constEnd();
    int breaks = 0;
    for (const QChar* in = text.constBegin(); in != end; ++in) {
        if (*in == u'\r' && in + 1 != end && in[1] == u'\n')
            continue;
        if (*in == u'\r' || *in == u'\n')
            *out++ = ++breaks % TMemo::LinesPerParagraph == 0 ? QChar(u'\n')
                                                              : QChar(QChar::LineSeparator);
        else
            *out++ = *in;
    }
    grouped.truncate(out - grouped.constData());
    return grouped;
}

// Paragraph breaks and line separators alike end a line.
QByteArray Utf8WithLineFeeds(QString text) {
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text.toUtf8();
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
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        selectedWholeText_.clear();
        if (!replacing_) {
            undoText_.reset();
            redoText_.reset();
        }
    });
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // Tab moves the focus on; with no other control to take it, it stays here and types nothing.
    const bool isTab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    const bool isBackspace =
        event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    if (isTab && !(event->modifiers() & Qt::ControlModifier))
        event->accept();
    else if (event->matches(QKeySequence::Undo) && undoText_)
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
    reroute("edit-undo", undoText_.has_value(), [this] { Undo(); });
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
    QPlainTextEdit::mousePressEvent(event);
    if (third)
        SelectLineAt(clicked);
}

// Qt's triple click selects the paragraph and the break after it; within a paragraph of lines,
// the line and its line separator.
void TMemo::SelectLineAt(int position) {
    QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const int selectionEnd = cursor.selectionEnd();
    if (cursor.selectionStart() != block.position() ||
        selectionEnd < block.position() + block.length() - 1)
        return;
    const QString text = block.text();
    const int at = position - block.position();
    const int start = at == 0 ? 0 : int(text.lastIndexOf(QChar::LineSeparator, at - 1)) + 1;
    const int end = int(text.indexOf(QChar::LineSeparator, at));
    cursor.setPosition(block.position() + start);
    cursor.setPosition(end < 0 ? selectionEnd : block.position() + end + 1,
                       QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (!isReadOnly() && source->hasText() && SelectsAll())
        ReplaceAll(source->text());
    else
        QPlainTextEdit::insertFromMimeData(source);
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

QByteArray TMemo::Utf8Text() const {
    if (!selectedWholeText_.isNull())
        return selectedWholeText_;
    // Paragraph by paragraph: no copy of the whole text in UTF-16 on the way.
    QByteArray utf8;
    utf8.reserve(document()->characterCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            utf8 += '\n';
        utf8 += Utf8WithLineFeeds(block.text());
    }
    return utf8;
}

void TMemo::ReplaceAll(const QString& text) {
    QByteArray replaced = Utf8Text();
    SetWholeText(text);
    undoText_ = std::move(replaced);
    redoText_.reset();
}

void TMemo::RemoveAll(bool toClipboard) {
    if (toClipboard)
        copy();
    ReplaceAll(QString());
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

// Qt's document takes the text without history and gives back everything the old text held.
void TMemo::SetWholeText(const QString& text) {
    {
        const QScopedValueRollback replacing(replacing_, true);
        document()->setPlainText(InParagraphsOfLines(text));
    }
    moveCursor(QTextCursor::End);
}
