// The flat button's painting.
#include "TSpeedButton.h"

#include <QPainter>
#include <qdrawutil.h>

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool sunken = isDown();
    // While the button is held, Qt keeps it "under the mouse" until the release, so a held
    // button with the pointer off it shows the raised frame, as hovering does.
    const bool raised = !sunken && underMouse();
    if (sunken || raised)
        qDrawShadeRect(&painter, rect(), palette(), sunken, 1);
    painter.setPen(palette().color(QPalette::ButtonText));
    const int shift = sunken ? 1 : 0;
    painter.drawText(rect().translated(shift, shift), Qt::AlignCenter | Qt::TextSingleLine, text());
}
