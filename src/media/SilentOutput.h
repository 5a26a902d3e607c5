// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioOutput.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvik {

// No sound card, no sound server: a clock that pulls periods at a sound card's pace and
// drops them, so that the player still plays, in silence, and its position moves.
//
// Threads: as AudioOutput; its clock runs on a thread of its own ("orvik-silent").
class SilentOutput final : public AudioOutput {
public:
    SilentOutput(int rate, int frames);
    ~SilentOutput() override;
    SilentOutput(const SilentOutput &) = delete;
    SilentOutput &operator=(const SilentOutput &) = delete;

    void attach(Client client) override;
    void start() override;
    void lock() override { mutex.lock(); }
    void unlock() override { mutex.unlock(); }
    bool failed() const override { return false; }
    bool real() const override { return false; }
    QString driver() const override { return QStringLiteral("silent"); }

private:
    void run();

    const int rate;
    const int frames;
    std::vector<float> period;
    std::thread clock;
    // Under mutex: the clock's thread holds it while it pulls a period. Recursive, as the
    // other outputs' locks are.
    std::recursive_mutex mutex;
    std::condition_variable_any woken;
    Client client;
    bool started = false;
    bool quit = false;
};

} // namespace orvik
