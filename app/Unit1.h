// The main window: an edit area for the range list and one button that writes the range file.
#pragma once

#include "TMemo.h"
#include "TSpeedButton.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

// The layout is drawn for a font whose text height (the height of "0") is 13 pixels; other
// fonts scale it by the ratio of the text heights, rounded to the nearest pixel.
inline constexpr int DesignTextHeight = 13;
int ScaleToTextHeight(int designPixels, int textHeight);

// Top-left of a window of outer size `window` centred on a desktop of size `desktop`: each
// half truncated toward zero and never below 0; the desktop's own origin is not added.
QPoint DesktopCentre(QSize desktop, QSize window);

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);

    TMemo* Memo1;
    TSpeedButton* SpeedButton1;

    void SpeedButton1Click(QObject* Sender);
};
