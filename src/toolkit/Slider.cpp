// SPDX-License-Identifier: GPL-3.0-or-later
#include "Slider.h"

#include "Accessibility.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvik {

Slider::Slider(QWidget *parent) : QWidget(parent)
{
    installAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoMousePropagation);
}

void Slider::setMaximum(int maximum)
{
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
    setPosition(position);
    emit changed();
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
    const int half = thumbs.width() / 2;
    thumbRest = thumbs.copy(0, 0, half, thumbs.height());
    thumbDrag = thumbs.copy(half, 0, half, thumbs.height());
    thumbRest.setDevicePixelRatio(dpr);
    thumbDrag.setDevicePixelRatio(dpr);
    update();
}

QSize Slider::thumbSize() const
{
    if (!thumbRest.isNull())
        return thumbRest.deviceIndependentSize().toSize().boundedTo(size());
    return QSize(std::min(18, width()), std::min(10, height()));
}

int Slider::thumbLeft() const
{
    const int travel = width() - thumbSize().width();
    return maximum_ > 0 ? int(std::lround(double(position_) * travel / maximum_)) : 0;
}

int Slider::valueAt(int x) const
{
    const int travel = width() - thumbSize().width();
    if (travel <= 0 || maximum_ <= 0)
        return 0;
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
        p.drawRect(at.adjusted(0, 0, -1, -1));
    }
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
