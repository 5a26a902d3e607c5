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
    bool modal = false;
    QString name;
    QStringList values; // type, title, artist, album, year, genre
    QString size;
    // Starts as true so that a snapshot that was never taken fails the tests, which expect the
    // line to be hidden.
    bool sizeLineVisible = true;
    QStringList captions;
};

// Reads the dialog's controls without null checks, so they must have been built already, by a
// first showing or by ensureControls().
Shown snapshot()
{
    Shown s;
    // activeModalWidget() is null while nothing modal is open, so this tells a modal opening from
    // a plain modeless show().
    s.modal = QApplication::activeModalWidget() == InfoF;
    s.name = InfoF->iName->text();
    for (orvik::Label *l : {InfoF->iType, InfoF->iTitle, InfoF->iArtist, InfoF->iAlbum, InfoF->iYear, InfoF->iGenre})
        s.values << l->caption();
    s.size = InfoF->iSize->caption();
    // One visible label is enough to count as a visible line; both the caption and the value have
    // to be hidden for false.
    s.sizeLineVisible = InfoF->Label7->isVisible() || InfoF->iSize->isVisible();
    // A hidden label is noted as "<hidden>", so a single comparison with kCaptions checks text,
    // visibility and order together.
    for (orvik::Label *l : {InfoF->Label1, InfoF->Label8, InfoF->Label2, InfoF->Label3, InfoF->Label4, InfoF->Label5,
                            InfoF->Label6})
        s.captions << (l->isVisible() ? l->caption() : QStringLiteral("<hidden>"));
    return s;
}

// Opens the dialog the way the user does, by a click on the main window's title label,
// notes what it shows, and closes it with "Закрыть".
Shown openFromTheMainWindow()
{
    Shown shown;
    // Queued before the click because Label1Click() does not return until the dialog closes. The
    // dialog's own event loop then runs the lambda, which fills the local by reference and presses
    // the button. Without that press the modal loop would go on and the test would hang.
    QTimer::singleShot(0, InfoF, [&] {
        shown = snapshot();
        InfoF->Button1->click();
    });
    Form1->Label1Click();
    return shown;
}

// An MP3 with an ID3v2.3 tag of the given frames (single-byte text) and an ID3v1 tag.
QByteArray mp3(const QList<std::pair<const char *, QByteArray>> &frames, const QByteArray &v1 = {})
{
    QByteArray body;
    for (const auto &[id, value] : frames)
        body += frame23(id, textContent(0, value));
    // With no frames there is no ID3v2 header at all, rather than an empty tag. The ID3v1 tag has
    // to come last, since readers look for it in the final 128 bytes; the 1000 filler bytes keep
    // those 128 free of "TAG" when v1 is empty.
    return (frames.isEmpty() ? QByteArray() : id3v2(3, body)) + QByteArray(1000, '\xAA') + v1;
}

// Same order as the label list in snapshot(). Label7 is left out because its visibility is noted
// apart, in sizeLineVisible.
const QStringList kCaptions{"Имя файла - ", "Тип файла - ", "Название - ", "Исполнитель - ",
                            "Альбом - ",    "Год - ",       "Жанр - "};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every case
// starts with its own Player. window() depends on this: it needs a dialog whose controls have not
// been built yet.
class InfoFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    // Drops the old Player before init() makes the next one. Assigning over it would construct the
    // new one while the old one was still alive.
    void cleanup() { player.reset(); }

    void window()
    {
        QCOMPARE(InfoF->windowTitle(), QStringLiteral("Информация трека"));
        QVERIFY(!InfoF->isVisible());
        QCOMPARE(InfoF->size(), QSize(366, 180));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(InfoF->minimumSize(), InfoF->maximumSize());
        const Qt::WindowFlags flags = InfoF->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(InfoF->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(InfoF->font().pointSize(), 8);
        // Nothing inside is built until the dialog is first shown, not even once the event
        // loop has polished every widget.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!InfoF->Button1 && !InfoF->iName && !InfoF->iTitle);
        // Tests that touch the controls before the first show() have to make this call first, or
        // they would go through null pointers.
        InfoF->ensureControls();
        QVERIFY(InfoF->Button1 && InfoF->iName && InfoF->iTitle);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QString>("text");

        QTest::newRow("Label1") << "Label1" << QPoint(8, 13) << "Имя файла - ";
        QTest::newRow("Label8") << "Label8" << QPoint(8, 30) << "Тип файла - ";
        // The value labels start empty, so the size check in controls() expects a width of 0 for
        // them and the height of one line.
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

        InfoF->ensureControls();
        // The table copies the pointers, so it has to be built after ensureControls(); before that
        // it would hold nulls. A row whose name is not in it yields a null label.
        const QHash<QString, orvik::Label *> labels{
            {"Label1", InfoF->Label1}, {"Label8", InfoF->Label8}, {"iType", InfoF->iType},
            {"Label2", InfoF->Label2}, {"iTitle", InfoF->iTitle}, {"Label3", InfoF->Label3},
            {"iArtist", InfoF->iArtist}, {"Label4", InfoF->Label4}, {"iAlbum", InfoF->iAlbum},
            {"Label5", InfoF->Label5}, {"iYear", InfoF->iYear}, {"Label6", InfoF->Label6},
            {"iGenre", InfoF->iGenre}, {"Label7", InfoF->Label7}, {"iSize", InfoF->iSize}};
        InfoF->show();
        orvik::Label *label = labels.value(control);
        QCOMPARE(label->pos(), position);
        QCOMPARE(label->caption(), text);
        // Each label is one line exactly as wide as its text.
        const QFontMetrics metrics(label->font());
        QCOMPARE(label->size(), QSize(metrics.horizontalAdvance(text), metrics.height()));
        InfoF->close();
    }

    void pathEditAndButton()
    {
        InfoF->ensureControls();
        QLineEdit *edit = InfoF->iName;
        QCOMPARE(edit->geometry(), QRect(80, 13, 281, 15));
        QVERIFY(edit->isReadOnly());
        QVERIFY(!edit->hasFrame());
        // With no frame and the window's own colour behind the text, the read-only edit looks like
        // a label, yet its text can still be selected and copied.
        QCOMPARE(edit->palette().color(QPalette::Base), InfoF->palette().color(QPalette::Window));

        QPushButton *button = InfoF->Button1;
        QCOMPARE(button->text(), QStringLiteral("Закрыть"));
        QCOMPARE(button->geometry(), QRect(152, 152, 75, 25));
        // A QPushButton inside a QDialog is autoDefault unless told otherwise, and Enter in the
        // path edit would then press it.
        QVERIFY(!button->isDefault() && !button->autoDefault());
        // "Закрыть" first in the tab order, the path second; the labels take no focus.
        QCOMPARE(InfoF->Label1->focusPolicy(), Qt::NoFocus);
        InfoF->show();
        // Keyboard focus is settled once the window is active, so the focus checks wait for that.
        QVERIFY(QTest::qWaitForWindowActive(InfoF));
        QCOMPARE(InfoF->focusWidget(), static_cast<QWidget *>(button));
        QTest::keyClick(button, Qt::Key_Tab);
        QCOMPARE(InfoF->focusWidget(), static_cast<QWidget *>(edit));
        QTest::keyClick(edit, Qt::Key_Tab);
        // Two widgets take part in the tab order, so the second Tab wraps round to the button.
        QCOMPARE(InfoF->focusWidget(), static_cast<QWidget *>(button));
        InfoF->close();
    }

    void rightAfterStartUpEverythingIsEmpty()
    {
        const Shown shown = openFromTheMainWindow();
        QVERIFY(shown.modal);
        QCOMPARE(shown.captions, kCaptions);
        QCOMPARE(shown.name, QString());
        // Six empty strings, one for each label that snapshot() reads into values; QString
        // compares null and empty as equal.
        QCOMPARE(shown.values, QStringList(6, QString()));
        QCOMPARE(shown.size, QStringLiteral("0"));
        QVERIFY(!shown.sizeLineVisible);
        QVERIFY(!InfoF->isVisible());
        QCOMPARE(InfoF->result(), int(QDialog::Rejected));
    }

    void afterATrackStarts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("values"); // type, title, artist, album, year, genre
        QTest::addColumn<QString>("size");

        // The artist bytes are "Кино" in Windows-1251, and genre 17 is Rock.
        const QByteArray v1 = id3v1("V1 title", "\xCA\xE8\xED\xEE", "V1 album", "1988", 17);
        // Title and album from ID3v2; the artist and year it lacks come from ID3v1.
        QTest::newRow("ID3v2 with ID3v1 fallbacks")
            << mp3({{"TIT2", "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8"}, {"TALB", "Album"},
                    {"TFLT", "MPG/3"}, {"TCON", "(8)"}, {"TSIZ", "4096"}},
                   v1)
            << QStringList{"MPG/3", "Группа крови", "Кино", "Album", "1988", "Jazz"} << "4096";
        // ID3v1 has no fields for type and size, so these stay at "" and "0".
        QTest::newRow("only ID3v1") << mp3({}, v1)
                                    << QStringList{"", "V1 title", "Кино", "V1 album", "1988", "Rock"} << "0";
        // The year comes from TYER alone; the day and month in TDAT do not appear in it.
        QTest::newRow("only ID3v2")
            << mp3({{"TIT2", "T"}, {"TPE1", "A"}, {"TYER", "2004"}, {"TDAT", "1503"}})
            << QStringList{"", "T", "A", "", "2004", ""} << "0";
        QTest::newRow("ID3v1 genre past the list") << mp3({}, id3v1("T", {}, {}, {}, 148))
                                                   << QStringList{"", "T", "", "", "", ""} << "0";
        // The length is given because the data holds zero bytes; without it QByteArray would stop
        // after "RIFF".
        QTest::newRow("no tags") << QByteArray("RIFF\0\0\0\0WAVE", 12) << QStringList(6, QString()) << "0";
        // Tagged on a Western system: "Café Müller" and "Björk" in Windows-1252.
        QTest::newRow("Western tags")
            << mp3({{"TIT2", "Caf\xE9 M\xFCller"}}, id3v1("Caf\xE9 M\xFCller", "Bj\xF6rk", {}, {}, 20))
            << QStringList{"", "Café Müller", "Björk", "", "", "Alternative"} << "0";
    }
    void afterATrackStarts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, values);
        QFETCH(QString, size);

        // A Cyrillic folder and file name also check that the path reaches the dialog unchanged.
        const QString path = player->folder.write(QStringLiteral("Песни/трек.mp3"), file);
        player->open(path);
        const Shown shown = openFromTheMainWindow();
        QCOMPARE(shown.name, path);
        QCOMPARE(shown.values, values);
        QCOMPARE(shown.size, size);
        // The line stays hidden even in the row where TSIZ gives 4096; the value is filled in all
        // the same.
        QVERIFY(!shown.sizeLineVisible);
    }

    void eachOpeningTakesAFreshSnapshot()
    {
        const QString a = player->folder.write("a.mp3", mp3({{"TIT2", "A"}}));
        const QString b = player->folder.write("b.mp3", mp3({{"TIT2", "B"}}));
        player->open(a);
        // show() returns at once, unlike the click on the title label, so the test can go on while
        // the dialog is open.
        InfoF->show();
        QCOMPARE(InfoF->iTitle->caption(), QStringLiteral("A"));

        // The readers move on while the dialog is open; what it shows does not.
        Form1->JvID3v21->setFileName(b);
        QCOMPARE(InfoF->iTitle->caption(), QStringLiteral("A"));
        QCOMPARE(InfoF->iName->text(), a);
        InfoF->close();

        InfoF->show();
        QCOMPARE(InfoF->iTitle->caption(), QStringLiteral("B"));
        QCOMPARE(InfoF->iName->text(), b);
        InfoF->close();
    }

    void longPathScrollsAndLongTitleIsClipped()
    {
        const QString path = player->folder.write(QString(120, QLatin1Char('p')) + QStringLiteral("/конец.mp3"),
                                                  mp3({{"TIT2", QByteArray(300, 'W')}}));
        player->open(path);
        InfoF->show();

        // The edit keeps its width, shows the start of the path, and gives all of it
        // to the clipboard.
        QLineEdit *edit = InfoF->iName;
        QCOMPARE(edit->size(), QSize(281, 15));
        QCOMPARE(edit->text(), path);
        // QLineEdit::setText() leaves the cursor at the end, which would scroll a long path to its
        // tail; position 0 keeps the start in view.
        QCOMPARE(edit->cursorPosition(), 0);
        // Makes sure that the path really is too long for the edit, or the checks around it would
        // prove nothing.
        QVERIFY(edit->fontMetrics().horizontalAdvance(path) > edit->width());
        edit->selectAll();
        edit->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), path);

        // The title label grows with its text past the dialog's edge, which cuts it off.
        orvik::Label *title = InfoF->iTitle;
        QVERIFY(title->geometry().right() > InfoF->width());
        // The visible region is in the label's own coordinates. With the title at x = 72 in a
        // dialog 366 wide, the last visible column is 366 - 72 - 1 = 293.
        QCOMPARE(title->visibleRegion().boundingRect().right(), InfoF->width() - title->x() - 1);
        InfoF->close();
    }

    void closesOnlyThroughItsButtonAndCloseBox()
    {
        InfoF->show();
        // A plain QDialog rejects itself on Escape; this one has to stay open.
        QTest::keyClick(InfoF, Qt::Key_Escape);
        QVERIFY(InfoF->isVisible());
        InfoF->iName->setFocus();
        QTest::keyClick(InfoF->iName, Qt::Key_Return);
        QVERIFY(InfoF->isVisible());

        // Enter presses "Закрыть" only while it has the focus.
        InfoF->Button1->setFocus();
        QTest::keyClick(InfoF->Button1, Qt::Key_Return);
        QVERIFY(!InfoF->isVisible());

        // The close box hides the dialog as "Закрыть" does; it is made again by nobody.
        TInfoF *const dialog = InfoF;
        InfoF->show();
        InfoF->close();
        QVERIFY(!InfoF->isVisible());
        QCOMPARE(InfoF, dialog);
        QCOMPARE(InfoF->result(), int(QDialog::Rejected));
    }

    void centredOnTheDesktopAtEveryOpening()
    {
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        for (int opening = 0; opening < 2; ++opening) {
            InfoF->show();
            // Allows two pixels in total for rounding, since the middle of a frame or a screen may
            // fall between pixels.
            QVERIFY((InfoF->frameGeometry().center() - centre).manhattanLength() <= 2);
            // Moved away so that the second pass fails unless show() centres the dialog again.
            InfoF->move(10, 10);
            InfoF->close();
        }
    }
};

ORVIK_TEST_MAIN(InfoFormTest)
#include "tst_infoform.moc"
