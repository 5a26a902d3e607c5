#pragma once
// The audio device.
#include <QString>
#include "toolkit/Error.h"
