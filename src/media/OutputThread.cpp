// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputThread.h"

#include "AlsaMessages.h"
#include "Modules.h"
#include "PulseModule.h"
#include "SdlModule.h"
#include "device/MediaDevice.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace orvik {
namespace {

// About 46 ms at 44.1 kHz: a sound server wakes the player some twenty times a second,
// and a pause, stop or volume step is heard within two periods of the click.
constexpr int kOutputFrames = 2048;
// SDL's file and silent drivers have no server to spare; their shorter periods keep the
// end of a track close to its last frame.
constexpr int kPlainOutputFrames = 1024;
// How long after the first loadAhead() the output's module loads: past the start of the
// windows, and before a user who has just filled the list can press a key. A play sooner
// loads it itself.
constexpr auto kLoadAheadDelay = std::chrono::milliseconds(200);
// How long the destructor waits for the thread to close what it was given.
constexpr auto kEndWait = std::chrono::seconds(3);

const char kApplicationName[] = "Orvik Media Player";
const char kIconName[] = "org.orvik.MediaPlayer"; // the desktop entry's Icon
const char kPulseDriver[] = "pulseaudio";

// SDL's audio is one per process: the output threads of two devices (a device that ends
// while a hung server holds its thread, and the next one) take turns at it.
std::mutex &sdlAudio()
{
    static std::mutex mutex;
    return mutex;
}

// The drivers of a desktop, best first: PipeWire's own costs the least where it runs.
// Empty when the user has named one in SDL_AUDIODRIVER: then SDL follows that.
QList<QByteArray> driverOrder()
{
    if (qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) {
        const QByteArray named = qgetenv("SDL_AUDIODRIVER");
        return {named == kPulseDriver ? named : QByteArray()};
    }
    return {"pipewire", "pulseaudio", "alsa"};
}

int periodFor(const char *driver)
{
    const QByteArray name(driver ? driver : "");
    return name == "disk" || name == "dummy" ? kPlainOutputFrames : kOutputFrames;
}

} // namespace

// On the owner's thread. The output thread calls answer() by name, in a queued call: a
// call that carries nothing made on the output thread, as Qt's event queue locks in ways
// ThreadSanitizer cannot follow.
class OutputThread::Answers : public QObject {
    Q_OBJECT
public:
    explicit Answers(std::function<void()> handler) : answered(std::move(handler)) {}
public slots:
    void answer() { answered(); }

private:
    std::function<void()> answered;
};

struct OutputThread::Shared {
    struct Task {
        bool open = false; // dropped once the owner has gone (an open, a module loaded ahead)
        std::function<void(Shared &)> run;
    };

    // Under mutex.
    std::mutex mutex;
    std::condition_variable woken;
    std::deque<Task> tasks;
    QObject *answers = nullptr;                                // where an answer is posted; none once the owner has gone
    std::function<OpenedOutput(const OutputRequest &)> opener; // empty: openReal()
    OpenedOutput answer;
    bool answered = false;
    bool quit = false;
    bool finished = false;

    // The output thread's own.
    bool sdlUp = false; // SDL's audio is up, for this thread

    OpenedOutput openReal(const OutputRequest &request);
    void run();
};

OpenedOutput OutputThread::Shared::openReal(const OutputRequest &request)
{
    QList<QByteArray> order = driverOrder();
    // The driver that worked last goes first, without starting SDL's audio anew.
    if (!request.lastDriver.isEmpty() && order.removeAll(request.lastDriver.toUtf8()) > 0)
        order.prepend(request.lastDriver.toUtf8());
    QString problem, serversProblem;
    for (const QByteArray &candidate : order) {
        QString why;
        if (candidate == kPulseDriver) {
            // PulseAudio through its own library: SDL can neither rewrite what it has
            // queued there nor keep a large buffer without answering late.
            const PulseOutput::Names names{QString::fromLatin1(kApplicationName), QString::fromLatin1(kIconName), request.title,
                                           QStringLiteral("music")};
            bool reached = false;
            const PulseModule *pulse = nullptr;
            try {
                pulse = &loadModule<PulseModule>("pulse");
            } catch (const DeviceError &e) {
                problem = e.text();
                continue;
            }
            if (std::unique_ptr<AudioOutput> out = pulse->open(request.rate, names, &why, &reached))
                return {std::move(out), {}};
            if (reached && serversProblem.isEmpty())
                serversProblem = QStringLiteral("PulseAudio: ") + why;
            problem = why;
            continue;
        }
        const SdlModule *sdl = nullptr;
        try {
            sdl = &loadModule<SdlModule>("sdl");
        } catch (const DeviceError &e) {
            problem = e.text();
            continue;
        }
        std::lock_guard sdlLock(sdlAudio());
        // What the desktop's sound menu shows: the program, its icon and the track.
        sdl->nameStreams(kApplicationName, request.title);
        const char *current = sdlUp ? sdl->currentDriver() : nullptr;
        if (!current || (!candidate.isEmpty() && candidate != current)) {
            if (sdlUp)
                sdl->stopAudio();
            sdlUp = sdl->startAudio(candidate.isEmpty() ? nullptr : candidate.constData(), &why);
            routeAlsaMessagesToLog();
        }
        if (!sdlUp) {
            problem = why;
            continue;
        }
        if (std::unique_ptr<AudioOutput> out = sdl->open(request.rate, periodFor(sdl->currentDriver()), &why))
            return {std::move(out), {}};
        problem = why;
    }
    return {nullptr, serversProblem.isEmpty() ? problem : serversProblem};
}

void OutputThread::Shared::run()
{
    pthread_setname_np(pthread_self(), "orvik-output");
    std::unique_lock lock(mutex);
    for (;;) {
        woken.wait(lock, [this] { return quit || !tasks.empty(); });
        if (tasks.empty())
            break;
        Task task = std::move(tasks.front());
        tasks.pop_front();
        if (quit && task.open)
            continue;
        lock.unlock();
        task.run(*this);
        lock.lock();
    }
    OpenedOutput unclaimed = std::move(answer);
    lock.unlock();
    unclaimed.output.reset();
    if (sdlUp) {
        std::lock_guard sdl(sdlAudio());
        loadModule<SdlModule>("sdl").stopAudio();
    }
    lock.lock();
    finished = true;
    woken.notify_all();
}

OutputThread::OutputThread(std::function<void()> answered, std::function<OpenedOutput(const OutputRequest &)> open)
    : answers(std::make_unique<Answers>(std::move(answered))), shared(std::make_shared<Shared>())
{
    shared->answers = answers.get();
    shared->opener = std::move(open);
    // The thread holds the shared state, so that one left to a hung server outlives this.
    std::thread([state = shared] { state->run(); }).detach();
}

OutputThread::~OutputThread()
{
    std::unique_lock lock(shared->mutex);
    shared->quit = true;
    shared->answers = nullptr;
    shared->woken.notify_all();
    shared->woken.wait_for(lock, kEndWait, [this] { return shared->finished; });
}

void OutputThread::open(const OutputRequest &request)
{
    std::lock_guard lock(shared->mutex);
    shared->tasks.push_back({true, [request](Shared &s) {
                                 OpenedOutput opened = s.opener ? s.opener(request) : s.openReal(request);
                                 std::unique_lock done(s.mutex);
                                 if (!s.answers) { // the owner has gone
                                     done.unlock();
                                     return;
                                 }
                                 s.answer = std::move(opened);
                                 s.answered = true;
                                 QMetaObject::invokeMethod(s.answers, "answer", Qt::QueuedConnection);
                             }});
    shared->woken.notify_all();
}

void OutputThread::close(std::unique_ptr<AudioOutput> output, bool forgetDriver)
{
    std::lock_guard lock(shared->mutex);
    // Held by a shared pointer only because a task must be copyable.
    std::shared_ptr<AudioOutput> closing(std::move(output));
    shared->tasks.push_back({false, [closing, forgetDriver](Shared &s) mutable {
                                 std::lock_guard sdl(sdlAudio());
                                 closing.reset();
                                 if (forgetDriver && s.sdlUp) {
                                     loadModule<SdlModule>("sdl").stopAudio();
                                     s.sdlUp = false;
                                 }
                             }});
    shared->woken.notify_all();
}

void OutputThread::loadAhead()
{
    if (std::exchange(loadedAhead, true) || shared->opener)
        return;
    // Loaded at once, SDL's X, Wayland and ALSA libraries were mapped while the windows
    // were being made after the start-up scan, and the first paint came about 4 ms later.
    QTimer::singleShot(kLoadAheadDelay, answers.get(), [state = shared] {
        std::lock_guard lock(state->mutex);
        state->tasks.push_back({true, [](Shared &) {
                                    try {
                                        moduleTable(driverOrder().constFirst() == kPulseDriver ? "pulse" : "sdl");
                                    } catch (const DeviceError &) {
                                        // The open tries it again and says why.
                                    }
                                }});
        state->woken.notify_all();
    });
}

std::optional<OpenedOutput> OutputThread::take()
{
    std::lock_guard lock(shared->mutex);
    if (!std::exchange(shared->answered, false))
        return std::nullopt;
    return std::move(shared->answer);
}

} // namespace orvik

#include "OutputThread.moc"
