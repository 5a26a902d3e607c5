// SPDX-License-Identifier: GPL-3.0-or-later
// The track information dialog: its layout, and what it shows of the two tag readers.
#include "PlayerFixture.h"
#include "TestMain.h"
#include "formats/common/Id3Fixtures.h"

#include "toolkit/Label.h"
#include "toolkit/TagReaders.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace orvik::test;

namespace {

// What the dialog showed while it was open.
struct Shown {
    // Starts false, and the tests ask for true, so a snapshot that was never taken fails them
    // instead of passing by default.
    bool modal = false;
    QString name;
    QStringList values; // type, title, artist, album, year, genre
    QString size;
    // Starts true for the same reason: the tests expect the line to be hidden, so the untouched
    // default counts as a failure.
    bool sizeLineVisible = true;
    QStringList captions;
};

// Must run while the dialog is open. isVisible() on a child is false once its window is hidden, so
// a later call would report the captions as "<hidden>".
Shown snapshot(const Player &player)
{
    Shown s;
    s.modal = QApplication::activeModalWidget() == player.InfoF();
    s.name = player.InfoF()->iName->text();
    for (orvik::Label *l : {player.InfoF()->iType, player.InfoF()->iTitle, player.InfoF()->iArtist, player.InfoF()->iAlbum,
                            player.InfoF()->iYear, player.InfoF()->iGenre})
        s.values << l->caption();
    s.size = player.InfoF()->iSize->caption();
    // One visible half, caption or value, is enough to count the line as shown.
    s.sizeLineVisible = player.InfoF()->Label7->isVisible() || player.InfoF()->iSize->isVisible();
    // Label8 comes second because the list follows the rows from top to bottom, the order
    // kCaptions uses. Label7 is left out; sizeLineVisible speaks for it.
    for (orvik::Label *l : {player.InfoF()->Label1, player.InfoF()->Label8, player.InfoF()->Label2, player.InfoF()->Label3,
                            player.InfoF()->Label4, player.InfoF()->Label5, player.InfoF()->Label6})
        s.captions << (l->isVisible() ? l->caption() : QStringLiteral("<hidden>"));
    return s;
}

// Opens the dialog the way the user does, by a click on the main window's title label,
// notes what it shows, and closes it with "Закрыть".
Shown openFromTheMainWindow(const Player &player)
{
    Shown shown;
    // Queued before the click because the click runs the dialog modally and does not return until
    // it is closed. The zero timer then fires inside the dialog's own event loop. The lambda
    // writes to the local by reference, which is sound because the dialog closes, and
    // Label1Click() returns, before this function does.
    QTimer::singleShot(0, player.InfoF(), [&] {
        shown = snapshot(player);
        player.InfoF()->Button1->click();
    });
    player.Form1()->Label1Click();
    return shown;
}

// An MP3 with an ID3v2.3 tag of the given frames (single-byte text) and an ID3v1 tag.
QByteArray mp3(const QList<std::pair<const char *, QByteArray>> &frames, const QByteArray &v1 = {})
{
    QByteArray body;
    for (const auto &[id, value] : frames)
        body += frame23(id, textContent(0, value));
    // With no frames there is no ID3v2 header at all, not an empty tag, so mp3({}, v1) is a file
    // with ID3v1 alone. The 1000 filler bytes stand in for the audio, and v1 has to come last
    // because ID3v1 is looked for at the very end of a file.
    return (frames.isEmpty() ? QByteArray() : id3v2(3, body)) + QByteArray(1000, '\xAA') + v1;
}

// Same order as the captions in snapshot(), trailing spaces included, since the two lists are
// compared whole.
const QStringList kCaptions{"Имя файла - ", "Тип файла - ", "Название - ", "Исполнитель - ", "Альбом - ", "Год - ", "Жанр - "};

} // namespace

class InfoFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the tracks or dialog state of the one before.
    void init() { player = std::make_unique<Player>(); }
    // Runs after a failed check too. A failing QCOMPARE leaves the test function early, perhaps
    // with the dialog still open, and dropping the player here clears that up.
    void cleanup() { player.reset(); }

    void window()
    {
        QCOMPARE(player->InfoF()->windowTitle(), QStringLiteral("Информация трека"));
        QVERIFY(!player->InfoF()->isVisible());
        QCOMPARE(player->InfoF()->size(), QSize(366, 180));
        // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
        QCOMPARE(player->InfoF()->minimumSize(), player->InfoF()->maximumSize());
        const Qt::WindowFlags flags = player->InfoF()->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The three hints are masked together, so a single one of them being set fails the check.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        // family() gives the name that was asked for, not the font the system found for it, so
        // this holds on machines without that font.
        QCOMPARE(player->InfoF()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(player->InfoF()->font().pointSize(), 8);
        // Nothing inside is built until the dialog is first shown, not even once the event
        // loop has polished every widget.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!player->InfoF()->Button1 && !player->InfoF()->iName && !player->InfoF()->iTitle);
        player->InfoF()->ensureControls();
        QVERIFY(player->InfoF()->Button1 && player->InfoF()->iName && player->InfoF()->iTitle);
    }

    // Positions are relative to the dialog. The texts are those of a player with no track opened:
    // empty values, and "0" for the size.
    void controls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QString>("text");

        QTest::newRow("Label1") << "Label1" << QPoint(8, 13) << "Имя файла - ";
        QTest::newRow("Label8") << "Label8" << QPoint(8, 30) << "Тип файла - ";
        QTest::newRow("iType") << "iType" << QPoint(72, 30) << "";
        QTest::newRow("Label2") << "Label2" << QPoint(8, 48) << "Название - ";
        QTest::newRow("iTitle") << "iTitle" << QPoint(72, 48) << "";
        QTest::newRow("Label3") << "Label3" << QPoint(8, 64) << "Исполнитель - ";
        QTest::newRow("iArtist") << "iArtist" << QPoint(88, 64) << "";
        QTest::newRow("Label4") << "Label4" << QPoint(8, 80) << "Альбом - ";
        QTest::newRow("iAlbum") << "iAlbum" << QPoint(58, 80) << "";
        QTest::newRow("Label5") << "Label5" << QPoint(8, 96) << "Год - ";
        QTest::newRow("iYear") << "iYear" << QPoint(40, 96) << "";
        QTest::newRow("Label6") << "Label6" << QPoint(8, 112) << "Жанр - ";
        QTest::newRow("iGenre") << "iGenre" << QPoint(48, 112) << "";
        QTest::newRow("Label7") << "Label7" << QPoint(8, 128) << "Размер - ";
        QTest::newRow("iSize") << "iSize" << QPoint(56, 128) << "0";
    }
    void controls()
    {
        QFETCH(QString, control);
        QFETCH(QPoint, position);
        QFETCH(QString, text);

        // Has to come before the table below, which copies the pointers; they are null until the
        // controls are built.
        player->InfoF()->ensureControls();
        const QHash<QString, orvik::Label *> labels{
            {"Label1", player->InfoF()->Label1},   {"Label8", player->InfoF()->Label8}, {"iType", player->InfoF()->iType},
            {"Label2", player->InfoF()->Label2},   {"iTitle", player->InfoF()->iTitle}, {"Label3", player->InfoF()->Label3},
            {"iArtist", player->InfoF()->iArtist}, {"Label4", player->InfoF()->Label4}, {"iAlbum", player->InfoF()->iAlbum},
            {"Label5", player->InfoF()->Label5},   {"iYear", player->InfoF()->iYear},   {"Label6", player->InfoF()->Label6},
            {"iGenre", player->InfoF()->iGenre},   {"Label7", player->InfoF()->Label7}, {"iSize", player->InfoF()->iSize}};
        player->InfoF()->show();
        // A name missing from the table gives a null pointer, which the next line would
        // dereference, so a new row in controls_data() needs an entry here as well.
        orvik::Label *label = labels.value(control);
        QCOMPARE(label->pos(), position);
        QCOMPARE(label->caption(), text);
        // Each label is one line exactly as wide as its text.
        const QFontMetrics metrics(label->font());
        // An empty value such as iType is therefore 0 wide but still one line high.
        QCOMPARE(label->size(), QSize(metrics.horizontalAdvance(text), metrics.height()));
        player->InfoF()->close();
    }

    void pathEditAndButton()
    {
        player->InfoF()->ensureControls();
        QLineEdit *edit = player->InfoF()->iName;
        QCOMPARE(edit->geometry(), QRect(80, 13, 281, 15));
        QVERIFY(edit->isReadOnly());
        QVERIFY(!edit->hasFrame());
        // With no frame and the window's own background, the edit looks like a label, yet its text
        // can be selected and copied.
        QCOMPARE(edit->palette().color(QPalette::Base), player->InfoF()->palette().color(QPalette::Window));

        QPushButton *button = player->InfoF()->Button1;
        QCOMPARE(button->text(), QStringLiteral("Закрыть"));
        QCOMPARE(button->geometry(), QRect(152, 152, 75, 25));
        // A push button in a QDialog is autoDefault unless told otherwise, and would then take
        // Enter pressed in the path edit. closesOnlyThroughItsButtonAndCloseBox() relies on this
        // being off.
        QVERIFY(!button->isDefault() && !button->autoDefault());
        // "Закрыть" first in the tab order, the path second; the labels take no focus.
        QCOMPARE(player->InfoF()->Label1->focusPolicy(), Qt::NoFocus);
        player->InfoF()->show();
        // The key presses below move the focus as they do for a user only in an active window, so
        // wait for that first.
        QVERIFY(QTest::qWaitForWindowActive(player->InfoF()));
        QCOMPARE(player->InfoF()->focusWidget(), static_cast<QWidget *>(button));
        QTest::keyClick(button, Qt::Key_Tab);
        QCOMPARE(player->InfoF()->focusWidget(), static_cast<QWidget *>(edit));
        QTest::keyClick(edit, Qt::Key_Tab);
        // Back at the button after two Tabs: the dialog has just these two stops.
        QCOMPARE(player->InfoF()->focusWidget(), static_cast<QWidget *>(button));
        player->InfoF()->close();
    }

    void rightAfterStartUpEverythingIsEmpty()
    {
        const Shown shown = openFromTheMainWindow(*player);
        QVERIFY(shown.modal);
        QCOMPARE(shown.captions, kCaptions);
        QCOMPARE(shown.name, QString());
        // Six empty strings, one for each label in Shown::values. QString compares null and empty
        // as equal, so either passes.
        QCOMPARE(shown.values, QStringList(6, QString()));
        QCOMPARE(shown.size, QStringLiteral("0"));
        QVERIFY(!shown.sizeLineVisible);
        QVERIFY(!player->InfoF()->isVisible());
        // Closing with the button counts as a rejection; the dialog never reports Accepted here.
        QCOMPARE(player->InfoF()->result(), int(QDialog::Rejected));
    }

    void afterATrackStarts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("values"); // type, title, artist, album, year, genre
        QTest::addColumn<QString>("size");

        // Genre 17 is "Rock", as the row with ID3v1 alone shows. In the first row the ID3v2 genre
        // "(8)" wins over it and gives "Jazz".
        const QByteArray v1 = id3v1("V1 title", "\xCA\xE8\xED\xEE", "V1 album", "1988", 17);
        // Title and album from ID3v2; the artist and year it lacks come from ID3v1.
        QTest::newRow("ID3v2 with ID3v1 fallbacks")
            << mp3({{"TIT2", "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8"},
                    {"TALB", "Album"},
                    {"TFLT", "MPG/3"},
                    {"TCON", "(8)"},
                    {"TSIZ", "4096"}},
                   v1)
            << QStringList{"MPG/3", "Группа крови", "Кино", "Album", "1988", "Jazz"} << "4096";
        QTest::newRow("only ID3v1") << mp3({}, v1) << QStringList{"", "V1 title", "Кино", "V1 album", "1988", "Rock"} << "0";
        // TDAT holds a day and month, and must leave the year from TYER as it is: "2004", with no
        // trace of "1503".
        QTest::newRow("only ID3v2") << mp3({{"TIT2", "T"}, {"TPE1", "A"}, {"TYER", "2004"}, {"TDAT", "1503"}})
                                    << QStringList{"", "T", "A", "", "2004", ""} << "0";
        // A genre number with no name in the list leaves the label empty; the number itself is not
        // shown.
        QTest::newRow("ID3v1 genre past the list")
            << mp3({}, id3v1("T", {}, {}, {}, 148)) << QStringList{"", "T", "", "", "", ""} << "0";
        // The length is given because the text contains zero bytes; without it the array would end
        // after "RIFF". 4 + 4 + 4 makes 12.
        QTest::newRow("no tags") << QByteArray("RIFF\0\0\0\0WAVE", 12) << QStringList(6, QString()) << "0";
        // Tagged on a Western system: "Café Müller" and "Björk" in Windows-1252.
        QTest::newRow("Western tags") << mp3({{"TIT2", "Caf\xE9 M\xFCller"}}, id3v1("Caf\xE9 M\xFCller", "Bj\xF6rk", {}, {}, 20))
                                      << QStringList{"", "Café Müller", "Björk", "", "", "Alternative"} << "0";
    }
    void afterATrackStarts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, values);
        QFETCH(QString, size);

        // Cyrillic in both the folder and the file name, so the path has to survive the trip
        // through the readers to the edit unchanged.
        const QString path = player->folder.write(QStringLiteral("Песни/трек.mp3"), file);
        player->open(path);
        const Shown shown = openFromTheMainWindow(*player);
        QCOMPARE(shown.name, path);
        QCOMPARE(shown.values, values);
        QCOMPARE(shown.size, size);
        // Holds for the "4096" row too: the size is read into its label, but the line stays
        // hidden.
        QVERIFY(!shown.sizeLineVisible);
    }

    void eachOpeningTakesAFreshSnapshot()
    {
        const QString a = player->folder.write("a.mp3", mp3({{"TIT2", "A"}}));
        const QString b = player->folder.write("b.mp3", mp3({{"TIT2", "B"}}));
        player->open(a);
        // Shown with show(), not by the click, which would block until the dialog closed and leave
        // no chance to change the reader meanwhile.
        player->InfoF()->show();
        QCOMPARE(player->InfoF()->iTitle->caption(), QStringLiteral("A"));

        // The readers move on while the dialog is open; what it shows does not.
        player->Form1()->JvID3v21->setFileName(b);
        QCOMPARE(player->InfoF()->iTitle->caption(), QStringLiteral("A"));
        QCOMPARE(player->InfoF()->iName->text(), a);
        player->InfoF()->close();

        player->InfoF()->show();
        QCOMPARE(player->InfoF()->iTitle->caption(), QStringLiteral("B"));
        // Only the ID3v2 reader was moved to b.mp3; player->open() was not called for it. So the
        // path shown follows that reader's file name.
        QCOMPARE(player->InfoF()->iName->text(), b);
        player->InfoF()->close();
    }

    void longPathScrollsAndLongTitleIsClipped()
    {
        // The long part is a folder of 120 characters, which stays within the usual 255 limit for
        // one name while making the whole path too wide for the edit.
        const QString path = player->folder.write(QString(120, QLatin1Char('p')) + QStringLiteral("/конец.mp3"),
                                                  mp3({{"TIT2", QByteArray(300, 'W')}}));
        player->open(path);
        player->InfoF()->show();

        // The edit keeps its width, shows the start of the path, and gives all of it
        // to the clipboard.
        QLineEdit *edit = player->InfoF()->iName;
        QCOMPARE(edit->size(), QSize(281, 15));
        QCOMPARE(edit->text(), path);
        // QLineEdit::setText() leaves the cursor at the end, which would scroll the edit to the
        // file name. Position 0 is what keeps the start in view.
        QCOMPARE(edit->cursorPosition(), 0);
        // Makes sure the path really is too wide; with a short one the check above would say
        // nothing about scrolling.
        QVERIFY(edit->fontMetrics().horizontalAdvance(path) > edit->width());
        edit->selectAll();
        edit->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), path);

        // The title label grows with its text past the dialog's edge, which cuts it off.
        orvik::Label *title = player->InfoF()->iTitle;
        QVERIFY(title->geometry().right() > player->InfoF()->width());
        // visibleRegion() is in the label's own coordinates, hence the subtraction. With the label
        // at x = 72 in a dialog 366 wide, the last visible column is 366 - 72 - 1 = 293.
        QCOMPARE(title->visibleRegion().boundingRect().right(), player->InfoF()->width() - title->x() - 1);
        player->InfoF()->close();
    }

    void closesOnlyThroughItsButtonAndCloseBox()
    {
        // QDialog normally closes on Escape; this dialog must stay open, and the same goes for
        // Enter in the path edit.
        player->InfoF()->show();
        QTest::keyClick(player->InfoF(), Qt::Key_Escape);
        QVERIFY(player->InfoF()->isVisible());
        player->InfoF()->iName->setFocus();
        QTest::keyClick(player->InfoF()->iName, Qt::Key_Return);
        QVERIFY(player->InfoF()->isVisible());

        // Enter presses "Закрыть" only while it has the focus.
        player->InfoF()->Button1->setFocus();
        QTest::keyClick(player->InfoF()->Button1, Qt::Key_Return);
        QVERIFY(!player->InfoF()->isVisible());

        // The close box hides the dialog as "Закрыть" does; it is made again by nobody.
        TInfoF *const dialog = player->InfoF();
        player->InfoF()->show();
        player->InfoF()->close();
        QVERIFY(!player->InfoF()->isVisible());
        // The same object after closing: the dialog is hidden, not deleted, so pointers to it stay
        // good for the next opening.
        QCOMPARE(player->InfoF(), dialog);
        QCOMPARE(player->InfoF()->result(), int(QDialog::Rejected));
    }

    void centredOnTheDesktopAtEveryOpening()
    {
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        for (int opening = 0; opening < 2; ++opening) {
            player->InfoF()->show();
            // Two pixels of slack, about one for each axis, because the centre of a rectangle with
            // an even side is rounded to a whole pixel.
            QVERIFY((player->InfoF()->frameGeometry().center() - centre).manhattanLength() <= 2);
            // Moved away before closing, so the second round passes only if the dialog is centred
            // again; a remembered position would fail it.
            player->InfoF()->move(10, 10);
            player->InfoF()->close();
        }
    }
};

// The .moc include below has to stay: a Q_OBJECT class defined in a .cpp file gets its meta-object
// code, and with it the list of test slots, from there.
ORVIK_TEST_MAIN(InfoFormTest)
#include "tst_infoform.moc"
