// SPDX-License-Identifier: GPL-3.0-or-later
// The player's dialogs and boxes as an X server without a window manager shows them, opened
// the way the user opens them in a run whose event loop has long been turning: the picture
// and the places read back from the server, not what the widgets say of themselves. CTest
// runs this at pixel ratios 1 and 2.
#include "PlayerFixture.h"
#include "TestMain.h"
#include "XServer.h"

#include "toolkit/Label.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace orvik::test;

namespace {

// The columns between the first and the last pixel of a region that stand out from the
// background: the width of what is drawn there, in device pixels.
struct Ink {
    int left = -1;
    int right = -1;
    int width() const { return left < 0 ? 0 : right - left + 1; }
};

Ink inkIn(const QImage &image, QRect area, QColor background)
{
    Ink ink;
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 64) {
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
                break;
            }
        }
    return ink;
}

// The caption drawn whole in the label's font, as wide as its ink.
Ink inkOfWholeCaption(const orvik::Label *label, qreal ratio, QColor background)
{
    const QFontMetricsF metrics(label->font(), label);
    QImage image((QSizeF(metrics.horizontalAdvance(label->caption()) + 20, metrics.height()) * ratio).toSize(),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(QFont(label->font(), label));
    painter.setPen(label->palette().color(QPalette::WindowText));
    painter.drawText(QPointF(0, metrics.ascent()), label->caption());
    painter.end();
    return inkIn(image, image.rect(), background);
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init()
    {
        player = std::make_unique<Player>();
        QVERIFY(player->showMainWindow());
        // Every window, the hidden dialogs too, is polished in the loop's first turns.
        QTest::qWait(100);
    }
    void cleanup() { player.reset(); }

    // Each caption of the track information dialog shows whole on the screen: its drawn
    // ink is as wide as the caption drawn in its font (cut to its first letter, the ink
    // of "Имя файла - " was 6 pixels wide).
    void infoDialogShowsEveryCaptionWhole()
    {
        QImage shot;
        QTimer::singleShot(0, player->InfoF(), [&] {
            if (QTest::qWaitForWindowExposed(player->InfoF())) {
                QTest::qWait(200);
                shot = player->InfoF()->screen()->grabWindow(player->InfoF()->winId()).toImage();
            }
            player->InfoF()->Button1->click();
        });
        player->Form1()->Label1Click();
        QVERIFY(!shot.isNull());

        const qreal ratio = player->InfoF()->devicePixelRatioF();
        const QColor background = player->InfoF()->palette().color(QPalette::Window);
        const QList<std::pair<orvik::Label *, int>> rows{
            {player->InfoF()->Label1, player->InfoF()->iName->x()},  {player->InfoF()->Label8, player->InfoF()->iType->x()},
            {player->InfoF()->Label2, player->InfoF()->iTitle->x()}, {player->InfoF()->Label3, player->InfoF()->iArtist->x()},
            {player->InfoF()->Label4, player->InfoF()->iAlbum->x()}, {player->InfoF()->Label5, player->InfoF()->iYear->x()},
            {player->InfoF()->Label6, player->InfoF()->iGenre->x()}};
        for (const auto &[caption, valueLeft] : rows) {
            // The caption's row up to where its value begins (the values are empty at start).
            const QRect row(QPoint(caption->x(), caption->y()) * ratio,
                            QPoint(valueLeft, caption->y() + caption->fontMetrics().height()) * ratio - QPoint(1, 1));
            const Ink shown = inkIn(shot, row, background);
            const Ink whole = inkOfWholeCaption(caption, ratio, background);
            QVERIFY2(
                std::abs(shown.width() - whole.width()) <= 2 * ratio,
                qPrintable(
                    QStringLiteral("\"%1\": %2 px shown of %3").arg(caption->caption()).arg(shown.width()).arg(whole.width())));
        }
    }

    // The same as under a window manager (forms_windowmanager_xvfb): a box opens centred over
    // the player, whichever of its windows is active.
    void boxesOpenCentredOverThePlayer_data() { addBoxPlacementRows(); }
    void boxesOpenCentredOverThePlayer()
    {
        QFETCH(QPoint, movedTo);
        QFETCH(bool, playlistActive);
        const QString fault = boxPlacementFault(*player->windows, movedTo, playlistActive, 5000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

ORVIK_TEST_MAIN(DialogsTest)
#include "tst_dialogs_xvfb.moc"
