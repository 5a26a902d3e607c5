// SPDX-License-Identifier: GPL-3.0-or-later
// The default error handler: the box the user sees, and the reason it leaves in the log,
// also where no box can show it.
#include "LogRecorder.h"
#include "RecordingBoxes.h"
#include "TestMain.h"

#include "device/Error.h"
#include "toolkit/ErrorHandler.h"

#include <stdexcept>

using orvik::test::LogRecorder;
using orvik::test::RecordingBoxes;

namespace {
// A box that cannot show itself.
class BrokenBoxes final : public orvik::MessageBoxes {
public:
    // This throws out of the call that reports an error, so the handler meets a second exception
    // while dealing with the first.
    void defaultError(const QString &) override { throw std::runtime_error("no display"); }
    void message(const QString &) override {}
    void errorBox(const QString &) override {}
};
} // namespace

// Each test throws inside ErrorHandler::run and then compares what reached the boxes and the log.
// The exception has to end in run: one that got out would end the test before its comparisons.
class ErrorHandlerTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test and each data row. The installed boxes are locals of the
    // test function, so the handler must not keep their address, and the "no boxes yet" row needs
    // it to hold none.
    void cleanup() { orvik::ErrorHandler::install(nullptr); }

    void showsTheBoxAndLogsTheReason_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("playerError");
        QTest::addColumn<QList<RecordingBoxes::Box>>("boxes");
        QTest::addColumn<QStringList>("log");
        const auto box = [](const char *text) { return QList<RecordingBoxes::Box>{{RecordingBoxes::Kind::DefaultError, text}}; };
        // No full stop after a closing parenthesis: it sorts before ".".
        QTest::newRow("player's error") << true << true << box("List index out of bounds (7)")
                                        << QStringList{"orvik.player warning: error: List index out of bounds (7)"};
        // The exception's text has no full stop. Its last letter sorts after ".", so one is added,
        // in the box and in the log alike.
        QTest::newRow("library's error") << true << false << box("Unexpected end of file.")
                                         << QStringList{"orvik.player warning: error: Unexpected end of file."};
        QTest::newRow("no boxes yet") << false << true << QList<RecordingBoxes::Box>{}
                                      << QStringList{
                                             "orvik.player warning: error with no box to show it: List index out of bounds (7)"};
    }
    void showsTheBoxAndLogsTheReason()
    {
        QFETCH(bool, installed);
        QFETCH(bool, playerError);
        RecordingBoxes boxes;
        // Without this call the recorder exists but is unknown to the handler, so its list has to
        // stay empty.
        if (installed)
            orvik::ErrorHandler::install(&boxes);
        LogRecorder log({"orvik.player"});
        orvik::ErrorHandler::run([&] {
            // One exception is the player's own type, with its text built from the index 7; the
            // other comes from the standard library.
            if (playerError)
                throw orvik::ListIndexError(7);
            throw std::runtime_error("Unexpected end of file");
        });
        QTEST(boxes.take(), "boxes");
        QTEST(log.take(), "log");
    }

    void aBoxThatFailsLeavesBothReasons()
    {
        BrokenBoxes boxes;
        orvik::ErrorHandler::install(&boxes);
        LogRecorder log({"orvik.player"});
        orvik::ErrorHandler::run([] { throw orvik::Error(QStringLiteral("Cannot open file")); });
        // The order counts: the original error first, then the box's own failure, whose text is
        // logged as thrown, without an added full stop.
        QCOMPARE(log.take(), (QStringList{"orvik.player warning: error: Cannot open file.",
                                          "orvik.player warning: the error box failed to show: no display"}));
    }
};

ORVIK_TEST_MAIN(ErrorHandlerTest)
#include "tst_errorhandler.moc"
