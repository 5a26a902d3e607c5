#pragma once
// A window that reaches beside itself into the audio device.
#include "toolkit/media/Output.h"
