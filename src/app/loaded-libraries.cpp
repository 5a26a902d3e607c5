// SPDX-License-Identifier: GPL-3.0-or-later
// Never installed nor run: a program linked with the libraries the player opens only when
// it first needs them (FluidSynth for MIDI, libsndfile for WAV), so that the Debian
// package's dependencies on them are worked out from the very libraries the build found
// (debian/rules hands it to dh_shlibdeps) instead of from a list kept by hand.
extern "C" const char *fluid_version_str();
extern "C" const char *sf_version_string();

int main() { return fluid_version_str() && sf_version_string() ? 0 : 1; }
