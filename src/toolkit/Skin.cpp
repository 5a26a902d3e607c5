// SPDX-License-Identifier: GPL-3.0-or-later
#include "Skin.h"

#include "SpeedButton.h"

#include <QFile>
#include <QResource>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

// The resources live in this static library: nothing would pull them into a program
// unless their initialisers are named. Q_INIT_RESOURCE has to be used outside any namespace.
static void initSkinResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(skin);
        Q_INIT_RESOURCE(skin_images);
        return true;
    }();
    Q_UNUSED(done);
}

namespace orvik::skin {

namespace {

QString sourceOf(const QString &name) { return QStringLiteral(":/skin/%1.svg").arg(name); }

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

// The picture `stem` as the build prerendered it for a ratio of 1 or 2 (stems: NAME,
// NAME-WxH for a size of its own, NAME.glyph for a glyph's drawing alone, icon-SIDE); a
// null image for any other ratio or a picture not prerendered. The image reads its pixels
// in place from the resource (cmake/png-to-pixels.py gives their layout): nothing decodes.
QImage prerendered(const QString &stem, qreal ratio)
{
    initSkinResources();
    const int whole = qRound(ratio);
    if ((whole != 1 && whole != 2) || !qFuzzyCompare(ratio, qreal(whole)))
        return {};
    const QResource resource(QStringLiteral(":/skin-images/%1@%2x.pixels").arg(stem).arg(whole));
    const auto *bytes = resource.data();
    const qint64 length = resource.size();
    if (!bytes || length < 8 || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    const auto number = [bytes](int at) {
        return quint32(bytes[at]) | quint32(bytes[at + 1]) << 8 | quint32(bytes[at + 2]) << 16 | quint32(bytes[at + 3]) << 24;
    };
    const quint32 width = number(0);
    const quint32 height = number(4);
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || length != 8 + qint64(width) * height * 4)
        return {};
    const uchar *pixels = bytes + 8;
    QImage image(pixels, int(width), int(height), int(width) * 4, QImage::Format_RGBA8888_Premultiplied);
    // The resource compiler does not align a file's data; a QImage wants whole words.
    if (quintptr(pixels) % alignof(quint32) != 0)
        image = image.copy();
    image.setDevicePixelRatio(ratio);
    return image;
}

// The source of `name`, parsed the first time a picture is drawn from it and kept for
// the run; null when the skin has no such picture (and then no warning from the SVG reader).
QSvgRenderer *sourceRenderer(const QString &name)
{
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    initSkinResources();
    auto &renderer = renderers[name];
    if (!renderer && QFile::exists(sourceOf(name))) {
        renderer = std::make_unique<QSvgRenderer>(sourceOf(name));
        renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    }
    return renderer && renderer->isValid() ? renderer.get() : nullptr;
}

// The whole source drawn over `pixels` device pixels.
QImage drawn(QSvgRenderer &renderer, QSize pixels)
{
    QImage image = blank(pixels);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), image.size()));
    return image;
}

QPixmap toPixmap(QImage image, qreal ratio)
{
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(image));
}

} // namespace

QPixmap picture(const QString &name, qreal devicePixelRatio)
{
    if (QImage image = prerendered(name, devicePixelRatio); !image.isNull())
        return toPixmap(std::move(image), devicePixelRatio);
    QSvgRenderer *renderer = sourceRenderer(name);
    if (!renderer)
        return {};
    return toPixmap(drawn(*renderer, pixelSize(renderer->defaultSize(), devicePixelRatio)), devicePixelRatio);
}

QPixmap picture(const QString &name, QSize size, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return {};
    const QString stem = QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height());
    if (QImage image = prerendered(stem, devicePixelRatio); !image.isNull())
        return toPixmap(std::move(image), devicePixelRatio);
    QSvgRenderer *renderer = sourceRenderer(name);
    if (!renderer)
        return {};
    return toPixmap(drawn(*renderer, pixelSize(size, devicePixelRatio)), devicePixelRatio);
}

QPixmap keyedGlyph(const QString &name, qreal devicePixelRatio)
{
    QImage whole = prerendered(name, devicePixelRatio);
    QImage drawing = prerendered(name + QStringLiteral(".glyph"), devicePixelRatio);
    if (whole.isNull() || drawing.isNull()) {
        QSvgRenderer *renderer = sourceRenderer(name);
        if (!renderer)
            return {};
        const QSize size = pixelSize(renderer->defaultSize(), devicePixelRatio);
        whole = drawn(*renderer, size);
        drawing = {};
        const QString glyphId = QStringLiteral("glyph");
        if (renderer->elementExists(glyphId)) {
            // The drawing alone, on nothing, at the same scale as the whole picture.
            const QRectF view = renderer->viewBoxF();
            const QTransform toPixels = QTransform::fromScale(size.width() / view.width(), size.height() / view.height());
            const QRectF bounds = renderer->boundsOnElement(glyphId).translated(-view.topLeft());
            drawing = blank(size);
            QPainter painter(&drawing);
            renderer->render(&painter, glyphId, toPixels.mapRect(bounds));
        }
    }
    QImage result = whole.convertToFormat(QImage::Format_RGB32);
    if (!drawing.isNull()) {
        drawing = drawing.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = result.pixel(0, result.height() - 1);
        for (int y = 0; y < result.height(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(drawing.constScanLine(y));
            auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x)
                to[x] = qAlpha(from[x]) >= 128 ? (from[x] | 0xff000000u) : key;
        }
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(result);
}

QIcon icon()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image = prerendered(QStringLiteral("icon-%1").arg(side), 1);
        if (image.isNull()) {
            QSvgRenderer *renderer = sourceRenderer(QStringLiteral("icon"));
            if (!renderer)
                return icon;
            image = drawn(*renderer, QSize(side, side));
        }
        icon.addPixmap(QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    }
    return icon;
}

void setPlaylistGlyphs(SpeedButton *add, SpeedButton *remove, SpeedButton *clear, SpeedButton *load, SpeedButton *save)
{
    const std::pair<SpeedButton *, const char *> glyphs[] = {
        {add, "playlist-add"},   {remove, "playlist-delete"}, {clear, "playlist-clear"},
        {load, "playlist-load"}, {save, "playlist-save"},
    };
    for (const auto &[button, name] : glyphs)
        button->setGlyph(keyedGlyph(QLatin1String(name), button->devicePixelRatioF()), 1, true);
}

} // namespace orvik::skin
