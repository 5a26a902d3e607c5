// SPDX-License-Identifier: GPL-3.0-or-later
#include "GradientPanel.h"

#include <QPaintEvent>
#include <QPainter>

namespace orvik {

GradientPanel::GradientPanel(QWidget *parent) : QWidget(parent)
{
    // Its bands cover every pixel of it in solid colours: the window under it is not
    // painted first when a control on it changes (the seek slider's thumb, every second).
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::setGradient(const QColor &topColor, const QColor &bottomColor, int bands)
{
    top = topColor;
    bottom = bottomColor;
    bandCount = std::max(1, bands);
    // A single band is the top colour as it is given, which may let the window through.
    setAttribute(Qt::WA_OpaquePaintEvent, bandCount > 1 || top.alpha() == 255);
    update();
}

QColor GradientPanel::bandColor(int band) const
{
    if (bandCount == 1)
        return top;
    const auto mix = [&](int a, int b) { return a + (b - a) * band / (bandCount - 1); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

QRect GradientPanel::bandRect(int band) const
{
    const int y0 = height() * band / bandCount;
    const int y1 = height() * (band + 1) / bandCount;
    return QRect(0, y0, width(), y1 - y0);
}

void GradientPanel::paintEvent(QPaintEvent *event)
{
    // Only the bands under what is painted again: while a track plays that is a control or
    // two on the panel, every second.
    const QRect dirty = event->rect();
    QPainter p(this);
    for (int band = 0; band < bandCount; ++band) {
        const QRect rect = bandRect(band);
        if (rect.intersects(dirty))
            p.fillRect(rect, bandColor(band));
    }
}

} // namespace orvik
