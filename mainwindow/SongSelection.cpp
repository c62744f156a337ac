/*
 * Turns the content tables into song box contents and play queues. FillSongBox gathers a list's
 * members in the shared SongBoxIndex, sorts them there and returns a copy, whose song numbers can
 * then feed ListQueue or FavouritesQueue. The queue builders only return a QueuePlan; PlayQueue
 * and its order table change when InstallQueuePlan copies a plan into them. Item texts, the tick
 * and the favourites queue all read FavoriteFlags, so a box filled before a flag change shows the
 * old mark until it is filled again.
 */
#include "mainwindow/SongSelection.h"

#include <algorithm>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "content/SongSorting.h"
#include "shared/CommonHelpers.h"
#include "song/Transport.h"

namespace {

constexpr size_t kSongBoxTextLimit = 255;

// Cuts a code-page text to `limit` bytes without splitting a double-byte pair.
std::string CutBytes(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t i = 0;
  while (i < limit) {
    size_t step = IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
    // A pair that would straddle the limit is dropped whole: with limit 255 and a lead byte at
    // index 254, 254 bytes remain.
    if (i + step > limit) break;
    i += step;
  }
  text.resize(i);
  return text;
}

// Song 0 and numbers past the end of the flag table count as not marked, so callers need no range
// check.
bool IsFavourite(int song) {
  return song > 0 && song < static_cast<int>(FavoriteFlags.size()) && FavoriteFlags[song] != 0;
}

}  // namespace

std::string SongBoxItemText(int song) {
  std::string text = IsFavourite(song) ? "* " : "  ";
  if (song >= 0 && song < static_cast<int>(SongTitleTable.size())) {
    const TSongTitleRecord& record = SongTitleTable[song];
    text += record.Title;
    if (!record.SecondName.empty()) text += ", " + record.SecondName;
  }
  text = CutBytes(std::move(text), kSongBoxTextLimit);
  // The number goes on after the cut, so it takes nothing from the title's 255 bytes but can make
  // the item longer than that.
  if (ShowNumbersInTitles) text = std::to_string(song) + " " + text;
  return text;
}

SongBoxContents FillSongBox(int listIndex, int keepIndex) {
  SongBoxContents box;
  box.listIndex = listIndex;
  if (SongBoxIndex.size() < static_cast<size_t>(kSongTableSize)) SongBoxIndex.assign(kSongTableSize, 0);
  int count = 0;
  if (listIndex >= 0 && listIndex < static_cast<int>(SongListTable.size())) {
    const auto& members = SongListTable[static_cast<size_t>(listIndex)].Members;
    // Membership is indexed by song number, so the last usable one is size - 1; an empty table
    // gives -1 and the loop does not run.
    int last = std::min<int>(SongCount, static_cast<int>(members.size()) - 1);
    for (int song = 1; song <= last && count < kSongTableSize; ++song)
      if (members[static_cast<size_t>(song)] != 0) SongBoxIndex[static_cast<size_t>(count++)] = song;
  }
  // SortSongBox gets only the count and works on SongBoxIndex itself, so the copy below must come
  // after it. Entries from count on may be left from an earlier fill.
  SortSongBox(count);
  box.songs.assign(SongBoxIndex.begin(), SongBoxIndex.begin() + count);
  box.items.reserve(box.songs.size());
  for (int32_t song : box.songs) box.items.push_back(SongBoxItemText(song));
  if (count > 0) {
    box.selectedIndex = keepIndex >= 0 && keepIndex < count ? keepIndex : 0;
    box.selectedSong = box.songs[static_cast<size_t>(box.selectedIndex)];
    box.favouriteTicked = IsFavourite(box.selectedSong);
  }
  return box;
}

int SongBoxIndexOf(const SongBoxContents& box, int song) {
  auto it = std::find(box.songs.begin(), box.songs.end(), song);
  return it == box.songs.end() ? -1 : static_cast<int>(it - box.songs.begin());
}

// Goes through order first, then songs: with songs {7, 9} and order {1, 0}, position 0 gives 9.
// Either index out of range gives 0.
uint16_t QueuePlan::SongAt(uint16_t position) const {
  if (position >= order.size()) return 0;
  uint16_t entry = order[position];
  return entry < songs.size() ? songs[entry] : 0;
}

QueuePlan SingleSongQueue(int song) {
  QueuePlan plan;
  plan.songs = {static_cast<uint16_t>(song)};
  plan.order = {0};
  return plan;
}

namespace {

QueuePlan PlayAllQueue(std::vector<uint16_t> songs) {
  QueuePlan plan;
  plan.playAll = true;
  plan.songs = std::move(songs);
  plan.order.assign(plan.songs.size(), 0);
  // The order is sized to the songs beforehand, and an empty queue skips the shuffle and keeps
  // position 0.
  if (!plan.order.empty()) ShuffleSongOrder(plan.order, plan.index);
  return plan;
}

}  // namespace

QueuePlan ListQueue(std::span<const int32_t> songBox) {
  std::vector<uint16_t> songs;
  for (int32_t song : songBox) songs.push_back(static_cast<uint16_t>(song));
  return PlayAllQueue(std::move(songs));
}

QueuePlan FavouritesQueue(std::span<const int32_t> songBox) {
  std::vector<uint16_t> songs;
  for (int32_t song : songBox)
    if (IsFavourite(song)) songs.push_back(static_cast<uint16_t>(song));
  return PlayAllQueue(std::move(songs));
}

uint16_t StepQueuePosition(uint16_t index, int count, bool forward) {
  if (count <= 0) return 0;
  // An index left over from a longer queue is pulled back to the last entry before stepping: index
  // 9 of 5 becomes 4, so forward gives 0 and backward 3.
  int i = std::min<int>(index, count - 1);
  i = forward ? (i + 1) % count : (i == 0 ? count - 1 : i - 1);
  return static_cast<uint16_t>(i);
}

PlaySongNumberPlan PlaySongNumber(int song, const SongBoxContents& listOneBox) {
  PlaySongNumberPlan plan;
  if (song < 1 || song > SongCount) return plan;
  plan.valid = true;
  plan.listIndex = 0;
  // A song missing from the box leaves -1 here, yet the plan stays valid and still queues it.
  plan.boxIndex = SongBoxIndexOf(listOneBox, song);
  plan.queue = SingleSongQueue(song);
  return plan;
}

void InstallQueuePlan(const QueuePlan& plan) {
  if (PlayQueue.size() < static_cast<size_t>(kSongTableSize)) PlayQueue.assign(kSongTableSize, 0);
  if (PlayQueueOrder.size() < static_cast<size_t>(kSongTableSize)) PlayQueueOrder.assign(kSongTableSize, 0);
  // Songs beyond the table's size are dropped. Entries past n keep their old values, so
  // PlayQueueCount marks where the queue ends.
  size_t n = std::min<size_t>(plan.songs.size(), PlayQueue.size());
  std::copy_n(plan.songs.begin(), n, PlayQueue.begin());
  std::copy_n(plan.order.begin(), std::min(n, plan.order.size()), PlayQueueOrder.begin());
  PlayQueueCount = static_cast<int32_t>(n);
}

bool SetFavouriteFromBox(int song, bool ticked) {
  if (song < 1 || song >= static_cast<int>(FavoriteFlags.size())) return false;
  // Both sides are compared as booleans, so any nonzero flag counts as ticked.
  if ((FavoriteFlags[static_cast<size_t>(song)] != 0) == ticked) return false;
  FavoriteFlags[static_cast<size_t>(song)] = ticked ? 1 : 0;
  return true;
}

void ClearFavourites() {
  std::fill(FavoriteFlags.begin() + 1, FavoriteFlags.end(), 0);
  CurrentFavoritesFile.clear();
}

PlayCurrentSongSteps PlayCurrentSongAfterButton(bool temporarySettingsActive, bool buttonSwitchedLooping,
                                                int startBar, int barCount, bool startingPlayback) {
  PlayCurrentSongSteps steps;
  if (temporarySettingsActive && !buttonSwitchedLooping && startBar >= 1 && startBar <= barCount)
    steps.seekBar = startBar;
  // Independent of the move: a start under way suppresses play, but seekBar can still be set.
  steps.play = !startingPlayback;
  return steps;
}
