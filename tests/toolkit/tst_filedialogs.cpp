// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file dialog as the player sets it up: the types read exactly as the
// player names them, and choosing one picks its files.
#include "TestMain.h"

#include "toolkit/Dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QTimer>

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
};

ORVIK_TEST_MAIN(FileDialogsTest)
#include "tst_filedialogs.moc"
