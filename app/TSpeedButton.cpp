// The flat button's painting and press tracking.
#include "TSpeedButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

QSize TSpeedButton::sizeHint() const {
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(8, 4);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool sunken = isDown();
    // Held with the pointer off the button shows the raised frame, as hovering does.
    const bool raised = !sunken && (held_ || underMouse());
    if (sunken || raised)
        qDrawShadeRect(&painter, rect(), palette(), sunken, 1);
    painter.setPen(palette().color(QPalette::ButtonText));
    const int shift = sunken ? 1 : 0;
    painter.drawText(rect().translated(shift, shift), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void TSpeedButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    held_ = event->isAccepted() && event->button() == Qt::LeftButton;
    update();
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        held_ = false;
    QAbstractButton::mouseReleaseEvent(event);
    update();
}
