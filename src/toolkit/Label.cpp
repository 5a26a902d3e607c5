// SPDX-License-Identifier: GPL-3.0-or-later
#include "Label.h"

#include "Accessibility.h"
#include "KeyboardFocus.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace orvik {

// Shows a one-line caption through QLabel and, with auto-size on, resizes the widget to the
// caption's measured size. Caption changes and the auto-size switch both lead to fit(), which does
// nothing until the widget is polished; the Polish event then makes up the measurement. Colours
// are set through the widget's palette, and the focus mark is painted over the text.
Label::Label(QWidget *parent, const QString &caption) : QLabel(parent)
{
    installAccessibility();
    setTextFormat(Qt::PlainText);
    // A label takes its own presses: they never drag or reach what is under it.
    setAttribute(Qt::WA_NoMousePropagation);
    setWordWrap(false);
    setMargin(0);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(caption);
}

void Label::setCaption(const QString &caption)
{
    if (caption == text())
        return;
    setText(caption);
    fit();
}

void Label::setAutoSize(bool on)
{
    autoSize = on;
    fit();
}

bool Label::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::Polish:
        fit();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    return handled;
}

void Label::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (hasKeyboardFocus(this)) {
        QPainter painter(this);
        drawFocusMark(painter, this);
    }
}

void Label::fit()
{
    // An unpolished widget's font may still change, so measuring waits for event() to see Polish.
    if (!autoSize || !testAttribute(Qt::WA_WState_Polished))
        return;
    const QFontMetrics metrics(font());
    // A caption 120 wide and 13 high under a maximum width of 100 becomes 100 by 13.
    resize(QSize(metrics.horizontalAdvance(text()), metrics.height()).boundedTo(maximumSize()));
}

void Label::setBackground(const QColor &color)
{
    if (color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, color);
        setPalette(p);
    }
    setAutoFillBackground(color.isValid());
}

void Label::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

} // namespace orvik
