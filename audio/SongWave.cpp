/*
 * Reads the song's wave header and copies it into the shared format, event and time blocks. While
 * WaveHeaderStale is false LoadSongWaveHeader returns at once, so a new SongWaveFileName takes
 * effect only with the flag set.
 */
#include "audio/SongWave.h"

#include "audio/AudioStrings.h"
#include "audio/AudioTime.h"
#include "audio/WaveErrorBox.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/StringTable.h"

TWaveEvent WaveEvent;
TWaveFileInfo SongWaveInfo;
bool WaveHeaderStale = true;
int16_t MultiChannelCount = 0;
std::string SongWaveFileName;
int WaveMaxAudioTracks = 4;

bool LoadSongWaveHeader() {
  if (!WaveHeaderStale) return true;
  TWaveFileInfo info;
  if (!ReadWaveHeader(SongWaveFileName, info, 0)) {
    WaveEvent = TWaveEvent{};
    return false;
  }
  int16_t multi = 0;
  if (info.channels >= 3) {
    if (WaveMaxAudioTracks < info.channels) {
      WaveErrorBox(LoadStringById(kStrMoreTracksThan) + " " + std::to_string(WaveMaxAudioTracks) + " " +
                   LoadStringById(kStrTracksToIncrease) + "'MaxAudioTracks=X'" + " " + LoadStringById(kStrSettingInDefine));
      WaveEvent = TWaveEvent{};
      return false;
    }
    multi = info.channels;
  }
  // Both checks are passed here; a refused file leaves SongWaveInfo, WaveFormat and
  // MultiChannelCount unchanged.
  WaveHeaderStale = false;
  MultiChannelCount = multi;
  SongWaveInfo = info;
  SongWaveInfo.name = SongWaveFileName;
  WaveFormat.rate = info.rate;
  WaveFormat.sourceBits = info.bits;
  // Describes the stream after the mix-down; SongWaveInfo keeps the file's own count.
  WaveFormat.channels = multi ? 2 : info.channels;
  WaveEvent = TWaveEvent{};
  // The mix-down makes a stereo stream of the same frames.
  WaveEvent.dataSize = multi ? info.dataSize / multi * 2 : info.dataSize;
  WaveEvent.fileSize = info.fileSize;
  WaveEvent.dataOffset = info.dataOffset;
  WaveEvent.name = SongWaveFileName;
  // Must follow the format fields and precede WaveBytesToMs, which depends on these sizes.
  RecomputeWaveSizes(WaveFormat);
  if (TimeVars) {
    // `false` uses the tempo segment that holds the end time, not the engine's current one.
    int32_t end = MsToTick(int32_t(WaveBytesToMs(WaveEvent.dataSize)), false);
    TimeVars->SongEnd = end;
    TimeVars->AudioEndTick = end;
  }
  return true;
}

void SetSongEndFromWave() {
  // Unlike the header load, this leaves SongEnd alone.
  if (TimeVars) TimeVars->AudioEndTick = MsToTick(int32_t(WaveBytesToMs(WaveEvent.dataSize)), false);
}

void ResetSongWaveState() {
  WaveEvent = TWaveEvent{};
  SongWaveInfo = TWaveFileInfo{};
  WaveHeaderStale = true;
  MultiChannelCount = 0;
  SongWaveFileName.clear();
  WaveMaxAudioTracks = 4;
  WaveFormat = TWaveFormat{};
  WaveFormatIsPcm = true;
}
