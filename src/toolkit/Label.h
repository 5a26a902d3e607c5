// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace orvik {

// A one-line label of the skin: plain text at its top left, no margin, no word wrap, and the
// skin's focus mark while a key gave it the focus. With auto-size on it takes the width and
// height of its caption, within its maximum size; text beyond that is cut off. It is
// measured when it is first polished (its window shown, or polished on purpose) and at every
// setCaption after that, so labels of windows never shown cost no font look-up;
// QLabel::setText changes the caption without measuring it (for a caption known to be at
// least as wide as the label at its widest: the title's marquee).
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget *parent, const QString &caption = {});

    void setCaption(const QString &caption);
    QString caption() const { return text(); }
    void setAutoSize(bool on);
    // A solid background, or none (transparent) for an invalid colour.
    void setBackground(const QColor &color);
    void setTextColor(const QColor &color);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();

    bool autoSize = false;
};

} // namespace orvik
