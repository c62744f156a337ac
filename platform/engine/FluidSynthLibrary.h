// FluidSynth is not linked: its functions, declared by <fluidsynth.h> as
// usual, open the library at their first call (FluidSynthLibrary.cpp).
#pragma once

// The library's handle (loaded now if it was not), or nullptr when it
// could not be loaded.
void* FluidSynthLibrary();
