// Song selection: what the song box shows for a list, and the play queues
// that the song commands build (one song, a whole list, the favourites).
//
// Plain decisions over the content tables (SongListTable, SongTitleTable,
// FavoriteFlags, the sort switches); the window shows the result and hands
// the queue to song loading. Window thread only.
//
// Lists are addressed by list-box index (0 = list 1, record 0 of
// SongListTable). Only songs 1..SongCount can be members: song 0 does not
// exist, whatever its membership byte says.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the song box holds after a fill.
struct SongBoxContents {
  int listIndex = 0;
  std::vector<int32_t> songs;       // song numbers, in item order (SongBoxIndex)
  std::vector<std::string> items;   // item texts, in the content's code page
  int selectedIndex = -1;           // -1: the list is empty, nothing selected
  int selectedSong = 0;             // SongBoxSelection; 0 when nothing is selected
  bool favouriteTicked = false;     // the favourites box for the selected song
};

// Song box text of one song: "* " for a favourite, else two blanks; the
// title; ", " and the second name when there is one; cut to 255 bytes
// (never inside a double-byte pair); with ShowNumbersInTitles the song
// number and a blank in front.
std::string SongBoxItemText(int song);

// Fills the song box for a list: the members in ascending order, then sorted
// as the content asks (SortSongBox). Also writes SongBoxIndex (allocating it
// when needed). `keepIndex` is the box index to keep selected (-1: the
// first item); an index past the end selects the first item. A list index
// outside the table gives an empty box.
SongBoxContents FillSongBox(int listIndex, int keepIndex);

// The song-box index that holds `song`, -1 when the box lacks it.
int SongBoxIndexOf(const SongBoxContents& box, int song);

// A play queue to install: PlayQueue[0..n), PlayQueueOrder[0..n), the
// position and whether the whole queue plays.
struct QueuePlan {
  std::vector<uint16_t> songs;
  std::vector<uint16_t> order;  // position i plays songs[order[i]]
  uint16_t index = 0;
  bool playAll = false;
  int Count() const { return static_cast<int>(songs.size()); }
  // The song at the position; 0 for an empty queue.
  uint16_t SongAt(uint16_t position) const;
};

// One song, plain order, position 0 (next and previous replay it).
QueuePlan SingleSongQueue(int song);
// The whole song box: plays all, random order when RandomPlayback is set
// (ShuffleSongOrder and its generator).
QueuePlan ListQueue(std::span<const int32_t> songBox);
// The song box's favourites in song-box order; playAll is set even when
// none is marked (then the queue is empty and nothing plays).
QueuePlan FavouritesQueue(std::span<const int32_t> songBox);

// Next or previous position, wrapping at both ends; 0 for an empty queue.
uint16_t StepQueuePosition(uint16_t index, int count, bool forward);

// "Play song n": the list box goes to list 1 and the box selects the item of
// song n when list 1 has it (boxIndex -1 otherwise); the queue is song n
// alone, whatever list 1 holds. Refused (valid false) for n outside
// 1..SongCount.
struct PlaySongNumberPlan {
  bool valid = false;
  int listIndex = 0;
  int boxIndex = -1;
  QueuePlan queue;
};
PlaySongNumberPlan PlaySongNumber(int song, const SongBoxContents& listOneBox);

// Writes a plan into PlayQueue, PlayQueueOrder and PlayQueueCount (the
// tables are allocated when needed); the caller keeps the position.
void InstallQueuePlan(const QueuePlan& plan);

// The favourites check box clicked for `song`: true (the flag changed and
// the box is to be refilled keeping the selection) when `ticked` differs
// from the song's flag. Song 0 (nothing selected) changes nothing.
bool SetFavouriteFromBox(int song, bool ticked);
// "New Favorites File": every flag 1..400 cleared and the remembered file
// name emptied.
void ClearFavourites();

// What WM_PLAY_CURRENT_SONG (posted by a page button) does after the queued
// song has loaded: with temporary settings active, a button that did not
// switch looping on and a start bar 1..barCount, the position moves to that
// bar first; then the song plays unless a start is already under way.
struct PlayCurrentSongSteps {
  int seekBar = 0;   // 0: no move
  bool play = false;
};
PlayCurrentSongSteps PlayCurrentSongAfterButton(bool temporarySettingsActive, bool buttonSwitchedLooping,
                                                int startBar, int barCount, bool startingPlayback);
