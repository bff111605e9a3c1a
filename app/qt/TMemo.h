// The edit area: a borderless plain-text box with a 2-pixel blank margin, word wrap and no
// scroll bars, in which Tab types nothing.
//
// Lists of hundreds of thousands of lines are pasted here. Qt's document costs a few
// microseconds and about 200 bytes for each paragraph, and while its edit history is on it keeps
// every text it ever held, so an edit that replaces the whole text (a paste over everything or
// into the empty memo; Delete, Backspace or Cut of everything) and a paste of more than
// LargePasteLines lines anywhere take a path of their own: the document is rebuilt without
// history, as paragraphs of LinesPerParagraph lines joined by line separators (as Shift+Enter
// joins them), and the text it held before is kept in UTF-8 for one Undo, whose Redo comes back
// the same way. Other edits go through Qt's own editing and history, which starts again after
// each rebuild: Undo takes back those edits first, then the rebuild.
//
// Qt lays out a paragraph whole, and again for each blink of the cursor, so a line of megabytes
// would keep the window busy. A rebuild therefore cuts a line longer than DisplayLineLength into
// paragraphs of that length, each after the first marked as continuing the line: the break
// between them is only shown, never part of the text. Edits keep the mark where Qt's own editing
// would copy it to a new paragraph (Enter, a paste with line breaks), a paste holding such a
// line takes the rebuild, Enter and Shift+Enter at a break that is only shown put the line's break
// in its place, and the keys that act on the character or word before or after the cursor step
// over every break that is only shown.
#pragma once

#include "MemoText.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <functional>
#include <optional>
#include <string_view>

class TMemo : public QPlainTextEdit {
public:
    // The rebuilt document's layout, as its conversions (MemoText.h) make it.
    static constexpr int LinesPerParagraph = memotext::LinesPerParagraph;
    static constexpr int LargePasteLines = 4096;
    static constexpr int DisplayLineLength = memotext::DisplayLineLength;

    explicit TMemo(QWidget* parent = nullptr);

    // The lines as typed, in UTF-8 with "\n" between them. Wrapping on screen never splits a
    // line, and every character stays as typed (a no-break space is not turned into a space).
    QByteArray Utf8Text() const;
    // The same text handed to `take` a part at a time, each part whole lines with their line
    // breaks (the last may end without one; a line shown in several paragraphs is one part),
    // valid during the call: the press converts a long list this way without a copy of the whole
    // text.
    void Utf8Parts(const std::function<void(std::string_view)>& take) const;

    // Whether a paragraph continues the line of the one before it: the break between them is
    // only shown.
    static bool ContinuesLine(const QTextBlock& block);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A triple click selects the line under the pointer, as it does in a paragraph of one line.
    void mousePressEvent(QMouseEvent* event) override;
    // Dragging on from a triple click extends the selection line by line.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // The selection as plain text in UTF-8, for Copy, Cut, dragging and the X selection, which
    // takes it on every select all: a copy of the text alone, never of Qt's document.
    QMimeData* createMimeDataFromSelection() const override;

private:
    struct LineSpan {
        int start;
        int end;
    };

    // The text between two positions, with U+2029 for each line break that ends a paragraph and
    // nothing for the breaks that are only shown.
    QString TextBetween(int from, int to) const;
    // Enter (a new paragraph) or Shift+Enter (a line separator) at the cursor.
    void BreakLine(bool newParagraph);
    // Where an edit through Qt's own editing begins (the cursor, or the start of the
    // selection), and whether a paragraph starts there and continues a line.
    struct EditStart {
        int position;
        bool startsParagraph;
        bool continues;
    };
    EditStart EditStartHere() const;
    // After an edit through Qt's own editing: a paragraph that started where the edit began still
    // does and continues a line as it did (Qt gives the paragraph that joins the two ends of a
    // removed selection the format of the one where the selection ended), and the paragraphs
    // that the edit started up to `to` each begin a line.
    void StartLines(EditStart from, int to);
    template <typename Edit> void EditThroughQt(Edit edit);

    bool SelectsAll() const;
    bool RemovesAll() const;
    bool UndoesRebuild() const;
    // The line around a position, with the break after it if there is one.
    LineSpan LineAt(int position) const;
    void SelectLines(LineSpan anchor, int position);
    void ReplaceSelection(QString text);
    void RemoveAll(bool toClipboard);
    void Undo();
    void Redo();
    void SetWholeText(const QString& text, qsizetype keptAtEnd = 0);

    // The text before the last rebuild, until Undo takes it or the next rebuild replaces it; the
    // text that Undo took away, until Redo or the next edit.
    std::optional<QByteArray> undoText_;
    std::optional<QByteArray> redoText_;
    // The whole text as last handed out for a selection of everything, until the next edit: the
    // X selection and the Undo of the edit that follows share it.
    mutable QByteArray selectedWholeText_;
    QElapsedTimer sinceDoubleClick_;
    // The line a triple click selected, while the button that clicked it is held.
    std::optional<LineSpan> tripleClickLine_;
    // A text dragged within the memo is taken from its place in the same edit as it is dropped;
    // where it was taken from, until the paragraph there has its mark back.
    bool droppingOwnText_ = false;
    std::optional<EditStart> droppedFrom_;
};
