// The main window's rules that need no toolkit: its layout, the scaling by text height, the
// placement on the desktop, and the error message's form and width. The Qt window and the Win32
// window both follow them.
#pragma once

#include "rangefile/RangeLine.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

struct TSize {
    int Width = 0;
    int Height = 0;

    friend bool operator==(const TSize&, const TSize&) = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;

    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// The layout as drawn, in pixels for a font whose text height (the height of "0") is 13.
inline constexpr int DesignTextHeight = 13;
inline constexpr TSize FormClientSize{218, 348};
inline constexpr TBounds Memo1Bounds{0, 0, 217, 329};
inline constexpr TBounds SpeedButton1Bounds{0, 330, 217, 17};
// The blank margin inside the memo's bounds, painted in its own colour; it is not scaled.
inline constexpr int MemoMargin = 2;
// "Оооп" in UTF-8.
inline constexpr char SpeedButton1Caption[] = "\xD0\x9E\xD0\xBE\xD0\xBE\xD0\xBF";

// What assistive technology reads out for the two components; the button's name is its caption.
inline constexpr char Memo1AccessibleName[] = "Ranges";
inline constexpr char Memo1AccessibleDescription[] =
    "IPv4 ranges, one per line, such as 192.168.0.1-192.168.0.254";
inline constexpr char SpeedButton1AccessibleDescription[] =
    "Writes iprange.ipr in the working folder";

// Other fonts scale the layout by the ratio of the text heights, rounded to the nearest pixel.
int ScaleToTextHeight(int designPixels, int textHeight);
TSize ScaleToTextHeight(TSize design, int textHeight);
TBounds ScaleToTextHeight(TBounds design, int textHeight);

// Top-left of a window of outer size `window` centred on a desktop of size `desktop`: each
// half truncated toward zero and never below 0; the desktop's own origin is not added.
TPoint DesktopCentre(TSize desktop, TSize window);

// A message whose last character sorts after "." (as an unsigned byte, so any non-ASCII
// character in UTF-8 does) gets a full stop; one that ends in "." or below is left as it is.
std::string WithFullStop(std::string message);

// An error's message as the window's error box shows it, full stop included: the text that a
// conversion error quotes is shown as rangefile::WindowShownText shows it, so no typed character
// can hide in the message, turn it around or stretch the box past the screen.
std::string WindowMessage(const rangefile::Exception& error);

// The widest an unbroken run of an error box's text may be on a work area workAreaWidth pixels
// wide: three quarters of it, which leaves the box's icon, margins and frame room on any screen.
int MessageRunWidth(int workAreaWidth);

// A message whose every run (the text between spaces and line breaks) is at most `widest` pixels
// wide, as `measure` gives the width of a text in UTF-8 in the box's font: a wider run is broken
// with line breaks after the last whole character that fits (one character at least, a combining
// mark with the character it marks), and so on for the rest of it. Spaces and runs that fit are
// left as they are, for the box to wrap its lines at the spaces as it does; a message whose runs
// all fit comes back as it is. The box then needs no more room than its screen has, whatever
// the text that the message quotes.
std::string BreakWideRuns(std::string_view message, int widest,
                          const std::function<int(std::string_view)>& measure);

// The program's one catching place: an exception that leaves the action is caught here and
// its message, with the full stop, goes to `show`; nothing is rethrown, so a toolkit's event
// loop or a window procedure never sees an exception.
template <class Action, class Show> void RunShowingExceptions(Action&& action, Show&& show) {
    try {
        action();
    } catch (const rangefile::Exception& error) {
        show(WindowMessage(error));
    } catch (const std::exception& error) {
        show(WithFullStop(error.what()));
    }
}

} // namespace shell
