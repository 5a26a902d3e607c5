// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaLog.h"

namespace orvik {
Q_LOGGING_CATEGORY(lcMedia, "orvik.media", QtInfoMsg)
} // namespace orvik
