#include "DesktopLog.h"

namespace orvik {
Q_LOGGING_CATEGORY(lcDesktop, "orvik.desktop")
} // namespace orvik
