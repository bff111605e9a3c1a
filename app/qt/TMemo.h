// The edit area: a borderless plain-text box with a 2-pixel blank margin, word wrap and no
// scroll bars, in which Tab types nothing.
//
// Lists of hundreds of thousands of lines are pasted here. Qt's document costs a few
// microseconds and about 200 bytes for each paragraph, and while its edit history is on it keeps
// every text it ever held, so an edit that replaces the whole text (a paste over everything or
// into the empty memo; Delete, Backspace or Cut of everything) takes a path of its own: the new
// text goes in without history, as paragraphs of LinesPerParagraph lines joined by line
// separators (as Shift+Enter joins them), and the text it replaced is kept in UTF-8 for one
// Undo, whose Redo comes back the same way. Other edits go through Qt's own editing and history.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <optional>

class TMemo : public QPlainTextEdit {
public:
    static constexpr int LinesPerParagraph = 64;

    explicit TMemo(QWidget* parent = nullptr);

    // The lines as typed, in UTF-8 with "\n" between them. Wrapping on screen never splits a
    // line, and every character stays as typed (a no-break space is not turned into a space).
    QByteArray Utf8Text() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A triple click selects the line under the pointer, as it does in a paragraph of one line.
    void mousePressEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // The selection as plain text in UTF-8, for Copy, Cut, dragging and the X selection, which
    // takes it on every select all: a copy of the text alone, never of Qt's document.
    QMimeData* createMimeDataFromSelection() const override;

private:
    bool SelectsAll() const;
    bool RemovesAll() const;
    void SelectLineAt(int position);
    void ReplaceAll(const QString& text);
    void RemoveAll(bool toClipboard);
    void Undo();
    void Redo();
    void SetWholeText(const QString& text);

    // The text before the last whole replacement, and the one its Undo took away; any other
    // edit drops both, and Qt's own history applies again.
    std::optional<QByteArray> undoText_;
    std::optional<QByteArray> redoText_;
    // The whole text as last handed out for a selection of everything, until the next edit: the
    // X selection and the Undo of the edit that follows share it.
    mutable QByteArray selectedWholeText_;
    bool replacing_ = false;
    QElapsedTimer sinceDoubleClick_;
};
