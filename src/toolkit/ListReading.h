// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace orvik {

// Long lists read on a worker thread, so that the windows and the sound go on while the
// disk brings them in, and the player's commands that come meanwhile keep their order.
//  - read(context, work, then) gives work to the worker thread and returns at once. Once
//    work is done, its result goes to then on the main thread; an error escaping work or
//    then goes to the default error handler. Readings are handed on in the order given;
//    none is handed on when context is gone by then, or when this object goes first.
//  - inTurn(context, command) is for commands that reach the player from elsewhere (the
//    desktop's requests, a drop, the main window closing): it runs the command at once
//    while no list is being read and none waits; else the command waits until no list is
//    read and all commands before it have run, and runs then, in the order they came. A
//    command whose context is gone by then does not run; errors escaping a command go to
//    the default error handler.
//  - The user's input waits in the same way: while busy(), the keys, the clicks, the
//    wheel and the window manager's close that reach a window are held back and given to
//    it in their turn, so that nothing the user does acts on the list before it is in.
//    A box that a reading's then or a waiting command shows takes its input at once.
// Main thread only; work runs on another thread and may touch nothing of the windows.
class ListReading : public QObject {
    Q_OBJECT
public:
    ListReading();
    // Waits for the work given to the worker thread; what it read is handed on to no one.
    ~ListReading() override;

    template <class T> void read(QObject *context, std::function<T()> work, std::function<void(T)> then)
    {
        auto result = std::make_shared<std::optional<T>>();
        readAside(
            context, [result, work = std::move(work)] { result->emplace(work()); },
            [result, then = std::move(then)] { then(std::move(**result)); });
    }

    // A list is being read, or commands wait for one that was.
    bool busy() const;
    void inTurn(QObject *context, std::function<void()> command);

    // Frees entries on the worker thread, after the readings given before: a million
    // of them take the main thread some 20 ms to free.
    void discard(QStringList &&entries);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Reading;
    class Worker;
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> command;
    };

    void readAside(QObject *context, std::function<void()> work, std::function<void()> then);
    void handOnFinished();
    void runWaitingCommands();

    std::unique_ptr<Worker> worker;
    QSocketNotifier *finished = nullptr;           // the worker's word that a reading is over
    std::deque<std::shared_ptr<Reading>> readings; // given and not yet handed on, oldest first
    QQueue<Waiting> waiting;
    int running = 0; // a reading's then or a waiting command runs (a box of it may be open)
    bool handingOn = false;
    bool runningWaiting = false;
};

} // namespace orvik
