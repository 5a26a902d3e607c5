#pragma once
// The audio device may use the contract and the formats, by either spelling.
#include <QString>
#include "toolkit/Error.h"
#include "../../formats/Tag.h"
