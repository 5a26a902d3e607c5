// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaMessages.h"

#include "MediaLog.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

namespace orvik {

namespace {

// libasound's snd_lib_error_handler_t.
void logAlsaMessage(const char *file, int line, const char *function, int, const char *format, ...)
{
    if (!lcMedia().isDebugEnabled())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut at 511 characters; the text always ends in a null.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qCDebug(lcMedia, "ALSA %s:%d (%s): %s", file, line, function, text);
}

} // namespace

void routeAlsaMessagesToLog()
{
    // RTLD_NOLOAD finds the library only if the process already has it, and a hit counts as one
    // more reference to it.
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa)
        return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (auto setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(&logAlsaMessage);
    // Gives back the reference dlopen() took, so that libasound can still be unloaded by whoever
    // loaded it.
    dlclose(alsa);
}

} // namespace orvik
