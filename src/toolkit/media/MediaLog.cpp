#include "MediaLog.h"

namespace orvik {
Q_LOGGING_CATEGORY(lcMedia, "orvik.media")
} // namespace orvik
