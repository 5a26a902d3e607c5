// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListReading.h"

#include "ErrorHandler.h"
#include "Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QQueue>
#include <QThreadPool>

namespace orvik {

namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> command;
};

int readings = 0; // lists being read: more than one while a box inside a reading reads one
QQueue<Waiting> waiting;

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
    struct Job {
        std::function<void()> work;
        std::exception_ptr error;
        QPromise<void> done;
    };
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    const QFuture<void> done = job->done.future();
    job->done.start();
    // The job owns what it works on: when the program ends first, it finishes on its own
    // and the application waits for the pool's threads as it goes.
    QThreadPool::globalInstance()->start([job] {
        try {
            job->work();
        } catch (...) {
            job->error = std::current_exception();
        }
        job->done.finish();
    });

    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(done);
    ++readings;
    // User input stays queued in the window system meanwhile, so nothing the user does
    // acts on the list before it is in. QCoreApplication::exit() ends this loop too, or
    // keeps it from starting when it came first.
    if (!done.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    --readings;
    if (readings == 0 && !waiting.isEmpty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &ListReading::runWaitingCommands, Qt::QueuedConnection);
    if (!done.isFinished())
        throw ReadingAbandoned();
    // finish() and isFinished() meet at the future's lock: the error is the worker's last.
    if (job->error)
        std::rethrow_exception(job->error);
}

} // namespace orvik
