// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QWidget>

namespace orvik {

// A horizontal slider drawn from a ruler picture (stretched over the whole control) and
// a thumb picture holding two thumbs side by side: at rest and while dragged.
//  - Its range is always 0..maximum().
//  - setPosition() from code clamps into the range and never emits changed().
//  - changed() comes only from the user: on every mouse move of a left-button drag the
//    position is first set from the pointer, then changed() is emitted, also when the
//    value stayed the same; a press and release without a move emits nothing. Assistive
//    technology setting the value (moveTo()) counts as one such move.
//  - It takes the focus from Tab only (KeyboardFocus.h). Then the arrow keys move it by
//    its single step, Page Up and Page Down by its page step, Home and End to either
//    end, each as one move of a drag.
class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget *parent);

    int maximum() const { return maximum_; }
    void setMaximum(int maximum); // a position above it comes down to it
    int position() const { return position_; }
    void setPosition(int position);
    // As a drag of the user's to position would: sets it (clamped), then emits changed().
    void moveTo(int position);
    // The left button went down on the slider and has not come up yet.
    bool isDragging() const { return dragging; }

    // The keys' steps; the single step is also the unit its value is told to assistive
    // technology in (one second of a slider in milliseconds).
    void setSteps(int single, int page);
    int singleStep() const { return singleStep_; }
    int pageStep() const { return pageStep_; }

    void setHint(const QString &hint);
    void setPictures(const QPixmap &ruler, const QPixmap &thumbs);

signals:
    void changed();
    // A drag begins: the left button went down on the slider (before any move).
    void pressed();

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QSize thumbSize() const;
    int thumbLeft() const; // where the thumb is drawn
    void showThumbMoved(int before);
    int valueAt(int x) const;

    int maximum_ = 10;
    int singleStep_ = 1;
    int pageStep_ = 2;
    int position_ = 0;
    bool dragging = false;
    QPixmap ruler;
    QPixmap thumbRest;
    QPixmap thumbDrag;
};

} // namespace orvik
