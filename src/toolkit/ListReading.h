// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvik {

// Thrown by ListReading::run() when the program ends before the work is done: the handler
// that waited for it ends without effect. The default error handler shows no box for it.
class ReadingAbandoned : public std::exception {
public:
    const char *what() const noexcept override { return "the program ended during a list's reading"; }
};

// A long list read on a worker thread, so that the windows and the sound go on while the
// disk brings it in. To the handler that reads, it is an ordinary call that takes its time,
// and the handler's steps keep their order.
//  - run(work) gives work to a worker thread and returns what work returns (or throws
//    what it throws) once it is done. Meanwhile the event loop goes on as it does while a
//    box is open: windows repaint, timers tick. Input from the user is held back by the
//    window system and reaches the windows once the handler is done, in the order typed.
//  - inTurn(command) is for commands that reach the player from elsewhere (the desktop's
//    requests, a drop, the main window closing): it runs the command at once while no
//    list is being read and none is waiting; else the command waits until no list is read
//    and all commands before it have run, and runs then, in the order they came. A
//    command whose context is gone by then does not run; errors escaping a command go
//    to the default error handler.
// Main thread only; work runs on another thread and may touch nothing of the windows.
class ListReading {
public:
    template <class T>
    static T run(std::function<T()> work)
    {
        auto result = std::make_shared<std::optional<T>>();
        runAside([result, work = std::move(work)] { result->emplace(work()); });
        return std::move(**result);
    }

    static bool inProgress();
    static void inTurn(QObject *context, std::function<void()> command);

    // Frees entries on the worker thread, after the readings given before: a million
    // of them take the main thread some 20 ms to free.
    static void discard(QStringList &&entries);

private:
    static void runAside(std::function<void()> work);
    static void runWaitingCommands();
};

} // namespace orvik
