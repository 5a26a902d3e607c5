#pragma once
// A widget of the toolkit.
#include <QWidget>
#include "toolkit/Error.h"
