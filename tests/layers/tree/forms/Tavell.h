#pragma once
// The main window.
#include "forms/PlayerControl.h"
#include "toolkit/Slider.h"
