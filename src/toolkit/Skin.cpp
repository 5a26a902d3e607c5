// SPDX-License-Identifier: GPL-3.0-or-later
#include "Skin.h"

#include "SpeedButton.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <utility>

// The resource lives in this static library: nothing would pull it into a program unless
// its initialiser is named. Q_INIT_RESOURCE has to be used outside any namespace.
static void initSkinResource()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(skin);
        return true;
    }();
    Q_UNUSED(done);
}

namespace orvik::skin {

namespace {

QString sourceOf(const QString &name) { return QStringLiteral(":/skin/%1.svg").arg(name); }

// A name the skin does not have gives no picture (and no warning from the SVG reader).
bool exists(const QString &name) { return QFile::exists(sourceOf(name)); }

QSize pixelSize(QSize logical, qreal ratio)
{
    return QSize(std::max(1, qRound(logical.width() * ratio)), std::max(1, qRound(logical.height() * ratio)));
}

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The size a picture of the skin is drawn at; none for a name the skin does not have.
std::optional<QSize> defaultSizeOf(const QString &name)
{
    initSkinResource();
    if (!exists(name))
        return std::nullopt;
    QSvgRenderer renderer(sourceOf(name));
    if (!renderer.isValid())
        return std::nullopt;
    return renderer.defaultSize();
}

} // namespace

QPixmap picture(const QString &name, qreal devicePixelRatio)
{
    const auto size = defaultSizeOf(name);
    return size ? picture(name, *size, devicePixelRatio) : QPixmap();
}

QPixmap picture(const QString &name, QSize size, qreal devicePixelRatio)
{
    initSkinResource();
    if (!exists(name))
        return {};
    QSvgRenderer renderer(sourceOf(name));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage image = blank(pixelSize(size, devicePixelRatio));
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), image.size()));
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(image);
}

QPixmap keyedGlyph(const QString &name, qreal devicePixelRatio)
{
    initSkinResource();
    if (!exists(name))
        return {};
    QSvgRenderer renderer(sourceOf(name));
    if (!renderer.isValid())
        return {};
    const QSize size = pixelSize(renderer.defaultSize(), devicePixelRatio);
    QImage whole = blank(size);
    {
        QPainter painter(&whole);
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    }
    QImage result = whole.convertToFormat(QImage::Format_RGB32);
    const QString glyphId = QStringLiteral("glyph");
    if (renderer.elementExists(glyphId)) {
        // The drawing alone, on nothing, at the same scale as the whole picture.
        const QRectF view = renderer.viewBoxF();
        const QTransform toPixels = QTransform::fromScale(size.width() / view.width(), size.height() / view.height());
        const QRectF bounds = renderer.boundsOnElement(glyphId).translated(-view.topLeft());
        QImage drawing = blank(size);
        {
            QPainter painter(&drawing);
            renderer.render(&painter, glyphId, toPixels.mapRect(bounds));
        }
        drawing = drawing.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = result.pixel(0, size.height() - 1);
        for (int y = 0; y < size.height(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(drawing.constScanLine(y));
            auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                to[x] = qAlpha(from[x]) >= 128 ? (from[x] | 0xff000000u) : key;
        }
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(result);
}

QIcon icon()
{
    initSkinResource();
    QSvgRenderer renderer(sourceOf(QStringLiteral("icon")));
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image = blank(QSize(side, side));
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void setPlaylistGlyphs(SpeedButton *add, SpeedButton *remove, SpeedButton *clear, SpeedButton *load,
                       SpeedButton *save)
{
    const std::pair<SpeedButton *, const char *> glyphs[] = {
        {add, "playlist-add"},   {remove, "playlist-delete"}, {clear, "playlist-clear"},
        {load, "playlist-load"}, {save, "playlist-save"},
    };
    for (const auto &[button, name] : glyphs)
        button->setGlyph(keyedGlyph(QLatin1String(name), button->devicePixelRatioF()), 1, true);
}

} // namespace orvik::skin
