// What the notation benchmarks share: one application and a song of
// sixteenths on both staves.
#pragma once

#include <QApplication>

#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsKeys.h"
#include "song/SongModel.h"

inline QApplication* BenchApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Sixteenths on both staves, `bars` bars of 4/4.
inline void MakeSixteenthsSong(int bars) {
  static bool blocks = AllocateEngineBlocks();
  (void)blocks;
  ResetSongModel();
  TempoVars->Resolution = 480;
  EnsureSongMaps();
  for (int i = 0; i < bars * 16; ++i) {
    InsertEvent(1, 0x90, uint8_t(72 + (i * 3) % 9), 90, i * 120, 110, false);
    InsertEvent(1, 0x90, uint8_t(43 + (i * 5) % 9), 80, i * 120, 110, false);
  }
  UserSettings.QuarterNotesPerScreen = 8;
}
