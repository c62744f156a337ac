/*
 * Asks for a song number, with 0 as the answer for cancel.
 */
#include "mainwindow/ui/PlaySongNumberPrompt.h"

#include "content/ContentDefinition.h"
#include "shared/StringTable.h"
#include "shared/ui/TINTEGEREDIT.h"

namespace {
constexpr uint16_t kStrPlaySongNumber = 926;
}

int AskPlaySongNumber(int currentSong, QWidget* owner) {
  // With 40 songs, 12 stays 12, but 0 or 41 becomes 1.
  int32_t value = currentSong >= 1 && currentSong <= SongCount ? currentSong : 1;
  if (!InputIntegerDialog(value, 1, SongCount, 0, LoadStringById(kStrPlaySongNumber), owner)) return 0;
  return value;
}
