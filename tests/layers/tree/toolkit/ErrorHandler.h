#pragma once
// A service of the toolkit the desktop may use.
#include "device/Error.h"
