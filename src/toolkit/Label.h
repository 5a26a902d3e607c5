// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

#include <memory>

namespace orvik {

class LineGlyphs;

// A one-line label. With auto-size on it takes the width and height of its text, within
// its maximum size; text beyond that is cut off. It is measured when it is first polished
// (its window shown, or polished on purpose) and at every change of caption after that,
// so labels of windows never shown cost no font look-up.
//
// A plain caption that one line of its own font shows, at the top left of an enabled label,
// is kept and painted here: a change of it only schedules a repaint of the label, and its
// paint draws the glyph run at the baseline, the pixels QLabel would draw, without QLabel's
// line layout (the elapsed time changes every second while a track plays). Any other caption
// (a line break or tab, a character the font lacks, right-to-left text) and any other label
// (rich text, word wrap, another alignment, disabled) is QLabel's to lay out and paint.
// Once the captions of a label change after its first paint, a printable ASCII caption
// teaches the label what its font makes of its characters and their pairs (LineGlyphs), and
// a later caption of characters already seen is drawn and measured from that, unshaped.
// text() and setText() of this class therefore stand in for QLabel's: read and set the
// caption through an orvik::Label, never through a QLabel pointer. Main thread only.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget *parent, const QString &caption = {});
    ~Label() override;

    void setCaption(const QString &caption);
    QString caption() const { return shown; }
    // The caption without measuring it again: an auto-sized label keeps its size (for a
    // caption known to be at least as wide as the label at its widest).
    void setText(const QString &caption);
    QString text() const { return shown; }
    void setAutoSize(bool on);
    // A solid background, or none (transparent) for an invalid colour.
    void setBackground(const QColor &color);
    void setTextColor(const QColor &color);

    // The caption's one line, as the label paints it: what Qt sizes the label to when it is
    // shown without a size of its own (QLabel's own hint would measure the empty text it
    // holds while the label paints the caption).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCaption(QPaintEvent *event);
    bool paintsItself() const;
    // Each returns whether it gave the caption to QLabel or took it back.
    bool checkLine();
    bool settle();
    void fit();
    QSize captionSize() const;
    const LineGlyphs *knownGlyphs();
    // The learned glyphs, if the caption can be drawn from them on the label's screen.
    const LineGlyphs *glyphsForScreen() const;
    void learnGlyphs();

    QString shown;
    // Whether one line of the label's font shows `shown` as QLabel would lay it out.
    bool plainLine = true;
    // Whether the font has all of printable ASCII (-1: not asked yet).
    int fontHasAscii = -1;
    // Whether `shown` is printable ASCII.
    bool asciiCaption = false;
    // What the label's font makes of printable ASCII once its captions change, for a screen
    // of the pixel ratio and logical DPI (a font sized in points) at which it was learned;
    // dropped when the font, the style or either of those changes.
    std::unique_ptr<LineGlyphs> glyphs;
    qreal glyphsRatio = 1;
    int glyphsDpi = 0;
    // Whether the label has painted a caption itself, and whether a new one came after it.
    bool painted = false;
    bool captionsChange = false;
    // Whether `shown` is painted here (QLabel then holds no text) or was handed to QLabel.
    bool ownLine = true;
    bool autoSize = false;
    // A solid background, which paintEvent fills.
    bool opaque = false;
};

} // namespace orvik
