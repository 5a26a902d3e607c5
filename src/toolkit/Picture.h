// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace orvik {

// A picture of the skin, drawn at its own size or stretched over the control. A
// disabled picture takes no mouse input: presses fall through to its parent.
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QWidget *parent);

    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return pixmap; }
    void setStretch(bool stretch);

protected:
    void paintEvent(QPaintEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void changeEvent(QEvent *) override;

private:
    QPixmap pixmap;
    bool stretch = false;
};

// A rectangle with a fill and a one-pixel outline.
class Shape : public QWidget {
    Q_OBJECT
public:
    Shape(QWidget *parent, const QColor &fill, const QColor &outline);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor fillColor;
    QColor outlineColor;
};

} // namespace orvik
