// SPDX-License-Identifier: GPL-3.0-or-later
#include "GradientPanel.h"

#include <QPainter>

namespace orvik {

GradientPanel::GradientPanel(QWidget *parent) : QWidget(parent) {}

void GradientPanel::setGradient(const QColor &topColor, const QColor &bottomColor, int bands)
{
    top = topColor;
    bottom = bottomColor;
    bandCount = std::max(1, bands);
    update();
}

QColor GradientPanel::bandColor(int band) const
{
    if (bandCount == 1)
        return top;
    const auto mix = [&](int a, int b) { return a + (b - a) * band / (bandCount - 1); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                  mix(top.blue(), bottom.blue()));
}

QRect GradientPanel::bandRect(int band) const
{
    const int y0 = height() * band / bandCount;
    const int y1 = height() * (band + 1) / bandCount;
    return QRect(0, y0, width(), y1 - y0);
}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int band = 0; band < bandCount; ++band)
        p.fillRect(bandRect(band), bandColor(band));
}

} // namespace orvik
