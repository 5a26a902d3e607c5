// SPDX-License-Identifier: GPL-3.0-or-later
#include "XServer.h"

#include <QHash>
#include <QProcess>

namespace orvik::test {

namespace {
// Runs xprop and xwininfo as child processes and turns their text into strings and rectangles.
// Queries pass through output(), which blocks until the client ends or QProcess's default wait
// runs out. outerOnServer() combines the window's own rectangle with the frame property, and
// declareFrame() writes that property in the order it is read back.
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
        // Lines without a key before a colon are skipped. Values that aren't plain numbers are
        // stored as 0, which is also what a missing key reads as.
        if (colon > 0)
            values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed().toInt());
    }
    return QRect(values.value("Absolute upper-left X"), values.value("Absolute upper-left Y"), values.value("Width"),
                 values.value("Height"));
}

QRect outerOnServer(WId window)
{
    const QRect own = placeOnServer(window);
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QString extents = xprop(window, "_NET_FRAME_EXTENTS");
    const QStringList sides = extents.mid(extents.indexOf('=') + 1).split(',');
    if (!extents.contains('=') || sides.size() != 4)
        return own;
    // adjusted() takes left, top, right, bottom, so the property's second and third values change
    // places. Sides 4, 4, 24, 4 turn 200x50 at (100,100) into 208x78 at (96,76).
    return own.adjusted(-sides[0].trimmed().toInt(), -sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                        sides[3].trimmed().toInt());
}

void declareFrame(WId window, QMargins frame)
{
    const QString sides =
        QStringLiteral("%1,%2,%3,%4").arg(frame.left()).arg(frame.right()).arg(frame.top()).arg(frame.bottom());
    output(QStringLiteral("xprop"), {"-id", QString::number(window), "-f", "_NET_FRAME_EXTENTS", "32c", "-set",
                                     "_NET_FRAME_EXTENTS", sides});
}

} // namespace orvik::test
