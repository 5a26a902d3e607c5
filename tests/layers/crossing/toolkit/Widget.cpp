// A widget that reaches up into a window.
#include "forms/Window.h"
