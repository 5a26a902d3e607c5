// SPDX-License-Identifier: GPL-3.0-or-later
// An MP3 decoder module left from another version of the player: its table's layout may
// differ, so the player must not call it.
#include "media/Decoder.h"

#include <cstdlib>

namespace {

std::unique_ptr<orvik::Decoder> open(orvik::MediaFile, int, const QString &) { std::abort(); }

const orvik::DecoderModule staleModule{"0.9.0", &open, nullptr};

} // namespace

extern "C" Q_DECL_EXPORT const orvik::DecoderModule *orvik_mp3_module() { return &staleModule; }
