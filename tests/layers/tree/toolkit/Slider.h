#pragma once
// A widget of the toolkit.
#include <QWidget>
#include "device/Error.h"
