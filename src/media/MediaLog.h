// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace orvik {
// The audio device: outputs lost, found or missing, files that fail to decode.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
} // namespace orvik
