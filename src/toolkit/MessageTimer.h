// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>

namespace orvik {

// A timer that is switched on and off like the player's message timers: switching on a
// timer that is already on does not restart its interval; switching it off stops its
// ticks at once. It fires in every event loop, modal ones included.
class MessageTimer : public QTimer {
    Q_OBJECT
public:
    MessageTimer(int intervalMs, QObject *parent) : QTimer(parent) { setInterval(intervalMs); }

    void setEnabled(bool on)
    {
        if (on && !isActive())
            start();
        else if (!on)
            stop();
    }
    bool enabled() const { return isActive(); }
};

} // namespace orvik
