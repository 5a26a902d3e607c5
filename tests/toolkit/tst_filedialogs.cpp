// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file dialog as the player sets it up: the types read exactly as the
// player names them, and choosing one picks its files.
#include "TestMain.h"

#include "toolkit/Dialogs.h"
#include "toolkit/FileDialog.h"
#include "device/FileName.h"
#include "toolkit/FileTypes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void typesReadAsTheyAreWritten()
    {
        const QString filter = QStringLiteral(
            "Все поддерживаемые форматы (*.mp3;*.wav;*.mid)|*.mp3;*.wav;*.mid|MP3 файлы|*.mp3|WAV файлы|*.wav|MID файлы|*.mid");
        QStringList shown;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const QComboBox *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
            dialog->reject();
        });
        orvik::QtDialogs dialogs;
        orvik::FileDialogRequest request;
        request.filter = filter;
        QVERIFY(!dialogs.fileDialog(nullptr, request).has_value());
        QCOMPARE(shown, (QStringList{"Все поддерживаемые форматы (*.mp3;*.wav;*.mid)", "MP3 файлы", "WAV файлы", "MID файлы"}));
    }

    // Qt's own texts in the dialogs speak Russian as the player does, whatever the
    // locale the program starts in (the tests run in the C locale).
    void qtsOwnTextsAreRussian_data()
    {
        QTest::addColumn<orvik::FileDialogRequest::Mode>("mode");
        QTest::newRow("Open") << orvik::FileDialogRequest::Mode::Open;
        QTest::newRow("Save") << orvik::FileDialogRequest::Mode::Save;
    }
    void qtsOwnTextsAreRussian()
    {
        QFETCH(orvik::FileDialogRequest::Mode, mode);
        QString cancel;
        QString lookIn;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QVERIFY(buttons);
            cancel = buttons->button(QDialogButtonBox::Cancel)->text();
            lookIn = dialog->labelText(QFileDialog::LookIn);
            dialog->reject();
        });
        orvik::QtDialogs dialogs;
        orvik::FileDialogRequest request;
        request.mode = mode;
        request.filter = QStringLiteral("MP3 файлы|*.mp3");
        QVERIFY(!dialogs.fileDialog(nullptr, request).has_value());
        QCOMPARE(cancel, QStringLiteral("Отмена"));
        QCOMPARE(lookIn, QStringLiteral("Перейти к:"));
    }

    // What a dialog gives back read lossily, against the folder's real names: "@" is the
    // test's folder, "\\xNN" a byte of a name on the disk, U+FFFD what a dialog shows for
    // one. The answer names the file of that name, or stays as it is.
    void aLossyNameNamesTheFileThatReadsSo_data()
    {
        QTest::addColumn<QByteArrayList>("onDisk");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QByteArray>("named");
        QTest::addColumn<bool>("ambiguous");
        const QString bad = QString(QChar::ReplacementCharacter);
        QTest::newRow("a name that is not UTF-8")
            << QByteArrayList{"\xcf\xe5.mp3", "b.mp3"} << "@/" + bad + bad + ".mp3" << QByteArray("@/\xcf\xe5.mp3") << false;
        QTest::newRow("in a folder so named")
            << QByteArrayList{"\xcf\xe0/\xed\xff.mp3"} << "@/" + bad + bad + "/" + bad + bad + ".mp3"
            << QByteArray("@/\xcf\xe0/\xed\xff.mp3") << false;
        QTest::newRow("a name with U+FFFD itself, beside one that reads the same")
            << QByteArrayList{"\xef\xbf\xbd.mp3", "\xff.mp3"} << "@/" + bad + ".mp3" << QByteArray("@/\xef\xbf\xbd.mp3") << false;
        QTest::newRow("two that read the same") << QByteArrayList{"\xcf\xe5.mp3", "\xd0\xe5.mp3"} << "@/" + bad + bad + ".mp3"
                                                << (QStringLiteral("@/") + bad + bad + ".mp3").toUtf8() << true;
        QTest::newRow("none that reads so: a new name") << QByteArrayList{"\xcf.mp3"} << "@/" + bad + bad + ".orv"
                                                        << (QStringLiteral("@/") + bad + bad + ".orv").toUtf8() << false;
        QTest::newRow("UTF-8") << QByteArrayList{"Песня.mp3"} << "@/Песня.mp3" << QByteArray("@/Песня.mp3") << false;
    }
    void aLossyNameNamesTheFileThatReadsSo()
    {
        QFETCH(QByteArrayList, onDisk);
        QFETCH(QString, given);
        QFETCH(QByteArray, named);
        QFETCH(bool, ambiguous);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        for (const QByteArray &name : onDisk) {
            const QByteArray path = root + '/' + name;
            if (name.contains('/'))
                QCOMPARE(::mkdir(path.left(path.lastIndexOf('/')).constData(), 0755), 0);
            ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0644));
        }
        const orvik::ChosenFileName chosen = orvik::fileNameOnDisk(given.replace("@", dir.path()));
        QCOMPARE(orvik::encodeFileName(chosen.path), named.replace("@", root));
        QCOMPARE(chosen.ambiguous, ambiguous);
        std::filesystem::remove_all(root.toStdString());
    }

    // A file whose name is not UTF-8 ("Песня.mp3" in Windows-1251) through Qt's own dialog.
    // Its folder view does not list it (it looks at each entry by the name read lossily,
    // which names nothing), so the name comes as typed there, or from a desktop's dialog:
    // read lossily, with U+FFFD. The player's file dialog names the file by its own bytes.
    void aNameThatIsNotUtf8GivenBackByQtsDialogNamesTheFile()
    {
        QTemporaryDir dir;
        const QByteArray name = "\xcf\xe5\xf1\xed\xff.mp3";
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setDirectory(dir.path());
            auto *typed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(typed);
            typed->setText(QString::fromUtf8(name));
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open)->click();
        });
        orvik::QtDialogs dialogs;
        orvik::FileDialog open(dialogs, orvik::FileDialogRequest::Mode::Open, QStringLiteral("MP3 файлы|*.mp3"));
        const bool chosen = open.execute(nullptr);
        ::unlink(path.constData());
        QVERIFY(chosen);
        QCOMPARE(orvik::encodeFileName(open.fileName()), path);
        QVERIFY(!open.isAmbiguous());
    }

    // The Save dialog as the playlist window sets it up: a name typed without an
    // extension gets the type chosen in the dialog, one typed with its own keeps it.
    void aNameWithoutExtensionGetsTheChosenTypes_data()
    {
        QTest::addColumn<int>("downs"); // presses of Down on the type box
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("own type") << 0 << "noext"
                                  << "noext.orv";
        QTest::newRow("M3U") << 1 << "noext"
                             << "noext.m3u";
        QTest::newRow("M3U and back") << -1 << "noext"
                                      << "noext.orv";
        QTest::newRow("M3U, an extension typed") << 1 << "list.orv"
                                                 << "list.orv";
    }
    void aNameWithoutExtensionGetsTheChosenTypes()
    {
        QFETCH(int, downs);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setDirectory(dir.path());
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            // As the user picks a type: keys on the box, which say so to the dialog.
            for (const Qt::Key key : downs < 0 ? QList{Qt::Key_Down, Qt::Key_Up} : QList<Qt::Key>(downs, Qt::Key_Down))
                QTest::keyClick(types, key);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(typed);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
        });
        orvik::QtDialogs dialogs;
        orvik::FileDialog save(dialogs, orvik::FileDialogRequest::Mode::Save,
                               orvik::dialogFilter(orvik::FileKind::Playlist, QString(), true), QStringLiteral("orv"));
        QVERIFY(save.execute(nullptr));
        QCOMPARE(save.fileName(), dir.filePath(saved));

        // The next save offers the type chosen.
        int offered = -1;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            offered = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentIndex();
            dialog->reject();
        });
        QVERIFY(!save.execute(nullptr));
        QCOMPARE(offered, std::max(downs, 0));
    }

    // A folder whose name is not UTF-8 ("Папка" in Windows-1251) through Qt's own folder
    // dialog: its view does not list it, so its name comes as the desktop shows it, with
    // U+FFFD; the dialog takes it and gives the folder by its own bytes.
    void aFolderWhoseNameIsNotUtf8CanBeChosen()
    {
        QTemporaryDir dir;
        const QByteArray name = "\xcf\xe0\xef\xea\xe0";
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        QCOMPARE(::mkdir(path.constData(), 0755), 0);
        QString refused;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Выберите папку для воспроизведения"));
            dialog->setDirectory(dir.path());
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(name));
            // A refusal is a box of its own over the dialog: read, it ends both.
            QTimer::singleShot(300, this, [&refused, open = QPointer<QFileDialog>(dialog)] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    refused = box->text();
                    box->reject();
                }
                if (open)
                    open->reject();
            });
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open)->click();
        });
        orvik::QtDialogs dialogs;
        const std::optional<QString> chosen = dialogs.selectDirectory(nullptr,
                                                                      QStringLiteral("Выберите папку для воспроизведения"));
        QTest::qWait(400); // the refusal's timer, had the dialog closed first
        ::rmdir(path.constData());
        QCOMPARE(refused, QString());
        QVERIFY(chosen.has_value());
        QCOMPARE(orvik::encodeFileName(*chosen), path);
    }

    // Taking Qt's dialog down writes its settings file to disk (with fdatasync): the
    // dialog is kept, hidden, from one use to the next, and the file is written only when
    // the window it opens over goes, never between an answer and the command it answered
    // (a track that starts). Seen by the file's inode, which each write (a new file
    // renamed into place) changes. The name typed in one use is not offered in the next,
    // and the completion list that typing it showed closes with the dialog.
    void aDialogIsKeptUntilItsWindowGoes_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file dialog") << false;
        QTest::newRow("folder dialog") << true;
    }
    void aDialogIsKeptUntilItsWindowGoes()
    {
        QFETCH(bool, folder);
        const QByteArray settings = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                                      + "/QtProject.conf");
        const auto written = [&settings] {
            struct stat info {};
            return ::stat(settings.constData(), &info) == 0 ? qint64(info.st_ino) : qint64(-1);
        };
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("songs")));
        QFile(dir.filePath(QStringLiteral("a.mp3"))).open(QIODevice::WriteOnly);
        auto *window = new QWidget; // the player's window the dialog opens over
        orvik::QtDialogs dialogs;
        QList<QPointer<QFileDialog>> shown;
        QStringList offered;
        const auto answer = [&] {
            QTimer::singleShot(0, this, [&] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                shown << dialog;
                auto *typed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                offered << typed->text();
                dialog->setDirectory(dir.path());
                // Typed as a user types it, the completion list opens on the name; Enter
                // under X can end the dialog with the list still open.
                QTest::keyClicks(typed, folder ? QStringLiteral("songs") : QStringLiteral("a.mp3"));
                QTRY_VERIFY(QApplication::activePopupWidget());
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            });
            if (folder)
                return dialogs.selectDirectory(window, QStringLiteral("Выберите папку для воспроизведения")).has_value();
            orvik::FileDialogRequest request;
            request.filter = QStringLiteral("MP3 файлы|*.mp3");
            return dialogs.fileDialog(window, request).has_value();
        };
        const qint64 before = written();
        QVERIFY(answer());
        QCOMPARE(written(), before);
        QVERIFY(answer());
        QCOMPARE(written(), before);
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[0] && shown[1] == shown[0] && !shown[0]->isVisible());
        QCOMPARE(offered, (QStringList{QString(), QString()}));
        QVERIFY(!QApplication::activePopupWidget());
        delete window;
        QVERIFY(!shown[0]);
        QVERIFY(written() != before);
    }
};

ORVIK_TEST_MAIN(FileDialogsTest)
#include "tst_filedialogs.moc"
