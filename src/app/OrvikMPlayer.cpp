// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the application object, the media device, the four windows, the
// desktop's ways in, the event loop.
#include "desktop/Desktop.h"
#include "desktop/SingleInstance.h"
#include "formats/Product.h"
#include "forms/PlayerControl.h"
#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "device/FileName.h"
#include "toolkit/ListReading.h"
#include "toolkit/MessageBoxes.h"
#include "media/AudioDevice.h"

#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

#include <unistd.h>
#include <utility>

namespace {

// Calls work once, on the turn of the event loop after the window's first expose, whose
// paint (drawn and flushed to the window system in the expose's handling) comes first: a
// long list given on the command line fills in after the window shows, not before. A
// window that is never exposed (started minimised, or a platform without exposes) gets
// the work after a second.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *window, std::function<void()> then)
        : QObject(window), handle(window->windowHandle()), work(std::move(then))
    {
        handle->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { start(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            handle->removeEventFilter(this);
            // Queued: the expose's paint runs first.
            QMetaObject::invokeMethod(
                this, [this] { start(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void start()
    {
        if (!work)
            return;
        handle->removeEventFilter(this);
        const std::function<void()> once = std::exchange(work, nullptr);
        deleteLater();
        once();
    }

    QWindow *handle;
    std::function<void()> work;
};

} // namespace

// The sound menu shows the program's icon beside its stream and matches the stream with
// the player by its process id. Under PulseAudio the player names both on its own
// connection; SDL's PipeWire output has no way to name them but PipeWire's client
// variables, read at each stream's start. Set here, before any thread runs (setenv is
// not safe beside threads that read the environment); a user's own setting stands.
void nameStreamsForPipeWire()
{
    if (qEnvironmentVariableIsSet("PIPEWIRE_PROPS"))
        return;
    const std::string props = std::string("{ application.icon_name=") + orvik::product::kApplicationId
                              + " application.process.id=" + std::to_string(getpid()) + " }";
    setenv("PIPEWIRE_PROPS", props.c_str(), 1);
}

int main(int argc, char **argv)
{
    nameStreamsForPipeWire();
    orvik::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QStringList arguments;
    // An empty argument names no file: the start is as without it.
    for (int i = 1; i < argc; ++i)
        if (*argv[i])
            arguments << orvik::decodeFileName(argv[i]);
    orvik::desktop::SingleInstance single;
    if (single.handedToRunningPlayer(arguments))
        return 0;

    auto device = orvik::createAudioDevice();
    orvik::QtMessageBoxes boxes;
    orvik::QtDialogs dialogs;
    orvik::ListReading lists;
    orvik::PlayerWindows windows({*device, *device, boxes, dialogs, lists}, arguments.isEmpty());
    TForm1 *const Form1 = windows.Form1();
    // The skin drew the program's icon for the main window; the others show the same.
    app.setWindowIcon(Form1->windowIcon());
    orvik::desktop::install(&Form1->control(), {Form1, windows.PlaylistF()});
    single.answerFor(&Form1->control());
    // Closing the main window ends the program and its sound, also when it closes before
    // the event loop runs (in a box of the start) or inside a modal box's loop: exit()
    // ends every loop that runs (quit() does nothing before the main loop), and the main
    // loop is not entered after it.
    bool ending = false;
    QObject::connect(Form1, &TForm1::closed, &app, [&] {
        ending = true;
        QCoreApplication::exit(0);
    });
    Form1->show();
    if (!arguments.isEmpty())
        new AfterFirstPaint(Form1,
                            [&] { lists.inTurn(Form1, [&] { orvik::desktop::playCommandLine(Form1->control(), arguments); }); });
    return ending ? 0 : app.exec();
}
