#pragma once

#include <QLoggingCategory>

namespace orvik {
// The audio device: outputs lost, found or missing, files that fail to decode.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
} // namespace orvik
