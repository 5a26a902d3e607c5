// SPDX-License-Identifier: GPL-3.0-or-later
#include "SilentOutput.h"

#include <chrono>
#include <pthread.h>

namespace orvik {

// The clock thread waits for start(), then renders a period at a time under the mutex; its waits
// release the mutex, letting attach() swap the client between periods.
SilentOutput::SilentOutput(int outputRate, int periodFrames)
    : rate(outputRate), frames(periodFrames), period(std::size_t(2 * periodFrames))
{
    // Not in the initialiser list: mutex, woken and the flags are declared after clock, and run()
    // needs them constructed.
    clock = std::thread([this] { run(); });
    pthread_setname_np(clock.native_handle(), "orvik-silent");
}

SilentOutput::~SilentOutput()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    woken.notify_all();
    clock.join();
}

void SilentOutput::attach(Client given)
{
    std::lock_guard lock(mutex);
    client = std::move(given);
}

void SilentOutput::start()
{
    {
        std::lock_guard lock(mutex);
        started = true;
    }
    woken.notify_all();
}

void SilentOutput::run()
{
    const auto periodLength = std::chrono::nanoseconds(std::chrono::seconds(frames)) / rate;
    std::unique_lock<std::recursive_mutex> lock(mutex);
    woken.wait(lock, [this] { return started || quit; });
    auto due = std::chrono::steady_clock::now();
    while (!quit) {
        if (client.render)
            client.render(period.data(), frames);
        // Counted from the last due time, so rendering time adds no drift: 480 frames at 48000 Hz
        // are 10 ms.
        due += periodLength;
        woken.wait_until(lock, due, [this] { return quit; });
    }
}

} // namespace orvik
