// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopLog.h"

namespace orvik {
Q_LOGGING_CATEGORY(lcDesktop, "orvik.desktop", QtInfoMsg)
} // namespace orvik
