#include "mainwindow/PlayQueue.h"

#include <algorithm>
#include <span>

#include "song/Transport.h"

std::vector<uint16_t> PlayQueue;
std::vector<uint16_t> PlayQueueOrder;
uint16_t PlayQueueCount = 0;
uint16_t PlayQueueIndex = 0;
uint8_t PlayAllMode = 0;

void ResetPlayQueue() {
  PlayQueue.clear();
  PlayQueueOrder.clear();
  PlayQueueCount = PlayQueueIndex = 0;
  PlayAllMode = 0;
}

void PlainSongOrder() {
  PlayQueueOrder.resize(PlayQueue.size());
  for (size_t i = 0; i < PlayQueueOrder.size(); ++i) PlayQueueOrder[i] = uint16_t(i);
}

void FillPlayQueue(const std::vector<uint16_t>& listSongs, bool single, int selected) {
  PlayQueue = listSongs;
  PlayQueueCount = uint16_t(std::min<size_t>(PlayQueue.size(), 0xFFFF));
  PlayQueue.resize(PlayQueueCount);
  if (single) {
    PlainSongOrder();
    PlayQueueIndex = PlayQueueCount == 0 ? 0 : uint16_t(std::clamp(selected, 0, PlayQueueCount - 1));
  } else {
    // Plain order, or a random one with RandomPlayback set.
    PlayQueueOrder.assign(PlayQueueCount, 0);
    ShuffleSongOrder(std::span<uint16_t>(PlayQueueOrder), PlayQueueIndex);
    PlayQueueIndex = 0;
  }
  PlayAllMode = single ? 0 : 1;
}

uint16_t QueuedSong() {
  if (PlayQueueCount == 0 || PlayQueueIndex >= PlayQueueOrder.size()) return 0;
  uint16_t slot = PlayQueueOrder[PlayQueueIndex];
  return slot < PlayQueue.size() ? PlayQueue[slot] : 0;
}

void AdvancePlayQueue() {
  if (PlayQueueCount == 0) return;
  PlayQueueIndex = uint16_t(PlayQueueIndex + 1 >= PlayQueueCount ? 0 : PlayQueueIndex + 1);
}
