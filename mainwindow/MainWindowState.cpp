/*
 * Defines the main window's shared globals with their start values, and fills the instrument names
 * from the string table.
 */
#include "mainwindow/MainWindowState.h"

#include "shared/StringTable.h"


uint8_t SongPlaying = 0;
uint8_t StartingPlayback = 0;
uint8_t SongLoading = 0;
int32_t CurrentSong = -1;
std::string SongMidiFileName;
uint8_t LoadedSongIsVideo = 0;
uint8_t GuitarWindowActive = 0;
int32_t SongLengthMs = 0;
int64_t AudioSamplePosition = 0;
uint8_t PreferredPlayMediaType = 2;

// Repeats the initialisers above, so a changed start value must change here too; GMPatchNames
// stays filled.
void ResetMainWindowState() {
  SongPlaying = StartingPlayback = SongLoading = 0;
  CurrentSong = -1;
  SongMidiFileName.clear();
  LoadedSongIsVideo = GuitarWindowActive = 0;
  SongLengthMs = 0;
  AudioSamplePosition = 0;
  PreferredPlayMediaType = 2;
}


std::array<std::string, 128> GMPatchNames;

bool LoadGMPatchNames() {
  for (int p = 0; p < 128; ++p) GMPatchNames[size_t(p)] = LoadStringById(uint16_t(68 + p));
  return true;
}
