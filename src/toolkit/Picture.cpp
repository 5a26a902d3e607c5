// SPDX-License-Identifier: GPL-3.0-or-later
#include "Picture.h"

#include "Accessibility.h"

#include "KeyboardFocus.h"
#include "MouseEvents.h"

#include <QEvent>
#include <QPainter>

namespace orvik {

Picture::Picture(QWidget *parent) : QWidget(parent)
{
    installAccessibility();
    // An enabled picture takes its presses; a disabled one lets them through.
    setAttribute(Qt::WA_NoMousePropagation);
}

void Picture::setPicture(const QPixmap &picture)
{
    pixmap = picture;
    update();
}

void Picture::setStretch(bool on)
{
    stretch = on;
    update();
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (stretch)
        p.drawPixmap(rect(), pixmap);
    else if (!pixmap.isNull())
        p.drawPixmap(QPointF(0, 0), pixmap);
    drawFocusMark(p, this);
}

void Picture::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void Picture::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void Picture::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        passMouseToParent(this, !isEnabled());
    QWidget::changeEvent(event);
}

Shape::Shape(QWidget *parent, const QColor &fill, const QColor &outline) : QWidget(parent), fillColor(fill), outlineColor(outline)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void Shape::paintEvent(QPaintEvent *)
{
    // The outline is filled, not stroked: a one-pixel pen on a high-density screen falls
    // between device pixels, half a pixel inside, where the box's neighbours cover it.
    QPainter p(this);
    p.fillRect(rect(), outlineColor);
    p.fillRect(rect().adjusted(1, 1, -1, -1), fillColor);
}

} // namespace orvik
