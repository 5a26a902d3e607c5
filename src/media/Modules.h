// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace orvik {

// The player's decoders and outputs are modules: shared objects, each linked with its own
// library (mpg123, libsndfile, FluidSynth, SDL2, libpulse), opened at their first use, so
// that a start maps none of those libraries and what they bring. A module named NAME is
// the file orvik-NAME.so and gives one function, orvik_NAME_module, which returns its
// table (a struct of function pointers whose first member is the player's version).
//
// The modules are looked for in one folder: ORVIK_MODULE_DIR when it is set (the tests'
// and benchmarks' build folder), else the program's private library folder, found from
// the program's own path as installed (bin/../lib/<multiarch>/orvik-media-player); the
// build tree keeps the same layout beside the built program.
//
// Any thread. A module is opened once and never closed; a module that cannot be opened
// (missing, of another version, without its function) is said once in the log and raises
// DeviceError with that reason at every use.
const void *moduleTable(const char *name);

// The table of module name, as the type Table the caller knows it by.
template <class Table> const Table &loadModule(const char *name) { return *static_cast<const Table *>(moduleTable(name)); }

// The folder the modules are looked for in.
QString moduleFolder();

} // namespace orvik
