// "Play Song #": the number box titled with string 926, starting at the
// current song, taking 1..SongCount only (an entry outside shows the range
// message and the box stays).
#pragma once

class QWidget;

// The chosen song number, or 0 when the user cancelled.
int AskPlaySongNumber(int currentSong, QWidget* owner);
