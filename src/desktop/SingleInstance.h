// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <memory>

namespace orvik {
class PlayerControl;
}

namespace orvik::desktop {

// One player per user session. The first player to start owns the application id
// (product::kApplicationId) on the session bus and answers org.freedesktop.Application
// there, for as long as this object lives; a later start hands its files to it, or asks
// it to come to the front, and ends. The program makes one, before the windows exist.
// Main thread only.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // With the program's arguments (paths or file:// URIs). Returns true when a running
    // player of this session took them: this start should end at once with status 0 (it
    // has ended its launcher's startup notification on X11). Returns false when this start
    // is to be the player: it then owns the id if it could take it, and runs without when
    // there is no session bus or when the holder of the id does not answer.
    bool handedToRunningPlayer(const QStringList &arguments);

    // The player that answers for the id from now on, once its windows exist.
    void answerFor(PlayerControl *player);

    class Answer; // the object on the bus

private:
    std::unique_ptr<Answer> answer;
};

} // namespace orvik::desktop
