/*
 * Sorts song numbers in place with one exchange sort that takes its comparison as a parameter.
 * Keys and titles are looked up by song number at each comparison, so only the index entries move
 * and the tables they point into stay as they are. The song box entry point lets sort numbers win
 * over titles and limits the count to the size of SongBoxIndex.
 */
#include "content/SongSorting.h"

#include <string>
#include <utility>

#include "content/ContentDefinition.h"
#include "shared/SettingsBinary.h"

namespace {

// The gap-halving Shell sort: at each gap, passes until one swaps nothing.
template <class Before>
void ShellSort(std::span<int32_t> a, Before before) {
  size_t count = a.size();
  size_t gap = count;
  // A count of 10 gives gaps 5, 2 and 1. The passes at gap 1 compare neighbours until none swaps,
  // which is what makes the result fully sorted.
  while (gap > 1) {
    gap /= 2;
    bool swapped = true;
    while (swapped) {
      swapped = false;
      for (size_t c = 0; c + gap < count; ++c) {
        // The comparison must be strict: one that held for equal entries would swap them back and
        // forth without end.
        if (before(a[c + gap], a[c])) {
          std::swap(a[c + gap], a[c]);
          swapped = true;
        }
      }
    }
  }
}

// a sorts before b over a fixed field of `width` bytes (zero past the text).
bool FieldBefore(const std::string& a, const std::string& b, size_t width) {
  // The zero padding puts a shorter text first: for "AB" and "ABC" the third bytes are 0 and 'C'.
  for (size_t i = 0; i < width; ++i) {
    uint8_t x = i < a.size() ? static_cast<uint8_t>(a[i]) : 0;
    uint8_t y = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
    if (x != y) return x < y;
  }
  return false;
}

const TSongTitleRecord& TitleOf(int32_t song) {
  static const TSongTitleRecord none;
  if (song < 0 || song >= static_cast<int32_t>(SongTitleTable.size())) return none;
  return SongTitleTable[song];
}

}  // namespace

void SortIndexByKeys(std::span<int32_t> index, std::span<const int32_t> keys) {
  // A song number outside the keys sorts as key 0 instead of reading past the end.
  auto key = [&](int32_t s) { return s >= 0 && static_cast<size_t>(s) < keys.size() ? keys[s] : 0; };
  ShellSort(index, [&](int32_t a, int32_t b) { return key(a) < key(b); });
}

void SortSongList(int count) {
  if (count <= 1) return;
  if (static_cast<size_t>(count) > SongBoxIndex.size()) count = static_cast<int>(SongBoxIndex.size());
  bool bySecond = TrackSettings.SortBySecondTitle == 1;
  ShellSort(std::span<int32_t>(SongBoxIndex.data(), count), [&](int32_t a, int32_t b) {
    const TSongTitleRecord& ta = TitleOf(a);
    const TSongTitleRecord& tb = TitleOf(b);
    if (bySecond && ta.SecondName != tb.SecondName) return FieldBefore(ta.SecondName, tb.SecondName, kSecondNameLimit);
    return FieldBefore(ta.Title, tb.Title, kSongTitleLimit);
  });
}

void SortSongBox(int count) {
  if (count <= 1) return;
  if (static_cast<size_t>(count) > SongBoxIndex.size()) count = static_cast<int>(SongBoxIndex.size());
  if (SongSortGiven)
    SortIndexByKeys(std::span<int32_t>(SongBoxIndex.data(), count), SongSortNumbers);
  else if (SongSorting)
    SortSongList(count);
}
