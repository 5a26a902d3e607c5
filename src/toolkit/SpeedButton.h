// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace orvik {

// A flat tool button drawn from a glyph strip. Buttons with the same non-zero group
// index and the same parent form a group: at most one of them is down.
//  - A click first toggles the button (down; or up, when all-up is allowed and it was
//    down) and then emits clicked(). A button outside a group does not stay down.
//  - Whenever a button of a group goes down, by a click or by setDown(), the one that
//    was down is released silently: it emits nothing.
//  - Releasing a button does nothing to the others.
// It takes the focus from Tab only (KeyboardFocus.h); Space and Enter then click it.
// Every change of its down state is told to assistive technology.
class SpeedButton : public QWidget {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget *parent);

    // A strip of `count` images side by side: up, disabled, pressed, down (missing ones
    // fall back to the first). Pixels of the strip's bottom-left colour are transparent
    // when transparentCorner is set.
    void setGlyph(const QPixmap &strip, int count = 1, bool transparentCorner = false);
    void setHint(const QString &hint);
    QString hint() const { return toolTip(); }

    void setGroupIndex(int index) { groupIndex_ = index; }
    int groupIndex() const { return groupIndex_; }
    void setAllowAllUp(bool allow) { allowAllUp_ = allow; }
    void setFlat(bool flat);
    // The glyph's distance from the left edge; -1 (the default) centres it.
    void setMargin(int margin);

    bool isDown() const { return down_; }
    // Whether a click can leave it down: a button of a group (all-up alone keeps none down).
    bool canStayDown() const { return groupIndex_ != 0; }
    // By code: no clicked(); going down releases the other button of the group.
    void setDown(bool down);

    // As if the user clicked it.
    void click();

signals:
    void clicked();

protected:
    bool event(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void changeEvent(QEvent *) override;

private:
    QPixmap glyphFor(int state) const;
    void paintFocus(QPainter &p) const;
    void releaseOthers();
    void announceDown();

    QList<QPixmap> glyphs;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool flat_ = true;
    int margin_ = -1;
    bool down_ = false;
    bool pressed_ = false;
    bool hover_ = false;
};

} // namespace orvik
