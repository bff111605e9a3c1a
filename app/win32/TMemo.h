// The edit area: the system's multi-line EDIT control without a border, with word wrap, no
// scroll bars, no length limit of its own and a 2-pixel margin in its own colour; Tab types
// nothing in it, Ctrl+A selects all.
#pragma once

#include "WindowRules.h"

#include <string>
#include <windows.h>

class TMemo {
public:
    HWND Handle = nullptr;

    void Create(HWND parent, shell::TBounds bounds, HFONT font);
    // Moves the control and gives it the font, keeping its margin: when the resolution changes.
    void Place(shell::TBounds bounds, HFONT font);

    // The text as typed, in UTF-8 with "\r\n" between lines. Wrapping on screen adds no break.
    std::string Utf8Text() const;
};
