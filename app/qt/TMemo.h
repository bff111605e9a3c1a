// The edit area: a borderless plain-text box with a 2-pixel blank margin, word wrap and no
// scroll bars, in which Tab types nothing.
#pragma once

#include <QPlainTextEdit>
#include <string>

class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The lines as typed, in UTF-8 with "\n" between them. Wrapping on screen never splits a
    // line, and every character stays as typed (a no-break space is not turned into a space).
    std::string Utf8Text() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
