// The edit area as a widget: its look, keys and mouse, and the short way for edits of the whole
// text with its Undo and Redo.
#include "TMemo.h"

#include "MemoText.h"
#include "WindowRules.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <initializer_list>
#include <malloc.h>

namespace {

// The block property that marks a paragraph continuing the line before it.
constexpr int ContinuesLineProperty = QTextFormat::UserProperty;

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
    // Keys that act on the character or word before or after the cursor, where a break that is
    // only shown stands in between.
    QTextCursor cursor = textCursor();
    const auto matches = [event](std::initializer_list<QKeySequence::StandardKey> keys) {
        return std::any_of(keys.begin(), keys.end(),
                           [event](QKeySequence::StandardKey key) { return event->matches(key); });
    };
    const bool selectsBack =
        matches({QKeySequence::SelectPreviousChar, QKeySequence::SelectPreviousWord});
    const bool selectsOn = matches({QKeySequence::SelectNextChar, QKeySequence::SelectNextWord});
    const bool selects = selectsBack || selectsOn;
    const bool back = selects ? selectsBack
                              : !cursor.hasSelection() &&
                                    (isBackspace || matches({QKeySequence::MoveToPreviousChar,
                                                             QKeySequence::MoveToPreviousWord,
                                                             QKeySequence::DeleteStartOfWord}));
    const bool on =
        selects ? selectsOn
                : !cursor.hasSelection() &&
                      matches({QKeySequence::Delete, QKeySequence::MoveToNextChar,
                               QKeySequence::MoveToNextWord, QKeySequence::DeleteEndOfWord});
    // Ctrl+Y redoes as on Windows, where most desktops on Linux bind only Ctrl+Shift+Z.
    const bool isRedo = event->matches(QKeySequence::Redo) ||
                        (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier);
    if (isTab && !(event->modifiers() & Qt::ControlModifier))
        event->accept();
    else if (event->matches(QKeySequence::Undo) && UndoesRebuild())
        Undo();
    else if (isRedo && redoText_)
        Redo();
    else if (isRedo && !isReadOnly())
        redo();
    else if (event->matches(QKeySequence::Cut) && RemovesAll())
        RemoveAll(true);
    else if ((event->matches(QKeySequence::Delete) || isBackspace) && RemovesAll())
        RemoveAll(false);
    else if ((event->matches(QKeySequence::InsertParagraphSeparator) ||
              event->matches(QKeySequence::InsertLineSeparator)) &&
             !isReadOnly())
        BreakLine(event->matches(QKeySequence::InsertParagraphSeparator));
    else {
        // A break that is only shown holds no character: the key acts on the one beyond it, and
        // beyond the next such break where an edit has left no character between the two.
        const auto mode = selects ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        bool stepped = false;
        while (back && cursor.atBlockStart() && ContinuesLine(cursor.block()))
            stepped = cursor.movePosition(QTextCursor::PreviousCharacter, mode);
        while (on && cursor.atBlockEnd() && ContinuesLine(cursor.block().next()))
            stepped = cursor.movePosition(QTextCursor::NextCharacter, mode);
        if (stepped)
            setTextCursor(cursor);
        // A paste marks its own paragraphs, or rebuilds the text; Qt's Undo and Redo bring back
        // the marks as they were.
        if (matches({QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo}))
            QPlainTextEdit::keyPressEvent(event);
        else
            EditThroughQt([this, event] { QPlainTextEdit::keyPressEvent(event); });
    }
}

// Where the cursor stands at a break that is only shown (before it or after it, or between two
// such breaks with nothing left between them), the line break takes the shown breaks' place: the
// line breaks there once, in the text and on screen, as it would anywhere else. Qt would add its
// break beside them and show an empty row that is no line.
void TMemo::BreakLine(bool newParagraph) {
    QTextCursor cursor = textCursor();
    const EditStart start = EditStartHere();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    StartLines(start, start.position);
    while (cursor.atBlockStart() && ContinuesLine(cursor.block()))
        cursor.movePosition(QTextCursor::PreviousCharacter);
    const int from = cursor.position();
    while (cursor.atBlockEnd() && ContinuesLine(cursor.block().next()))
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    if (newParagraph)
        cursor.insertBlock();
    else
        cursor.insertText(QString(QChar::LineSeparator));
    cursor.endEditBlock();
    setTextCursor(cursor);
    StartLines({from, false, false}, cursor.position());
    ensureCursorVisible();
}

// An input method's text may hold line breaks, whose new paragraphs Qt marks as it does Enter's.
void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    EditThroughQt([this, event] { QPlainTextEdit::inputMethodEvent(event); });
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
    // Qt's own Cut and Delete of a part of the text.
    const bool removesPart = !isReadOnly() && textCursor().hasSelection() && !removesAll;
    reroute("edit-cut", removesPart, [this] { EditThroughQt([this] { cut(); }); });
    reroute("edit-delete", removesPart,
            [this] { EditThroughQt([this] { textCursor().removeSelectedText(); }); });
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
    if (droppingOwnText_)
        droppedFrom_ = EditStartHere();
    QPlainTextEdit::dropEvent(event);
    droppedFrom_.reset();
}

// A line shown in several paragraphs begins in the first of them and ends in the last.
TMemo::LineSpan TMemo::LineAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const int at = position - block.position();
    QTextBlock first = block;
    int start = at == 0 ? -1 : int(block.text().lastIndexOf(QChar::LineSeparator, at - 1));
    while (start < 0 && ContinuesLine(first)) {
        first = first.previous();
        start = int(first.text().lastIndexOf(QChar::LineSeparator));
    }
    QTextBlock last = block;
    int end = int(block.text().indexOf(QChar::LineSeparator, at));
    while (end < 0 && ContinuesLine(last.next())) {
        last = last.next();
        end = int(last.text().indexOf(QChar::LineSeparator));
    }
    const int lastEnd = last.position() + last.length() - (last.next().isValid() ? 0 : 1);
    return {first.position() + start + 1, end < 0 ? lastEnd : last.position() + end + 1};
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
    if (mayRebuild && (SelectsAll() || memotext::LineBreaks(text) > LargePasteLines ||
                       memotext::HoldsLongLine(text))) {
        ReplaceSelection(std::move(text));
        ensureCursorVisible();
    } else {
        // Qt has taken a text dragged within the memo from its place, and drops it here.
        if (droppedFrom_) {
            const EditStart taken = *droppedFrom_;
            droppedFrom_.reset();
            StartLines(taken, taken.position);
        }
        EditThroughQt([this, source] { QPlainTextEdit::insertFromMimeData(source); });
    }
}

QMimeData* TMemo::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const QByteArray text =
        memotext::Utf8WithLineFeeds(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
    if (SelectsAll())
        selectedWholeText_ = text;
    auto* const mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), text);
    return mime;
}

bool TMemo::ContinuesLine(const QTextBlock& block) {
    return block.isValid() && block.blockFormat().boolProperty(ContinuesLineProperty);
}

QString TMemo::TextBetween(int from, int to) const {
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    const QString selected = cursor.selectedText();
    QString text;
    text.reserve(selected.size());
    qsizetype taken = 0;
    for (QTextBlock block = document()->findBlock(from).next();
         block.isValid() && block.position() <= to; block = block.next()) {
        if (ContinuesLine(block)) {
            const qsizetype soft = block.position() - 1 - from;
            text.append(QStringView(selected).sliced(taken, soft - taken));
            taken = soft + 1;
        }
    }
    text.append(QStringView(selected).sliced(taken));
    return text;
}

TMemo::EditStart TMemo::EditStartHere() const {
    const int from = textCursor().selectionStart();
    const QTextBlock block = document()->findBlock(from);
    return {from, block.position() == from, ContinuesLine(block)};
}

// Qt gives a new paragraph the format of the one it splits, the mark of a continued line
// included; the marks go in the same step of the edit history.
void TMemo::StartLines(EditStart from, int to) {
    QTextCursor cursor(document());
    bool joined = false;
    const QTextBlock first = document()->findBlock(from.position);
    for (QTextBlock block = first; block.isValid() && block.position() <= to;
         block = block.next()) {
        const bool continues =
            block == first &&
            (from.startsParagraph && block.position() == from.position ? from.continues
                                                                       : ContinuesLine(block));
        if (ContinuesLine(block) == continues)
            continue;
        if (!joined) {
            cursor.joinPreviousEditBlock();
            joined = true;
        }
        QTextBlockFormat format = block.blockFormat();
        if (continues)
            format.setProperty(ContinuesLineProperty, true);
        else
            format.clearProperty(ContinuesLineProperty);
        QTextCursor(block).setBlockFormat(format);
    }
    if (joined)
        cursor.endEditBlock();
}

template <typename Edit> void TMemo::EditThroughQt(Edit edit) {
    const EditStart from = EditStartHere();
    const int revision = document()->revision();
    edit();
    if (document()->revision() != revision)
        StartLines(from, textCursor().position());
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
    // A line shown in several paragraphs is handed over whole.
    QByteArray utf8;
    for (QTextBlock block = document()->begin(); block.isValid();) {
        memotext::AppendUtf8WithLineFeeds(utf8, block.text());
        block = block.next();
        if (block.isValid() && ContinuesLine(block))
            continue;
        if (block.isValid())
            utf8 += '\n';
        take({utf8.constData(), std::size_t(utf8.size())});
        utf8.clear();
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
        const QTextCursor cursor = textCursor();
        const QString before = TextBetween(0, cursor.selectionStart());
        const QString after = TextBetween(cursor.selectionEnd(), document()->characterCount() - 1);
        keptAtEnd = after.size();
        QString whole;
        whole.reserve(before.size() + text.size() + keptAtEnd);
        whole.append(before).append(text).append(after);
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
        const memotext::Paragraphs paragraphs =
            memotext::InParagraphsOfLines(text, text.size() - keptAtEnd);
        document()->setPlainText(paragraphs.text);
        // Marked outside the history, which the rebuild has emptied.
        document()->setUndoRedoEnabled(false);
        // A cursor made on a paragraph does not lay it out, as moving one there would.
        for (const int continuation : paragraphs.continuations) {
            const QTextBlock block = document()->findBlockByNumber(continuation);
            QTextBlockFormat format = block.blockFormat();
            format.setProperty(ContinuesLineProperty, true);
            QTextCursor(block).setBlockFormat(format);
        }
        document()->setUndoRedoEnabled(true);
        QTextCursor cursor(document());
        cursor.setPosition(int(paragraphs.mark));
        setTextCursor(cursor);
    }
    malloc_trim(0);
}
