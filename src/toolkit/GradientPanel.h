// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

namespace orvik {

// A panel painted with a vertical gradient in a fixed number of flat bands, from the
// top colour to the bottom colour. The bands cover the whole panel in
// solid colours (but for a single band of a translucent top colour).
class GradientPanel : public QWidget {
    Q_OBJECT
public:
    explicit GradientPanel(QWidget *parent);

    void setGradient(const QColor &top, const QColor &bottom, int bands);
    // The colour of band i (0 at the top) and the rows it covers.
    QColor bandColor(int band) const;
    QRect bandRect(int band) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor top{102, 179, 255};
    QColor bottom{0, 128, 255};
    int bandCount = 32;
};

} // namespace orvik
