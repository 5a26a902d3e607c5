// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the skin's widget tests paint on and count with: a widget rendered over its parent's
// plain background at a pixel ratio, a parent panel, solid frames for the pictures.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <memory>

namespace orvik::test {

inline const QColor kParent(0, 160, 0);

// A widget painted into an image of the given pixel ratio, its parent's background under it.
inline QImage render(QWidget *widget, qreal ratio = 1)
{
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(kParent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_RGB32);
}

// A parent with a plain background, as the skin's panels are for the controls on them.
inline std::unique_ptr<QWidget> parentPanel()
{
    auto panel = std::make_unique<QWidget>();
    panel->resize(300, 120);
    return panel;
}

// Solid frames side by side, each `frame` device-independent pixels large.
inline QPixmap strip(const QList<QColor> &colours, QSize frame, qreal ratio = 1)
{
    QImage image(QSize(frame.width() * int(colours.size()), frame.height()) * ratio, QImage::Format_ARGB32);
    QPainter p(&image);
    for (int i = 0; i < colours.size(); ++i)
        p.fillRect(QRectF(i * frame.width() * ratio, 0, frame.width() * ratio, frame.height() * ratio), colours[i]);
    p.end();
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

} // namespace orvik::test
