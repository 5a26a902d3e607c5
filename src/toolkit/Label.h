// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace orvik {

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
// text() and setText() of this class therefore stand in for QLabel's: read and set the
// caption through an orvik::Label, never through a QLabel pointer. Main thread only.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget *parent, const QString &caption = {});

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

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool paintsItself() const;
    // Each returns whether it gave the caption to QLabel or took it back.
    bool checkLine();
    bool settle();
    void fit();

    QString shown;
    // Whether one line of the label's font shows `shown` as QLabel would lay it out.
    bool plainLine = true;
    // Whether the font has all of printable ASCII (-1: not asked yet).
    int fontHasAscii = -1;
    // Whether `shown` is painted here (QLabel then holds no text) or was handed to QLabel.
    bool ownLine = true;
    bool autoSize = false;
    // A solid background, which paintEvent fills.
    bool opaque = false;
};

} // namespace orvik
