// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace orvik {
// MPRIS, the single instance and files handed over by the desktop.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
} // namespace orvik
