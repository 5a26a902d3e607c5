// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpeedButton.h"

#include "Accessibility.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace orvik {

namespace {
// Paints a button from a strip of glyphs and runs its mouse and group behaviour. The values here
// are indexes into that strip, which setGlyph() cuts up and glyphFor() looks up. Mouse events keep
// pressed_ and hover_ current, and a release inside the button ends in click(), which changes
// down_ through setDown() before it emits clicked(). paintEvent() derives the whole look from
// these flags, so what changes one also asks for a repaint.
enum GlyphState { Up = 0, Disabled = 1, Pressed = 2, Down = 3 };
}

SpeedButton::SpeedButton(QWidget *parent) : QWidget(parent)
{
    installAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoMousePropagation);
}

void SpeedButton::setGlyph(const QPixmap &strip, int count, bool transparentCorner)
{
    // Cleared ahead of the check, so a null strip or a count below 1 leaves the button without a
    // glyph.
    glyphs.clear();
    if (strip.isNull() || count < 1)
        return;
    QPixmap source = strip;
    if (transparentCorner) {
        const QImage image = strip.toImage();
        const QColor key = image.pixelColor(0, image.height() - 1);
        source.setMask(QBitmap::fromImage(image.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    }
    const qreal dpr = source.devicePixelRatio();
    // In device pixels, rounded down: 65 pixels for 4 glyphs gives 16 each, and the last column is
    // dropped.
    const int width = source.width() / count;
    for (int i = 0; i < count; ++i) {
        QPixmap part = source.copy(i * width, 0, width, source.height());
        part.setDevicePixelRatio(dpr);
        glyphs << part;
    }
    update();
}

void SpeedButton::setHint(const QString &hint)
{
    setToolTip(hint);
    setAccessibleName(hint);
}

void SpeedButton::setFlat(bool flat)
{
    flat_ = flat;
    update();
}

void SpeedButton::setMargin(int margin)
{
    margin_ = margin;
    update();
}

void SpeedButton::setDown(bool down)
{
    if (down == down_)
        return;
    down_ = down;
    if (down_)
        releaseOthers();
    update();
}

void SpeedButton::releaseOthers()
{
    // Group 0 means no group, so such buttons never release one another.
    if (groupIndex_ == 0 || !parentWidget())
        return;
    for (auto *other : parentWidget()->findChildren<SpeedButton *>(Qt::FindDirectChildrenOnly)) {
        if (other != this && other->groupIndex_ == groupIndex_ && other->down_) {
            // The flag is set directly; the caller is already the one button of the group that
            // stays down.
            other->down_ = false;
            other->update();
        }
    }
}

void SpeedButton::click()
{
    if (!isEnabled())
        return;
    // A group button that is already down stays down unless all-up is allowed, yet clicked() is
    // still emitted.
    if (groupIndex_ != 0) {
        if (!down_)
            setDown(true);
        else if (allowAllUp_)
            setDown(false);
    }
    // Comes last, so a handler asking isDown() gets the state after the click.
    emit clicked();
}

QPixmap SpeedButton::glyphFor(int state) const
{
    if (glyphs.isEmpty())
        return {};
    // A strip of one glyph serves all four states: Down is 3, not below the size 1, so the first
    // is used.
    return state < glyphs.size() ? glyphs[state] : glyphs.first();
}

void SpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Dragging the pointer off a held button raises it again, and coming back sinks it.
    const bool sunken = down_ || (pressed_ && hover_);
    if (flat_) {
        // A flat button lies on the skin: a one-pixel bevel shows the pointer over it and
        // the button pressed or down, and the skin stays visible through it.
        // The lines are filled rectangles, whole pixels at any pixel density.
        if (sunken || (hover_ && isEnabled())) {
            const QColor light(255, 255, 255, 170);
            const QColor dark(0, 32, 80, 170);
            const int w = width();
            const int h = height();
            // The colours are translucent, so no two lines may share a pixel or that corner would
            // be blended twice. At 20 by 20 the top line covers x 0 to 18, the left one y 1 to 18,
            // the bottom one x 0 to 19 and the right one y 0 to 18.
            p.fillRect(0, 0, w - 1, 1, sunken ? dark : light);
            p.fillRect(0, 1, 1, h - 2, sunken ? dark : light);
            p.fillRect(0, h - 1, w, 1, sunken ? light : dark);
            p.fillRect(w - 1, 0, 1, h - 1, sunken ? light : dark);
        }
    } else {
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, this);
    }
    // The order decides: a disabled button shows its disabled glyph even while it is down.
    int state = Up;
    if (!isEnabled())
        state = Disabled;
    else if (down_)
        state = Down;
    else if (pressed_ && hover_)
        state = Pressed;
    const QPixmap glyph = glyphFor(state);
    if (glyph.isNull())
        return;
    // Whole pixels, so the glyph is never resampled; a glyph larger than the button is
    // centred and cut off at its edges.
    const QSize size = glyph.deviceIndependentSize().toSize();
    // Any negative margin centres the glyph, not just -1.
    QPoint at(margin_ < 0 ? (width() - size.width()) / 2 : margin_, (height() - size.height()) / 2);
    if (sunken)
        at += QPoint(1, 1);
    p.drawPixmap(at, glyph);
}

void SpeedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    hover_ = true;
    update();
}

void SpeedButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void SpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    // While a mouse button is held Qt keeps sending moves from outside the widget, so the position
    // is tested here.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != hover_) {
        hover_ = inside;
        update();
    }
}

void SpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    // Cleared before click(), so a handler of clicked() already finds the press over.
    pressed_ = false;
    update();
    // Letting go outside the button cancels the click.
    if (rect().contains(event->position().toPoint()))
        click();
}

void SpeedButton::enterEvent(QEnterEvent *)
{
    hover_ = true;
    update();
}

void SpeedButton::leaveEvent(QEvent *)
{
    hover_ = false;
    update();
}

void SpeedButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace orvik
