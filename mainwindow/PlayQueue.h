// The play queue: the songs of the current list in list order, the order
// they play in (plain or shuffled), and the position in it.
//
// Plain data and decisions; loading a song is SongLoader's business.
//
// The tables themselves belong to the content (content/ContentDefinition.h,
// content/SongLibrary.h): PlayQueue holds song numbers (from 1), one per
// song of the current list, in list order; queue position i plays
// PlayQueue[PlayQueueOrder[i]]; PlayQueueCount entries are in use.
#pragma once
#include <cstdint>
#include <vector>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"

extern uint16_t PlayQueueIndex;
// 1 while the whole queue plays (the next song follows at each song end).
extern uint8_t PlayAllMode;

void ResetPlayQueue();

// Fills the queue from a list's songs. With `single` the position is
// `selected` (clamped into the list) and the order plain; without it the
// position is 0 and the order shuffled when RandomPlayback is set, else
// plain. PlayAllMode := !single.
void FillPlayQueue(const std::vector<uint16_t>& listSongs, bool single, int selected);
// PlayQueueOrder[i] := i.
void PlainSongOrder();
// The song at the current position, 0 when the queue is empty.
uint16_t QueuedSong();
// The next position, back to 0 after the last.
void AdvancePlayQueue();
