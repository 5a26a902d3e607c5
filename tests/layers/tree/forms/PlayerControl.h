#pragma once
// The player's commands, for remote controls.
#include <QObject>
