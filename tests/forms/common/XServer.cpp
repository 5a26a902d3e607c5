// SPDX-License-Identifier: GPL-3.0-or-later
#include "XServer.h"

#include "PlayerFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace orvik::test {

namespace {
// Runs the X clients as child processes and turns their printed text into rectangles, so that
// tests can compare what the server holds with what the player meant. The window's own place is
// the base: its declared frame is added for the outer rectangle, and the strip between the two is
// where title buttons are looked for. The box check builds on the outer rectangles of box and
// player. A tool that cannot be started gives empty text, which reads as zeros or "not there"
// further on.
QString output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
} // namespace

QString xprop(WId window, const QString &property)
{
    const QStringList args = window ? QStringList{"-id", QString::number(window)} : QStringList{"-root"};
    return output(QStringLiteral("xprop"), args + QStringList{property});
}

QRect placeOnServer(WId window)
{
    QHash<QString, int> values;
    for (const QString &line : output(QStringLiteral("xwininfo"), {"-id", QString::number(window)}).split('\n')) {
        const int colon = line.indexOf(':');
        // A line such as "Width: 300" is stored as "Width" and 300. Values that are not plain
        // numbers are stored as 0, which does no harm because just four known names are read back.
        if (colon > 0)
            values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed().toInt());
    }
    // A name missing from the output counts as 0, so a window the server does not know gives an
    // empty rectangle.
    return QRect(values.value("Absolute upper-left X"), values.value("Absolute upper-left Y"), values.value("Width"),
                 values.value("Height"));
}

QRect outerOnServer(WId window)
{
    const QRect own = placeOnServer(window);
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QString extents = xprop(window, "_NET_FRAME_EXTENTS");
    const QStringList sides = extents.mid(extents.indexOf('=') + 1).split(',');
    // For a window without the property xprop prints a line with no "=", and the window then
    // counts as its own outer rectangle.
    if (!extents.contains('=') || sides.size() != 4)
        return own;
    // The property's order is left, right, top, bottom, while adjusted() takes left, top, right,
    // bottom. With "1, 1, 20, 5" a window of 300x200 at 100,100 becomes 302x225 at 99,80.
    return own.adjusted(-sides[0].trimmed().toInt(), -sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                        sides[3].trimmed().toInt());
}

QList<QRect> titleButtonsOnServer(WId window)
{
    const QRect own = placeOnServer(window);
    const QRect outer = outerOnServer(window);
    // Without a declared frame the strip has no height and can contain no button, so the result is
    // empty.
    const QRect strip(outer.left(), outer.top(), outer.width(), own.top() - outer.top());
    // The frame: the window's topmost ancestor below the root.
    QString frame = QString::number(window);
    // A window manager may put the window several levels deep inside its frame, so the loop climbs
    // from parent to parent until the next one is the root.
    for (;;) {
        const QString info = output(QStringLiteral("xwininfo"), {"-children", "-id", frame});
        const qsizetype at = info.indexOf(QStringLiteral("Parent window id: "));
        // 18 is the length of "Parent window id: "; the id runs from there to the next space.
        const QString parent = at < 0 ? QString() : info.mid(at + 18).section(' ', 0, 0);
        if (parent.isEmpty() || info.mid(at).section('\n', 0, 0).contains(QStringLiteral("(the root window)")))
            break;
        frame = parent;
    }
    // "     0x2002c9 (has no name): ()  12x12+350+4  +806+405": size, place in the parent,
    // place on the screen.
    static const QRegularExpression line(
        QStringLiteral(R"(^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)$)"));
    QList<QRect> buttons;
    for (const QString &row : output(QStringLiteral("xwininfo"), {"-tree", "-id", frame}).split('\n')) {
        const QRegularExpressionMatch m = line.match(row);
        if (!m.hasMatch())
            continue;
        // Captures 4 and 5 are the place on the screen, 2 and 3 the size: the row above gives
        // 806,405 and 12x12. The place in the parent is matched but not captured, since strip is
        // in screen coordinates.
        const QRect place(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (place.width() != place.height() || place.width() < 6 || !strip.contains(place))
            continue;
        // Asked last because it starts one more process for each window; unmapped ones are left
        // out.
        if (output(QStringLiteral("xwininfo"), {"-id", m.captured(1)}).contains(QStringLiteral("Map State: IsViewable")))
            buttons.append(place);
    }
    std::sort(buttons.begin(), buttons.end(), [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    return buttons;
}

QList<int> inkedColumns(const QRect &strip)
{
    const QImage picture = QGuiApplication::primaryScreen()
                               ->grabWindow(0, strip.x(), strip.y(), strip.width(), strip.height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    QList<int> columns;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            // The background is read anew in each row, so a strip shaded from top to bottom does
            // not count as drawn on. Column 0 is compared with itself and is therefore never
            // reported.
            const QRgb background = picture.pixel(0, y), here = picture.pixel(x, y);
            // The three channel differences are added up: 20 in each makes 60 and is still
            // background, 21 in each makes 63 and counts.
            if (std::abs(qRed(here) - qRed(background)) + std::abs(qGreen(here) - qGreen(background))
                    + std::abs(qBlue(here) - qBlue(background))
                > 60) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

void declareFrame(WId window, QMargins frame)
{
    // The order is that of the property, not the left, top, right, bottom of QMargins.
    const QString sides = QStringLiteral("%1,%2,%3,%4").arg(frame.left()).arg(frame.right()).arg(frame.top()).arg(frame.bottom());
    output(QStringLiteral("xprop"),
           {"-id", QString::number(window), "-f", "_NET_FRAME_EXTENTS", "32c", "-set", "_NET_FRAME_EXTENTS", sides});
}

QRect boxOnServer(const std::function<void()> &raise)
{
    QRect place;
    // Queued before raise() because a modal box keeps raise() from returning; the timer fires in
    // the box's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget *box = nullptr;
        if (!QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 5000))
            return;
        if (QTest::qWaitForWindowExposed(box, 10000)) {
            // A window manager frames the box in steps: the place counts once it holds still.
            QRect last;
            // Three equal readings in a row, 50 ms apart, count as still. After 100 readings the
            // last one is taken as it is.
            for (int still = 0, i = 0; still < 3 && i < 100; ++i) {
                QTest::qWait(50);
                const QRect now = outerOnServer(box->winId());
                still = now == last ? still + 1 : 0;
                last = now;
            }
            place = last;
        }
        // Closed even if it was not exposed in time, as raise() returns only when the box is gone.
        box->close();
    });
    raise();
    return place;
}

QString boxPlacementFault(const orvik::PlayerWindows &windows, QPoint movedTo, bool playlistActive, int patience)
{
    if (playlistActive) {
        // Centred over the player, which then moves away from it.
        windows.Form1()->SpeedButton5Click();
        if (!QTest::qWaitForWindowExposed(windows.PlaylistF(), patience))
            return QStringLiteral("the playlist window did not show");
    }
    // The server counts device pixels.
    const qreal ratio = windows.Form1()->devicePixelRatioF();
    if (!movedTo.isNull()) {
        windows.Form1()->move(movedTo);
        // The server's answer is in device pixels: at a ratio of 2 a move to 90,70 is awaited at
        // 180,140.
        if (!QTest::qWaitFor([&] { return placeOnServer(windows.Form1()->winId()).topLeft() == movedTo * ratio; }, patience))
            return QStringLiteral("the player did not move");
    }
    if (playlistActive) {
        windows.PlaylistF()->activateWindow();
        if (!QTest::qWaitForWindowActive(windows.PlaylistF(), patience))
            return QStringLiteral("the playlist window did not become active");
    }
    // As a user meets it: a moment after the windows show.
    QTest::qWait(500);
    // A real box is opened here, not one from the fixture's recorder, because its place on the
    // screen is what is measured.
    QtMessageBoxes boxes;
    const QRect box = boxOnServer([&] { boxes.message(QStringLiteral("Невозможно воспроизвести файл a.mp3")); });
    const QRect main = outerOnServer(windows.Form1()->winId());
    const QPoint off = box.center() - main.center();
    // Within what the box's own frame can shift it by.
    if (!box.isEmpty() && std::abs(off.x()) <= 20 * ratio && std::abs(off.y()) <= 30 * ratio)
        return {};
    return QStringLiteral("box %1,%2 %3x%4 over the player at %5,%6 %7x%8")
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(main.x())
        .arg(main.y())
        .arg(main.width())
        .arg(main.height());
}

void addBoxPlacementRows()
{
    QTest::addColumn<QPoint>("movedTo");
    QTest::addColumn<bool>("playlistActive");
    QTest::newRow("the player as it starts") << QPoint() << false;
    // The playlist window stays behind when the player moves and is the active one, so a box
    // centred over the active window or over the player's old place would show up here.
    QTest::newRow("moved, the playlist window active") << QPoint(90, 70) << true;
}

} // namespace orvik::test
