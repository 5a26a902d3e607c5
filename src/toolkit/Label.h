#pragma once

#include <QLabel>

namespace orvik {

// A one-line label. With auto-size on it takes the width and height of its text at
// every change of caption, within its maximum size; text beyond that is cut off.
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

private:
    void fit();
    bool autoSize = false;
};

} // namespace orvik
