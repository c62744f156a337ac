// Sorting of song lists: the song box's song numbers by the content's sort
// numbers (SONGSORT#=) or by title (optionally second name first). A Shell
// sort in place; it is not stable, so equal keys may come out in any order.
#pragma once
#include <cstdint>
#include <span>

// Sorts `index` (song numbers 0..400) so that keys[entry] ascends. `keys`
// must hold an entry for every song number in `index`.
void SortIndexByKeys(std::span<int32_t> index, std::span<const int32_t> keys);

// Sorts the first `count` entries of SongBoxIndex by title bytes (unsigned,
// case-sensitive); with TrackSettings.SortBySecondTitle set, by second name
// first when the second names differ.
void SortSongList(int count);

// The song box order the content asks for: by SongSortNumbers when SONGSORT#=
// was given, else by title when SONGSORTING= is on, else unchanged.
void SortSongBox(int count);
