// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

namespace orvik {

// A smooth position bar filled with a horizontal gradient over
// (position - minimum) / (maximum - minimum) of its length. The minimum is 0.
//  - setMaximum() keeps it at the minimum at least and brings a larger position down.
//  - setPosition() clamps into minimum..maximum.
//  - When the maximum exceeds the minimum by less than 1 no bar is drawn.
// Values are 64-bit: a track's length in milliseconds fits without scaling.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent);

    qint64 minimum() const { return 0; }
    qint64 maximum() const { return maximum_; }
    void setMaximum(qint64 maximum);
    qint64 position() const { return position_; }
    void setPosition(qint64 position);

    void setColors(const QColor &from, const QColor &to, const QColor &background);
    // The filled length in pixels, as it is drawn.
    int filledWidth() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showFilled(int before);

    qint64 maximum_ = 100;
    qint64 position_ = 0;
    QColor from{0, 128, 255};
    QColor to{79, 167, 255};
    QColor background{Qt::white};
};

} // namespace orvik
