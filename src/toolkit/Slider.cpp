// SPDX-License-Identifier: GPL-3.0-or-later
#include "Slider.h"

#include "Accessibility.h"
#include "KeyboardFocus.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvik {

// Maps a position in 0..maximum_ to the thumb's left pixel and a pointer's x back to a position,
// and paints ruler and thumb from that. Keys go through moveTo() and drags through
// mouseMoveEvent(); both set the value with setPosition(), which clamps it, and then emit
// changed(). thumbLeft() and valueAt() share one travel, the width left over beside the thumb, so
// a change to one needs the same change in the other.
Slider::Slider(QWidget *parent) : QWidget(parent)
{
    installAccessibility();
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_NoMousePropagation);
}

void Slider::setMaximum(int maximum)
{
    // Taken before the fields change, since thumbLeft() is computed from them. A new maximum alone
    // can move the thumb: with a travel of 100, position 50 stands at pixel 50 of a maximum of
    // 100, but at 25 of 200.
    const int before = thumbLeft();
    maximum_ = std::max(0, maximum);
    position_ = std::min(position_, maximum_);
    showThumbMoved(before);
}

void Slider::setPosition(int position)
{
    const int before = thumbLeft();
    position_ = std::clamp(position, 0, maximum_);
    showThumbMoved(before);
}

// The seek slider is set every second while a track plays: painted again only when its
// thumb moves by a pixel, and only where the thumb was and is.
void Slider::showThumbMoved(int before)
{
    const int after = thumbLeft();
    if (after == before)
        return;
    const QSize thumb = thumbSize();
    const int top = (height() - thumb.height()) / 2;
    update(QRect(QPoint(before, top), thumb) | QRect(QPoint(after, top), thumb));
}

void Slider::moveTo(int position)
{
    // Counted in whole steps: with a single step of 1000, going from 1000 to 1999 announces
    // nothing, while 1999 to 2000 does.
    const int before = position_ / singleStep_;
    setPosition(position);
    // Only the user's moves are told: the seek slider's tick each second would make a
    // screen reader speak every second.
    if (position_ / singleStep_ != before) {
        QAccessibleValueChangeEvent event(this, position_ / singleStep_);
        QAccessible::updateAccessibility(&event);
    }
    emit changed();
}

void Slider::setSteps(int single, int page)
{
    // At least 1, because moveTo() divides by it; the page step is never smaller than the single
    // step.
    singleStep_ = std::max(1, single);
    pageStep_ = std::max(singleStep_, page);
}

void Slider::keyPressEvent(QKeyEvent *event)
{
    // Keypad keys carry their own modifier and still count. With Ctrl, Shift or Alt held the key
    // goes to QWidget, which leaves it to the parent.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        // May fall below 0; setPosition() clamps it, and changed() is emitted even at the end of
        // the range.
        moveTo(position_ - singleStep_);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveTo(position_ + singleStep_);
        break;
    case Qt::Key_PageDown:
        moveTo(position_ - pageStep_);
        break;
    case Qt::Key_PageUp:
        moveTo(position_ + pageStep_);
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(maximum_);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void Slider::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void Slider::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void Slider::setHint(const QString &hint)
{
    setToolTip(hint);
    setAccessibleName(hint);
}

void Slider::setPictures(const QPixmap &rulerPicture, const QPixmap &thumbs)
{
    ruler = rulerPicture;
    const qreal dpr = thumbs.devicePixelRatio();
    // In device pixels: a strip 72 wide at ratio 2 gives halves of 36, each 18 wide in the layout
    // once the ratio is set on it.
    const int half = thumbs.width() / 2;
    thumbRest = thumbs.copy(0, 0, half, thumbs.height());
    thumbDrag = thumbs.copy(half, 0, half, thumbs.height());
    thumbRest.setDevicePixelRatio(dpr);
    thumbDrag.setDevicePixelRatio(dpr);
    update();
}

QSize Slider::thumbSize() const
{
    // Bounded by the control, so the travel never becomes negative.
    if (!thumbRest.isNull())
        return thumbRest.deviceIndependentSize().toSize().boundedTo(size());
    return QSize(std::min(18, width()), std::min(10, height()));
}

int Slider::thumbLeft() const
{
    const int travel = width() - thumbSize().width();
    // Computed in double, as position times travel could overflow an int.
    return maximum_ > 0 ? int(std::lround(double(position_) * travel / maximum_)) : 0;
}

int Slider::valueAt(int x) const
{
    const int travel = width() - thumbSize().width();
    if (travel <= 0 || maximum_ <= 0)
        return 0;
    // Half the thumb is taken off so that its centre follows the pointer. At width 118 with a
    // thumb of 18 the travel is 100: for a maximum of 10, x = 59 gives 0.5 and so 5, while x = 0
    // gives -0.09, clamped to 0.
    const double fraction = double(x - thumbSize().width() / 2) / travel;
    return std::clamp(int(std::lround(fraction * maximum_)), 0, maximum_);
}

void Slider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!ruler.isNull()) {
        p.drawPixmap(rect(), ruler);
    } else {
        p.fillRect(rect().adjusted(0, height() / 2 - 2, 0, -(height() / 2 - 2)), QColor(0, 64, 160));
    }
    const QSize thumb = thumbSize();
    const QRect at(QPoint(thumbLeft(), (height() - thumb.height()) / 2), thumb);
    const QPixmap &picture = dragging ? thumbDrag : thumbRest;
    if (!picture.isNull()) {
        p.drawPixmap(at, picture);
    } else {
        p.fillRect(at, dragging ? QColor(255, 230, 90) : QColor(255, 210, 0));
        p.setPen(Qt::black);
        // The pen draws one pixel beyond the rectangle's right and bottom, so it is shrunk to stay
        // within the thumb.
        p.drawRect(at.adjusted(0, 0, -1, -1));
    }
    drawFocusMark(p, this);
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        update();
        emit pressed();
    }
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // Through setPosition(), not moveTo(), so a drag sends no accessibility event.
    setPosition(valueAt(event->position().toPoint().x()));
    emit changed();
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && dragging) {
        dragging = false;
        update();
    }
}

} // namespace orvik
