#include "mainwindow/BarTools.h"

#include <string>

#include "audio/AudioTime.h"
#include "content/BarArray.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"

void BarArrayFromMidiBars(bool songPlaying) {
  if (songPlaying) return;
  uint16_t bars = 0;
  uint8_t beat = 0;
  int32_t inBeat = 0;
  TickToBarBeatTick(TimeVars->SongEnd, bars, beat, inBeat);
  int n = bars;
  int records = static_cast<int>(BarArray.size());
  if (n > records) {
    std::string question = LoadStringById(kStrBarArrayLonger1) + " " + std::to_string(records) + LoadStringById(kStrBarArrayLonger2);
    if (AskYesNoText(question, 0)) ResizeBarArray(n);
    records = static_cast<int>(BarArray.size());
  }
  for (int i = 1; i <= n && i <= records; ++i) {
    int32_t tick = 0;
    BarBeatTickToTick(tick, uint16_t(i), 1, 0);
    SeekAllTracks(tick);
    BarArray[size_t(i - 1)].SamplePosition = int32_t(TickToSamplePosition(tick));
  }
  SeekAllTracks(TimeVars->PlayPosition);
  CountValidBars();
}

void ClickTrackFromBarArray() {
  if (BarCount <= 0) return;
  ClearTempoMap();
  for (int i = 1; i <= BarCount; ++i) {
    int32_t samples = BarArray[size_t(i - 1)].SamplePosition;
    if (samples == 0 && i != 1) continue;
    InsertEvent(kClickTrack, 0x90, 60, 100, SamplePositionToTick(samples, false), 18, false);
  }
}

int CountClickTrackNotes() {
  if (TrackVars->TrackEventCount[kClickTrack] == 0) return 0;
  int count = 0;
  for (NodeIndex n = TrackFirst[kClickTrack]; n != kNilNode; n = Node(n).next)
    if ((Node(n).status & 0xF0) == 0x90 && Node(n).Data1 % 12 == 0) ++count;
  return count;
}

int NextQueueIndex(int index, int count) {
  if (count <= 0) return 0;
  return index + 1 > count - 1 ? 0 : index + 1;
}

int PreviousQueueIndex(int index, int count) {
  if (count <= 0) return 0;
  return index <= 0 ? count - 1 : index - 1;
}
