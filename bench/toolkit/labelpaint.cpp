// SPDX-License-Identifier: GPL-3.0-or-later
// The main thread's work for one change of a label's caption: the caption set and the
// label repainted into the window's backing store, as at every tick of the elapsed time
// (Label2: "M:SS" in Tahoma 13 bold on its box) or of the title's marquee (Label1: a long
// title rotated one character, in Arial 13). Either is shown by orvik::Label or, for the
// figure to compare with, by a plain QLabel set up the same way.
//
//   labelpaint elapsed|marquee label|qlabel TICKS
//
// Meant for callgrind, which counts instructions: the difference between two runs of
// different TICKS, divided by the difference in ticks, is the cost of one tick
// (bench/toolkit/run.sh does that). Prints the number of paints, one per tick.
#include "toolkit/Fonts.h"
#include "toolkit/Label.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <cstdio>
#include <cstring>

namespace {

struct PaintCounter : QObject {
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

QString elapsed(int tick) { return QStringLiteral("%1:%2").arg(tick / 60).arg(tick % 60, 2, 10, QLatin1Char('0')); }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "elapsed") && std::strcmp(argv[1], "marquee"))
        || (std::strcmp(argv[2], "label") && std::strcmp(argv[2], "qlabel"))) {
        std::fprintf(stderr, "usage: labelpaint elapsed|marquee label|qlabel TICKS\n");
        return 2;
    }
    const bool marquee = !std::strcmp(argv[1], "marquee");
    const bool own = !std::strcmp(argv[2], "label");
    const int ticks = std::atoi(argv[3]);

    QApplication app(argc, argv);
    orvik::fonts::nameStandIns();
    QWidget window;
    window.resize(416, 135);
    QPalette body = window.palette();
    body.setColor(QPalette::Window, QColor(102, 179, 255));
    body.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(body);

    QLabel *label = own ? new orvik::Label(&window) : new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setMargin(0);
    label->setIndent(0);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QColor boxBlue(0, 128, 255);
    if (own) {
        static_cast<orvik::Label *>(label)->setBackground(boxBlue);
    } else {
        QPalette box = label->palette();
        box.setColor(QPalette::Window, boxBlue);
        label->setPalette(box);
        label->setAutoFillBackground(true);
    }
    QString title = QStringLiteral("The Orvik Players - Lazy Afternoon (Live at the Bench Sessions, 1988)   *** ");
    if (marquee) {
        label->setGeometry(87, 12, 313, 16);
        label->setFont(orvik::fonts::pixelFont(QStringLiteral("Arial"), 13));
    } else {
        label->setGeometry(24, 12, 33, 20);
        label->setFont(orvik::fonts::pixelFont(QStringLiteral("Tahoma"), 13, true));
    }
    const auto next = [&](int tick) {
        if (!marquee)
            return elapsed(tick);
        title.append(title.front());
        title.remove(0, 1);
        return title;
    };
    const auto set = [&](const QString &caption) {
        // As the player does: the marquee sets the text of a title label already at its widest.
        if (own && marquee)
            static_cast<orvik::Label *>(label)->setText(caption);
        else if (own)
            static_cast<orvik::Label *>(label)->setCaption(caption);
        else
            label->setText(caption);
    };

    set(next(0));
    window.show();
    for (int i = 0; i < 10; ++i) // shown, exposed and painted once
        QCoreApplication::processEvents();
    PaintCounter paints(label);
    for (int tick = 1; tick <= ticks; ++tick) {
        set(next(tick));
        QCoreApplication::processEvents();
    }
    std::printf("%d paints\n", paints.count);
    return 0;
}
