// A flat button that never takes the focus: only its caption at rest, a raised 1-pixel frame
// under the pointer, a sunken frame with the caption moved by one pixel while held down on it.
// It clicks on release of the left button over it; a double click counts as two clicks.
#pragma once

#include <QAbstractButton>

class TSpeedButton : public QAbstractButton {
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
