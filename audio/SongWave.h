// The song's wave file made current: its header read into WaveFormat and
// WaveEvent, the multi-channel count, and the song's end from its length.
//
// Threads: the window thread.
#pragma once
#include <cstdint>
#include <string>

#include "audio/WaveFile.h"

// The current audio data (one instance).
struct TWaveEvent {
  int64_t dataSize = 0;  // bytes; the stereo size for a file of 3 or 4 channels
  int64_t fileSize = 0;
  int32_t reserved = 0;
  int64_t dataOffset = 0;
  std::string name;
};
extern TWaveEvent WaveEvent;
// The header of the song's file as read (channels as in the file).
extern TWaveFileInfo SongWaveInfo;

extern bool WaveHeaderStale;        // set when a song is opened; cleared by a good read
extern int16_t MultiChannelCount;   // channels of a file of 3 or more, else 0
extern std::string SongWaveFileName;
// The content's MaxAudioTracks setting (0..4): the most channels a file may have.
extern int WaveMaxAudioTracks;

// When WaveHeaderStale is set, reads SongWaveFileName's header and makes it
// current; true when the current header is valid. A refused file shows its
// message, clears WaveEvent (nothing of the previous song plays) and leaves
// WaveHeaderStale set.
bool LoadSongWaveHeader();
// The end-of-audio tick from the current data size.
void SetSongEndFromWave();
// Back to the start values (tests).
void ResetSongWaveState();
