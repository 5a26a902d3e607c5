#pragma once
// The audio device.
#include <QString>
#include "device/Error.h"
