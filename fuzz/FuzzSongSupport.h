// The song model a MIDI file is read into, for the fuzz targets that read
// one: the engine's shared blocks at their start values and the tempo and
// meter maps, made once per process.
#pragma once
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/EngineBlocks.h"
#include "song/SongModel.h"

inline void FuzzSongModelOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  FuzzQuietMessages();
  if (!AllocateEngineBlocks()) std::abort();
  SetEngineBlockStartValues();
  EnsureSongMaps();
}
