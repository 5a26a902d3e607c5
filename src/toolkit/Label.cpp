// SPDX-License-Identifier: GPL-3.0-or-later
#include "Label.h"

#include "Accessibility.h"
#include "KeyboardFocus.h"
#include "LineGlyphs.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace orvik {

namespace {

// Whether one line of `font` shows the characters `from` as QLabel's layout would: nothing
// that breaks, reflows or reorders the line (line breaks and tabs, right-to-left text,
// direction marks), and no character that a fallback font would draw, as its ascent may
// lower the baseline.
bool isPlainLine(const QFont &font, QStringView from)
{
    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < from.size(); ++i) {
        char32_t c = from[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < from.size() && from[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(from[i], from[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirCS:
        case QChar::DirON:
        case QChar::DirWS:
        case QChar::DirNSM:
            break;
        default:
            return false;
        }
        // A character of the font itself: the font engine's cmap, no fallback search.
        if (!metrics.inFontUcs4(c))
            return false;
    }
    return true;
}

bool isPrintableAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Whether a glyph run of the font's glyphs draws what drawText would: no line or spacing
// that drawText adds to the shaped glyphs, no case it changes.
bool drawsBareGlyphs(const QFont &font)
{
    return !font.underline() && !font.overline() && !font.strikeOut() && font.letterSpacing() == 0
           && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase;
}

} // namespace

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
    setCaption(caption);
}

Label::~Label() = default;

void Label::setCaption(const QString &caption)
{
    if (caption == shown)
        return;
    setText(caption);
    fit();
}

void Label::setText(const QString &caption)
{
    if (caption == shown)
        return;
    shown = caption;
    captionsChange = captionsChange || painted;
    // A caption that QLabel takes, or one it gives back, QLabel repaints and announces.
    if (checkLine() || !ownLine)
        return;
    update();
    // What QLabel says when its text changes: the name of a label without a name of its own.
    if (QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

bool Label::paintsItself() const
{
    return plainLine && isEnabled() && textFormat() == Qt::PlainText && !wordWrap()
           && alignment() == (Qt::AlignLeft | Qt::AlignTop) && layoutDirection() == Qt::LeftToRight
           && margin() == 0 && indent() == 0 && frameShape() == QFrame::NoFrame
           && contentsMargins().isNull();
}

bool Label::checkLine()
{
    asciiCaption = isPrintableAscii(shown);
    // Unpolished, the label is not painted yet, and its font is looked up at the polish.
    if (!testAttribute(Qt::WA_WState_Polished))
        return false;
    // The elapsed time and most titles are ASCII: the font is asked about it once.
    if (shown.isEmpty()) {
        plainLine = true;
    } else if (asciiCaption) {
        if (fontHasAscii < 0) {
            QString ascii;
            for (char16_t c = 0x20; c <= 0x7e; ++c)
                ascii += QChar(c);
            fontHasAscii = isPlainLine(font(), ascii);
        }
        plainLine = fontHasAscii;
    } else {
        plainLine = isPlainLine(font(), shown);
    }
    return settle();
}

bool Label::settle()
{
    const bool own = paintsItself();
    if (own == ownLine && own)
        return false;
    ownLine = own;
    QLabel::setText(own ? QString() : shown);
    return true;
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
        checkLine();
        fit();
        break;
    case QEvent::FontChange:
        fontHasAscii = -1;
        glyphs.reset();
        checkLine();
        break;
    case QEvent::StyleChange:
        glyphs.reset();
        break;
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        settle();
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
    paintCaption(event);
    if (hasKeyboardFocus(this)) {
        QPainter painter(this);
        drawFocusMark(painter, this);
    }
}

void Label::paintCaption(QPaintEvent *event)
{
    // Alignment, word wrap and text format change without an event: the paint checks them.
    if (ownLine && !paintsItself())
        settle();
    if (!ownLine) {
        if (opaque)
            QPainter(this).fillRect(rect(), palette().brush(backgroundRole()));
        QLabel::paintEvent(event);
        return;
    }
    if (!opaque && shown.isEmpty())
        return;
    // The painter starts with the label's font and its text colour as the pen.
    QPainter painter(this);
    if (opaque)
        painter.fillRect(rect(), palette().brush(backgroundRole()));
    // QLabel's one line at the top left: its baseline one ascent below the top.
    if (!shown.isEmpty()) {
        const LineGlyphs *known = knownGlyphs();
        const QPointF baseline(0, known ? known->ascent() : QFontMetricsF(font(), this).ascent());
        if (const std::optional<QGlyphRun> run = known ? known->run(shown) : std::nullopt) {
            painter.drawGlyphRun(baseline, *run);
        } else {
            painter.drawText(baseline, shown);
            learnGlyphs();
        }
    }
    painted = true;
}

const LineGlyphs *Label::glyphsForScreen() const
{
    if (!asciiCaption || !glyphs || glyphsRatio != devicePixelRatioF() || glyphsDpi != logicalDpiY())
        return nullptr;
    return glyphs.get();
}

const LineGlyphs *Label::knownGlyphs()
{
    // Moved to a screen of another pixel ratio or DPI.
    if (glyphs && !glyphsForScreen() && asciiCaption)
        glyphs.reset();
    return glyphsForScreen();
}

void Label::learnGlyphs()
{
    // A label whose caption never changes is drawn once: it has nothing to learn.
    if (!captionsChange || !asciiCaption || !drawsBareGlyphs(font()))
        return;
    if (!glyphs) {
        glyphs = std::make_unique<LineGlyphs>(QFont(font(), this));
        glyphsRatio = devicePixelRatioF();
        glyphsDpi = logicalDpiY();
    }
    glyphs->learn(shown);
}

void Label::fit()
{
    if (!autoSize || !testAttribute(Qt::WA_WState_Polished))
        return;
    knownGlyphs(); // drops glyphs learned for another screen
    resize(captionSize().boundedTo(maximumSize()));
}

QSize Label::captionSize() const
{
    const QFontMetrics metrics(font());
    // QFontMetrics rounds the shaped advance of the caption; a known one is its glyphs' sum.
    const LineGlyphs *known = glyphsForScreen();
    const std::optional<qreal> advance = known ? known->advance(shown) : std::nullopt;
    return QSize(advance ? qRound(*advance) : metrics.horizontalAdvance(shown), metrics.height());
}

QSize Label::sizeHint() const
{
    if (!ownLine)
        return QLabel::sizeHint();
    ensurePolished();
    return captionSize();
}

QSize Label::minimumSizeHint() const
{
    return ownLine ? sizeHint() : QLabel::minimumSizeHint();
}

void Label::setBackground(const QColor &color)
{
    if (color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, color);
        setPalette(p);
    }
    // A solid box is filled by the paint, with the painter that draws the text, and hides
    // what is under it; a translucent one is filled by Qt over its parent's paint.
    opaque = color.isValid() && color.alpha() == 255;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    setAutoFillBackground(color.isValid() && !opaque);
}

void Label::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

} // namespace orvik
