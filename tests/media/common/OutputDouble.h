// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An output the test pulls by hand, and the output thread's opens answered from a script:
// the audio device's own path from the ring to an output, with no sound server or SDL
// driver in between.

#include "media/AudioOutput.h"
#include "media/OutputThread.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik::test {

// What the test holds of an output: it outlives the output, which the device closes on
// its output thread when it lets it go.
class PulledOutput {
public:
    // One period of a sound card, rendered by the device on the test's thread; empty while
    // the device has it detached (never attached, or let go).
    std::vector<float> pull(int frames)
    {
        std::lock_guard lock(mutex);
        if (!client.render)
            return {};
        std::vector<float> out(std::size_t(2 * frames));
        client.render(out.data(), frames);
        return out;
    }
    bool attached()
    {
        std::lock_guard lock(mutex);
        return bool(client.render);
    }
    // The server goes away, and the output says so as a sound server's library does.
    void fail()
    {
        std::lock_guard lock(mutex);
        broken = true;
        if (client.lost)
            client.lost();
    }
    bool closed() const { return gone; }

    // The output the device gets.
    std::unique_ptr<AudioOutput> output(std::shared_ptr<PulledOutput> self)
    {
        class Output final : public AudioOutput {
        public:
            explicit Output(std::shared_ptr<PulledOutput> held) : state(std::move(held)) {}
            ~Output() override { state->gone = true; }
            void attach(Client client) override
            {
                std::lock_guard lock(state->mutex);
                state->client = std::move(client);
            }
            void lock() override { state->mutex.lock(); }
            void unlock() override { state->mutex.unlock(); }
            bool failed() const override { return state->broken; }
            QString driver() const override { return QStringLiteral("pulled"); }

        private:
            std::shared_ptr<PulledOutput> state;
        };
        return std::make_unique<Output>(std::move(self));
    }

private:
    std::recursive_mutex mutex;
    AudioOutput::Client client; // under mutex
    std::atomic<bool> broken{false};
    std::atomic<bool> gone{false};
};

// The answers to the device's opens, in order: an output, or a refusal with its reason.
// An open with no answer yet waits for one, as an open of a slow server does, until
// release(); call that before the device goes, so that no open waits on a script that is
// gone.
class OutputScript {
public:
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        answered.notify_all();
    }

    std::shared_ptr<PulledOutput> give()
    {
        auto output = std::make_shared<PulledOutput>();
        answer({output, {}});
        return output;
    }
    void refuse(const QString &reason, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            answer({nullptr, reason});
    }
    // Opens the device has begun.
    int asked() const { return opens; }

    std::function<OpenedOutput(const OutputRequest &)> opener()
    {
        return [this](const OutputRequest &) {
            ++opens;
            std::unique_lock lock(mutex);
            answered.wait(lock, [this] { return !answers.empty() || released; });
            if (answers.empty())
                return OpenedOutput{nullptr, QStringLiteral("the test has ended")};
            Answer next = answers.front();
            answers.pop_front();
            if (!next.output)
                return OpenedOutput{nullptr, next.reason};
            return OpenedOutput{next.output->output(next.output), {}};
        };
    }

private:
    struct Answer {
        std::shared_ptr<PulledOutput> output;
        QString reason;
    };
    void answer(Answer a)
    {
        {
            std::lock_guard lock(mutex);
            answers.push_back(std::move(a));
        }
        answered.notify_all();
    }

    std::mutex mutex;
    std::condition_variable answered;
    std::deque<Answer> answers;
    bool released = false;
    std::atomic<int> opens{0};
};

} // namespace orvik::test
