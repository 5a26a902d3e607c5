// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecoderLibraries.h"

#include "MediaLog.h"
#include "device/MediaDevice.h"

#include <QString>

#include <dlfcn.h>
#include <mutex>

namespace orvik {

namespace {

// Opens `soname` and fills `library` with its functions, once; the reason of a failure
// is kept and thrown again to every later caller.
template <class Library, class Fill> const Library &load(const char *soname, Fill fill)
{
    static Library library;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [&] {
        // Global, as if linked: the MIDI decoder finds FluidSynth's OpenMP runtime by name.
        void *handle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            failure = QStringLiteral("Cannot load %1: %2").arg(QLatin1String(soname), QString::fromLocal8Bit(dlerror()));
        } else if (const char *missing = fill(handle, library)) {
            failure = QStringLiteral("%1 has no %2").arg(QLatin1String(soname), QLatin1String(missing));
        }
        if (!failure.isEmpty())
            qCWarning(lcMedia, "%s", qPrintable(failure));
    });
    if (!failure.isEmpty())
        throw DeviceError(failure);
    return library;
}

// Sets one member from the library; the name of the first that is missing, else null.
#define ORVIK_RESOLVE(name)                                                                                                      \
    if (!(library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name))))                                        \
        return #name;

} // namespace

const FluidSynthLibrary &fluidSynth()
{
    return load<FluidSynthLibrary>(ORVIK_FLUIDSYNTH_SONAME, [](void *handle, FluidSynthLibrary &library) -> const char * {
        ORVIK_FLUIDSYNTH_FUNCTIONS(ORVIK_RESOLVE)
        return nullptr;
    });
}

const SndFileLibrary &sndFile()
{
    return load<SndFileLibrary>(ORVIK_SNDFILE_SONAME, [](void *handle, SndFileLibrary &library) -> const char * {
        ORVIK_SNDFILE_FUNCTIONS(ORVIK_RESOLVE)
        return nullptr;
    });
}

} // namespace orvik
