// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListReading.h"

#include "ErrorHandler.h"
#include "Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace orvik {

namespace {

// What the user does to a window, as the window system hands it over.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Gives a window input that was held back, as the window system would have given it then.
void deliver(QWindow *window, QEvent *input)
{
    // Input to a window behind a modal box is dropped, as Qt drops it.
    if (QWindow *modal = QGuiApplication::modalWindow(); modal && modal != window)
        return;
    if (input->type() == QEvent::KeyPress) {
        // A key is a shortcut first, unless the focus overrides it.
        const auto *key = static_cast<const QKeyEvent *>(input);
        if (QWindowSystemInterface::handleShortcutEvent(window, key->timestamp(), key->key(), key->modifiers(),
                                                        key->nativeScanCode(), key->nativeVirtualKey(), key->nativeModifiers(),
                                                        key->text(), key->isAutoRepeat(), ushort(key->count())))
            return;
    }
    QCoreApplication::sendEvent(window, input);
}

} // namespace

// The one thread that reads lists and frees long ones, in the order given. Its hand-overs
// are a mutex and an eventfd, which ThreadSanitizer sees (it cannot see Qt's own locks).
class ListReading::Worker {
public:
    Worker() : thread([this] { run(); }) {}
    // Ends after the jobs given.
    ~Worker()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }

    void give(std::function<void()> job)
    {
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            const std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
};

// One reading: filled in by the worker, handed on by the main thread.
struct ListReading::Reading {
    QPointer<QObject> context;
    std::function<void()> then;
    std::mutex mutex;
    bool finished = false;
    std::exception_ptr error;

    bool isFinished()
    {
        const std::lock_guard lock(mutex);
        return finished;
    }
};

ListReading::ListReading() : worker(std::make_unique<Worker>())
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0) {
        finished = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(finished, &QSocketNotifier::activated, this, &ListReading::handOnFinished);
    } else {
        qCWarning(lcPlaylist) << "no eventfd for readings aside; lists are read where they are asked for";
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

ListReading::~ListReading()
{
    worker.reset();
    if (finished) {
        const int fd = int(finished->socket());
        delete finished;
        ::close(fd);
    }
    if (!readings.empty())
        qCDebug(lcPlaylist) << readings.size() << "list(s) read for nothing: the player ends";
}

bool ListReading::busy() const { return !readings.empty() || !waiting.isEmpty(); }

void ListReading::inTurn(QObject *context, std::function<void()> command)
{
    if (!busy()) {
        ErrorHandler::run(command);
        return;
    }
    qCDebug(lcPlaylist) << "a command waits for the list being read";
    waiting.enqueue({context, std::move(command)});
}

void ListReading::discard(QStringList &&entries)
{
    worker->give([gone = std::move(entries)]() mutable { gone = QStringList(); });
}

void ListReading::readAside(QObject *context, std::function<void()> work, std::function<void()> then)
{
    if (!finished) {
        work();
        then();
        return;
    }
    auto reading = std::make_shared<Reading>();
    reading->context = context;
    reading->then = std::move(then);
    readings.push_back(reading);
    worker->give([reading, work = std::move(work), done = int(finished->socket())] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(reading->mutex);
            reading->finished = true;
            reading->error = error;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(done, &one, sizeof one);
    });
}

void ListReading::handOnFinished()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(int(finished->socket()), &count, sizeof count);
    // Inside a box of the reading handed on before, the readings after it wait for it.
    if (handingOn)
        return;
    handingOn = true;
    while (!readings.empty() && readings.front()->isFinished()) {
        const std::shared_ptr<Reading> reading = readings.front();
        readings.pop_front();
        if (!reading->context)
            continue;
        ++running;
        ErrorHandler::run([&] {
            if (reading->error)
                std::rethrow_exception(reading->error);
            reading->then();
        });
        --running;
    }
    handingOn = false;
    runWaitingCommands();
}

void ListReading::runWaitingCommands()
{
    // Inside a box of a waiting command, the commands after it wait for it.
    if (runningWaiting)
        return;
    runningWaiting = true;
    // A command may itself read a list; the rest then wait for that one.
    while (readings.empty() && !waiting.isEmpty()) {
        const Waiting next = waiting.dequeue();
        if (!next.context)
            continue;
        ++running;
        ErrorHandler::run(next.command);
        --running;
    }
    runningWaiting = false;
}

bool ListReading::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && !isUserInput(type))
        return false;
    // While a reading's outcome or a waiting command runs, what it shows takes input: a
    // box of it is modal, and Qt gives no other window input then.
    if (running > 0 || !busy())
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Taken by the focus, the key reaches the window as a key, to be held back there.
        event->accept();
        return true;
    }
    if (!event->spontaneous() || !watched->isWindowType())
        return false;
    event->ignore(); // a close held back is not taken yet
    auto *window = static_cast<QWindow *>(watched);
    const std::shared_ptr<QEvent> input(event->clone());
    qCDebug(lcPlaylist) << "input waits for the list being read:" << type;
    waiting.enqueue({window, [window, input] { deliver(window, input.get()); }});
    return true;
}

} // namespace orvik
