// SPDX-License-Identifier: GPL-3.0-or-later
// The layer check (cmake/CheckLayers.cmake) over a small tree of its own (tests/layers/tree:
// a header or two of each layer, every include in it allowed). Each row adds one file to a
// copy of the tree and names the one fault the check must report for it, or none.
#include "TempDir.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using orvik::test::TempDir;

// Runs the layer check, a CMake script, as a child process over a folder and compares the fault
// lines it prints, and its exit status, with what is expected. The unchanged tree is checked
// first: once it is known to give no fault, a fault in a row's copy can come only from the file
// that row adds. Both tests go through faultsOver, which returns the lines and hands back the
// verdict apart from them, so that a fault printed with a zero exit, or a failing exit with no
// fault, is noticed too.
class LayerCheckTest : public QObject {
    Q_OBJECT

    // The fault lines ("file:line: what") the check reports over root, and whether it passed.
    static QStringList faultsOver(const QString &root, bool &passed)
    {
        // With both channels merged, one read gets the fault lines whichever stream the script
        // prints them on.
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        // The -D definitions stand before -P because cmake hands a script only the variables
        // defined ahead of it. The ORVIK_ names must expand to string literals, since
        // QStringLiteral joins them at compile time.
        check.start(QStringLiteral(ORVIK_CMAKE),
                    {QStringLiteral("-DROOT=") + root, QStringLiteral("-DQT_HEADERS=" ORVIK_QT_HEADERS), QStringLiteral("-P"),
                     QStringLiteral(ORVIK_CHECK_LAYERS)});
        // This is also false when cmake could not be started. qFatal ends the whole test program,
        // as no later row could give an answer either.
        if (!check.waitForFinished(20000))
            qFatal("the layer check did not end");
        // The exit code means something only after a normal exit, so a crash of cmake counts as
        // not passed.
        passed = check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
        const QString output = QString::fromUtf8(check.readAll());
        QStringList faults;
        // MultilineOption lets ^ and $ match at each line of the output, not just at its two ends.
        // The place before the number may hold no space, so cmake's own "CMake Error at ..." lines
        // do not match, while "formats/Tag.cpp:2: the formats layer ..." does.
        static const QRegularExpression fault(QStringLiteral("^\\S+:\\d+: .*$"), QRegularExpression::MultilineOption);
        for (auto it = fault.globalMatch(output); it.hasNext();)
            faults << it.next().captured();
        // A failure without a fault line is trouble in the script or in its call; the returned
        // list would be empty and say nothing, so the raw output goes to the log.
        if (!passed && faults.isEmpty())
            qWarning().noquote() << output;
        return faults;
    }

private slots:
    void theTreeItselfPasses()
    {
        bool passed = false;
        // The lists are compared before the verdict, so that a failing run shows the unexpected
        // lines and not just a false.
        QCOMPARE(faultsOver(QStringLiteral(ORVIK_LAYER_TREE), passed), QStringList());
        QVERIFY(passed);
    }

    void refusesWhatCrossesTheLayers_data()
    {
        // The first folder of this path decides the layer the check takes the file for:
        // "toolkit/Widget.cpp" is judged as toolkit.
        QTest::addColumn<QString>("file");
        // A plain literal in a row becomes a QString, so the includes are wrapped in QByteArray to
        // match this column's type.
        QTest::addColumn<QByteArray>("includes"); // after a first line of comment
        QTest::addColumn<QString>("fault");       // after "file:2: "; empty: the file passes

        // Ours: upward, beside, and the desktop's narrow way into the windows and the toolkit.
        QTest::newRow("a widget includes a window (upward)")
            << "toolkit/Widget.cpp" << QByteArray("#include \"forms/Tavell.h\"")
            << "the toolkit layer includes forms/Tavell.h of the forms layer; it may include: toolkit device formats";
        QTest::newRow("the formats include the device contract (upward)")
            << "formats/Parse.cpp" << QByteArray("#include \"device/Error.h\"")
            << "the formats layer includes device/Error.h of the device layer; it may include: formats";
        QTest::newRow("the device contract includes a widget (upward)")
            << "device/MediaDevice.h" << QByteArray("#include \"toolkit/Slider.h\"")
            << "the device layer includes toolkit/Slider.h of the toolkit layer; it may include: device formats";
        QTest::newRow("a window includes the audio device (beside)")
            << "forms/Window.h" << QByteArray("#include \"media/Output.h\"")
            << "the forms layer includes media/Output.h of the media layer; it may include: forms toolkit "
               "device formats";
        // The path is resolved from the including file's folder: forms/ and ../media/Output.h give
        // media/Output.h, and the fault names that resolved path, not the spelling.
        QTest::newRow("a window includes the audio device, spelled from its folder (beside)")
            << "forms/Window.cpp" << QByteArray("#include \"../media/Output.h\"")
            << "the forms layer includes media/Output.h of the media layer; it may include: forms toolkit "
               "device formats";
        // Angle brackets do not hide a header of our own; the fault reads as it would for quotes.
        QTest::newRow("the audio device includes a widget (beside)")
            << "media/Decode.cpp" << QByteArray("#include <toolkit/Slider.h>")
            << "the media layer includes toolkit/Slider.h of the toolkit layer; it may include: media device formats";
        // For the desktop the rule goes by header, not by layer, so the message lists the
        // permitted headers in place of layers.
        QTest::newRow("the desktop includes the main window")
            << "desktop/Drop.cpp" << QByteArray("#include \"forms/Tavell.h\"")
            << "the desktop layer includes forms/Tavell.h; of the forms layer it may include only: "
               "forms/PlayerControl.h";
        QTest::newRow("the desktop includes a widget of the toolkit")
            << "desktop/Drop.cpp" << QByteArray("#include \"toolkit/Slider.h\"")
            << "the desktop layer includes toolkit/Slider.h; of the toolkit layer it may include only: "
               "toolkit/ErrorHandler.h toolkit/FileSearch.h toolkit/FileTypes.h toolkit/ListReading.h "
               "toolkit/PlaylistFiles.h";

        // Qt: each spelling of a header of a module the layer may not use.
        QTest::newRow("the formats include Qt Widgets")
            << "formats/Tag.cpp" << QByteArray("#include <QWidget>")
            << "the formats layer includes <QWidget> of Qt Widgets; the Qt modules it may use: none";
        // Even Qt Core is refused here, which is stricter than for the device contract and the
        // audio device.
        QTest::newRow("the formats include Qt Core")
            << "formats/Tag.cpp" << QByteArray("#include <QString>")
            << "the formats layer includes <QString> of Qt Core; the Qt modules it may use: none";
        QTest::newRow("the audio device includes <QWidget>")
            << "media/Decode.cpp" << QByteArray("#include <QWidget>")
            << "the media layer includes <QWidget> of Qt Widgets; the Qt modules it may use: Core";
        QTest::newRow("the audio device includes <QtWidgets/QWidget>")
            << "media/Decode.cpp" << QByteArray("#include <QtWidgets/QWidget>")
            << "the media layer includes <QtWidgets/QWidget> of Qt Widgets; the Qt modules it may use: Core";
        // The module is found from the lower-case file name as well, and the message quotes the
        // header as it was written.
        QTest::newRow("the audio device includes <qwidget.h>")
            << "media/Decode.cpp" << QByteArray("#include <qwidget.h>")
            << "the media layer includes <qwidget.h> of Qt Widgets; the Qt modules it may use: Core";
        QTest::newRow("the audio device includes the whole of Qt Widgets")
            << "media/Decode.cpp" << QByteArray("#include <QtWidgets>")
            << "the media layer includes <QtWidgets> of Qt Widgets; the Qt modules it may use: Core";
        QTest::newRow("the audio device includes Qt Gui")
            << "media/Decode.cpp" << QByteArray("#include <QImage>")
            << "the media layer includes <QImage> of Qt Gui; the Qt modules it may use: Core";
        QTest::newRow("the device contract includes Qt Widgets")
            << "device/MediaDevice.h" << QByteArray("#include <QtWidgets/QWidget>")
            << "the device layer includes <QtWidgets/QWidget> of Qt Widgets; the Qt modules it may use: Core";
        QTest::newRow("a window includes Qt D-Bus")
            << "forms/Window.cpp" << QByteArray("#include <QDBusConnection>")
            << "the forms layer includes <QDBusConnection> of Qt DBus; the Qt modules it may use: Core Gui Widgets";

        // What each layer may include passes.
        QTest::newRow("the audio device: Qt Core, the contract and the formats, by either spelling")
            << "media/Decode.cpp"
            << QByteArray("#include <QString>\n#include <QtCore/QFile>\n#include \"device/Error.h\"\n"
                          "#include \"../formats/Tag.h\"\n#include <vector>\n#include <mpg123.h>")
            << "";
        QTest::newRow("the desktop: the player's commands, the toolkit's services, D-Bus, widgets")
            << "desktop/Drop.cpp"
            << QByteArray("#include \"forms/PlayerControl.h\"\n#include \"toolkit/ErrorHandler.h\"\n"
                          "#include \"device/Error.h\"\n#include <QDBusConnection>\n#include <QWidget>\n"
                          "#include <qpa/qplatformnativeinterface.h>")
            << "";
        QTest::newRow("the toolkit: widgets, SVG, the platform's own, generated headers")
            << "toolkit/Box.cpp"
            << QByteArray("#include <QtWidgets/QWidget>\n#include <QSvgRenderer>\n"
                          "#include <qpa/qplatformfontdatabase.h>\n#include \"formats/Version.h\"")
            << "";
        QTest::newRow("the program's entry: every layer, any Qt")
            << "app/Main.cpp"
            << QByteArray("#include \"forms/Tavell.h\"\n#include \"media/Output.h\"\n"
                          "#include \"toolkit/Slider.h\"\n#include <QtTest/QTest>")
            << "";
    }
    void refusesWhatCrossesTheLayers()
    {
        // Each row gets a folder of its own, so nothing an earlier row added can cause or hide a
        // fault.
        QFETCH(QString, file);
        QFETCH(QByteArray, includes);
        QFETCH(QString, fault);
        const TempDir tree;
        for (QDirIterator it(QStringLiteral(ORVIK_LAYER_TREE), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            // next() both moves the iterator and gives the path, so it is called once in each
            // round.
            const QString source = it.next();
            // The path relative to the tree keeps the layer's folder in the copy; a flat copy
            // would lose what the check judges by.
            tree.write(QDir(QStringLiteral(ORVIK_LAYER_TREE)).relativeFilePath(source), orvik::test::readAll(source));
        }
        tree.write(file, "// The row's file.\n" + includes + '\n');

        bool passed = false;
        const QStringList faults = faultsOver(tree.path(), passed);
        if (fault.isEmpty()) {
            QCOMPARE(faults, QStringList());
            QVERIFY(passed);
        } else {
            // The whole list is compared, so a second fault fails the row as well. For
            // "formats/Tag.cpp" the one line must begin "formats/Tag.cpp:2: ", relative to the
            // root although the check was given a full path.
            QCOMPARE(faults, QStringList{file + QStringLiteral(":2: ") + fault});
            // The exit status has to tell of the fault too, since a caller may look at nothing
            // else.
            QVERIFY(!passed);
        }
    }
};

// The test needs an application object without a window system, so it runs where there is no
// display.
QTEST_GUILESS_MAIN(LayerCheckTest)
#include "tst_check.moc"
