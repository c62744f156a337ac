// Main-window state that several parts of the program read. Owned by the
// main window's thread; the engine never touches these.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "audio/Pitch.h"
#include "audio/SongWave.h"

// Playback and loading.
extern uint8_t SongPlaying;        // a song plays (set by PlayCurrentSong)
extern uint8_t StartingPlayback;   // PlayCurrentSong runs
extern uint8_t SongLoading;        // LoadQueuedSong runs

// The loaded song's number, -1 for none.
extern int32_t CurrentSong;
// Full name of the loaded MIDI file; empty when the song has none. The
// media file's is SongWaveFileName (audio/SongWave.h).
extern std::string SongMidiFileName;
extern uint8_t LoadedSongIsVideo;
extern uint8_t GuitarWindowActive;
extern int32_t SongLengthMs;
// The heard position as a 44.1 kHz sample number (the timeline reads it).
extern int64_t AudioSamplePosition;
// The user's chosen play type (PlayMediaType follows what the song has).
extern uint8_t PreferredPlayMediaType;

// The General MIDI instrument names in program order (strings 68..195),
// filled at start-up by LoadGMPatchNames.
extern std::array<std::string, 128> GMPatchNames;
bool LoadGMPatchNames();

// Back to the start values (tests).
void ResetMainWindowState();
