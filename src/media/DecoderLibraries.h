// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fluidsynth.h>
#include <sndfile.h>

namespace orvik {

// FluidSynth and libsndfile, loaded with dlopen when the first MIDI or WAV file is opened
// instead of at the start: together they bring a dozen libraries more (PulseAudio, JACK,
// libinstpatch, readline, ...), whose relocations were a tenth of the start's work. Each
// member has the name and type of the library's own function. Any thread: the first call
// loads, later calls return the same functions. Throws DeviceError, with the loader's
// reason, when the library or one of its functions cannot be found.

// clang-format off
#define ORVIK_FLUIDSYNTH_FUNCTIONS(F)                                                            \
    F(new_fluid_settings) F(delete_fluid_settings) F(fluid_settings_setnum) F(fluid_settings_setstr) \
    F(fluid_settings_setint) F(fluid_settings_dupstr) F(fluid_free) F(fluid_set_log_function)        \
    F(new_fluid_synth) F(delete_fluid_synth) F(fluid_synth_sfload) F(fluid_synth_system_reset)       \
    F(fluid_synth_write_float) F(new_fluid_player) F(delete_fluid_player) F(fluid_player_add_mem)    \
    F(fluid_player_seek) F(fluid_player_play)
// clang-format on

#define ORVIK_SNDFILE_FUNCTIONS(F) F(sf_open_fd) F(sf_close) F(sf_seek) F(sf_readf_float) F(sf_strerror)

#define ORVIK_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
struct FluidSynthLibrary {
    ORVIK_FLUIDSYNTH_FUNCTIONS(ORVIK_LIBRARY_FUNCTION)
};
struct SndFileLibrary {
    ORVIK_SNDFILE_FUNCTIONS(ORVIK_LIBRARY_FUNCTION)
};
#undef ORVIK_LIBRARY_FUNCTION

const FluidSynthLibrary &fluidSynth();
const SndFileLibrary &sndFile();

} // namespace orvik
