// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListReading.h"

#include "ErrorHandler.h"
#include "Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QQueue>
#include <QSocketNotifier>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace orvik {

namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> command;
};

int readings = 0; // lists being read: more than one while a box inside a reading reads one
QQueue<Waiting> waiting;

// The one thread that reads lists and frees long ones, in the order given. It is ended
// and joined as the application object goes, after the work it was given is done. Its
// hand-overs are a mutex and an eventfd, which ThreadSanitizer sees (it cannot see
// Qt's own locks).
class Worker {
public:
    static Worker &instance()
    {
        if (!current) {
            current = new Worker;
            qAddPostRoutine([] { delete std::exchange(current, nullptr); });
        }
        return *current;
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
    Worker() : thread([this] { run(); }) {}
    ~Worker()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }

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
    static inline Worker *current = nullptr;
};

// One reading's outcome, owned by the worker's job and by the waiting handler alike:
// when the program ends first, the job still has it to finish into.
struct Reading {
    Reading() : done(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Reading()
    {
        if (done >= 0)
            ::close(done);
    }
    std::function<void()> work;
    std::mutex mutex;
    bool finished = false;
    std::exception_ptr error;
    const int done; // written once the work is over
};

} // namespace

bool ListReading::inProgress() { return readings > 0; }

void ListReading::inTurn(QObject *context, std::function<void()> command)
{
    if (readings == 0 && waiting.isEmpty()) {
        ErrorHandler::run(command);
        return;
    }
    qCDebug(lcPlaylist) << "a command waits for the list being read";
    waiting.enqueue({context, std::move(command)});
}

void ListReading::runWaitingCommands()
{
    // A command may itself read a list; the rest then wait for that one.
    while (readings == 0 && !waiting.isEmpty()) {
        const Waiting next = waiting.dequeue();
        if (next.context)
            ErrorHandler::run(next.command);
    }
}

void ListReading::runAside(std::function<void()> work)
{
    auto reading = std::make_shared<Reading>();
    reading->work = std::move(work);
    if (reading->done < 0) {
        qCWarning(lcPlaylist) << "no eventfd for a reading aside; the list is read here";
        reading->work();
        return;
    }
    QEventLoop loop;
    QSocketNotifier over(reading->done, QSocketNotifier::Read);
    QObject::connect(&over, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    Worker::instance().give([reading] {
        std::exception_ptr error;
        try {
            reading->work();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(reading->mutex);
            reading->finished = true;
            reading->error = error;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(reading->done, &one, sizeof one);
    });
    const auto finished = [&] {
        const std::lock_guard lock(reading->mutex);
        return reading->finished;
    };

    ++readings;
    // User input stays queued in the window system meanwhile, so nothing the user does
    // acts on the list before it is in. QCoreApplication::exit() ends this loop too, or
    // keeps it from starting when it came first.
    if (!finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    --readings;
    if (readings == 0 && !waiting.isEmpty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &ListReading::runWaitingCommands, Qt::QueuedConnection);
    if (!finished())
        throw ReadingAbandoned();
    const std::lock_guard lock(reading->mutex);
    if (reading->error)
        std::rethrow_exception(reading->error);
}

void ListReading::discard(QStringList &&entries)
{
    Worker::instance().give([gone = std::move(entries)]() mutable { gone = QStringList(); });
}

} // namespace orvik
