/*
 * Keeps the position in the queue and reads songs through two tables: the position selects an
 * entry of PlayQueueOrder, and that entry a slot of PlayQueue. FillPlayQueue must run before
 * QueuedSong and AdvancePlayQueue have anything to work on.
 */
#include "mainwindow/PlayQueue.h"

#include <algorithm>
#include <span>

#include "song/Transport.h"

uint16_t PlayQueueIndex = 0;
uint8_t PlayAllMode = 0;

void ResetPlayQueue() {
  PlayQueueCount = 0;
  PlayQueueIndex = 0;
  PlayAllMode = 0;
}

void PlainSongOrder() {
  if (PlayQueueOrder.size() < PlayQueue.size()) PlayQueueOrder.resize(PlayQueue.size());
  for (size_t i = 0; i < PlayQueueOrder.size(); ++i) PlayQueueOrder[i] = uint16_t(i);
}

// Songs past the 65535th are dropped, since positions and order entries are 16 bits wide.
void FillPlayQueue(const std::vector<uint16_t>& listSongs, bool single, int selected) {
  // The tables keep their allocated size; only the first PlayQueueCount count.
  size_t count = std::min<size_t>(listSongs.size(), 0xFFFF);
  if (PlayQueue.size() < count) PlayQueue.resize(count);
  if (PlayQueueOrder.size() < count) PlayQueueOrder.resize(count);
  std::copy(listSongs.begin(), listSongs.begin() + ptrdiff_t(count), PlayQueue.begin());
  PlayQueueCount = int32_t(count);
  if (single) {
    PlainSongOrder();
    PlayQueueIndex = PlayQueueCount == 0 ? 0 : uint16_t(std::clamp(selected, 0, int(PlayQueueCount) - 1));
  } else {
    // Plain order, or a random one with RandomPlayback set.
    ShuffleSongOrder(std::span<uint16_t>(PlayQueueOrder.data(), count), PlayQueueIndex);
    PlayQueueIndex = 0;
  }
  PlayAllMode = single ? 0 : 1;
}

uint16_t QueuedSong() {
  // Both tables can be longer than the queue, so the count is tested as well as the table size.
  if (PlayQueueCount <= 0 || PlayQueueIndex >= PlayQueueCount || PlayQueueIndex >= PlayQueueOrder.size()) return 0;
  uint16_t slot = PlayQueueOrder[PlayQueueIndex];
  return slot < PlayQueue.size() ? PlayQueue[slot] : 0;
}

void AdvancePlayQueue() {
  if (PlayQueueCount <= 0) return;
  // The sum is an int, so 65535 + 1 does not wrap before the comparison; with 3 songs position 2
  // goes to 0.
  PlayQueueIndex = uint16_t(PlayQueueIndex + 1 >= PlayQueueCount ? 0 : PlayQueueIndex + 1);
}
