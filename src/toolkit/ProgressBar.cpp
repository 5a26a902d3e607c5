// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressBar.h"

#include "Accessibility.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace orvik {

ProgressBar::ProgressBar(QWidget *parent) : QWidget(parent)
{
    installAccessibility();
    setAttribute(Qt::WA_NoMousePropagation);
    // It paints every pixel of itself, so the panel under it is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBar::setMaximum(qint64 maximum)
{
    const int before = filledWidth();
    maximum_ = std::max(minimum(), maximum);
    position_ = std::min(position_, maximum_);
    showFilled(before);
}

void ProgressBar::setPosition(qint64 position)
{
    const int before = filledWidth();
    position_ = std::clamp(position, minimum(), maximum_);
    showFilled(before);
}

// A position bar is set every second while a track plays: it is painted again only where
// its picture changes, the bar (whose gradient spans its length) and the space it left.
void ProgressBar::showFilled(int before)
{
    const int after = filledWidth();
    if (after != before)
        update(QRect(1, 1, std::max(before, after), height() - 2));
}

void ProgressBar::setColors(const QColor &gradientFrom, const QColor &gradientTo, const QColor &back)
{
    from = gradientFrom;
    to = gradientTo;
    background = back;
    update();
}

int ProgressBar::filledWidth() const
{
    const qint64 range = maximum_ - minimum();
    if (range < 1)
        return 0;
    const int inner = std::max(0, width() - 2);
    return int(double(position_ - minimum()) / double(range) * inner);
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    // The outline is filled, so it covers whole pixels at any pixel density.
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    p.fillRect(rect().adjusted(1, 1, -1, -1), background);
    const int filled = filledWidth();
    if (filled <= 0)
        return;
    const QRect bar(1, 1, filled, height() - 2);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(bar, gradient);
}

} // namespace orvik
