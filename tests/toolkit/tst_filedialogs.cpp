// The desktop's file dialog as the player sets it up: the types read exactly as the
// player names them, and choosing one picks its files.
#include "TestMain.h"

#include "toolkit/Dialogs.h"

#include <QComboBox>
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
};

ORVIK_TEST_MAIN(FileDialogsTest)
#include "tst_filedialogs.moc"
