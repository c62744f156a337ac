// Where the media clip window and its parts go: the window from the clip's
// kind and picture size, the optional HTML page under the clip, the screen;
// and what the window's once-a-second timer does (scroll bar, loop).
//
// Pixels throughout. The window's own frame: `border` on each side and the
// `caption` bar on top; `controls` is the height of the play/pause row with
// the position bar.
#pragma once
#include <cstdint>
#include <string>

struct ClipRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ClipRect&) const = default;
};

struct ClipLayoutInput {
  bool video = false;       // ".AVI", ".WMV" and the other picture clips
  bool wavAnchored = false; // a ".WAV" without a page sits on the main window's strip
  int anchorBottom = 0;     // that strip's bottom (screen y)
  int videoWidth = 0, videoHeight = 0;
  int htmlWidth = 0, htmlHeight = 0;  // 0 x 0: no page
  int border = 4, caption = 20, controls = 48;
  int closeHeight = 25;     // the Close button's height (sound clips show it)
  int screenWidth = 1280, screenHeight = 1024;
};

struct ClipLayout {
  ClipRect window;          // outer frame, screen coordinates
  ClipRect panel;           // the picture, client coordinates (0 x 0 for sound)
  ClipRect html;            // the page, client coordinates (0 x 0 for none)
  int controlsTop = 0;      // client y of the controls row
  bool closeVisible = true; // the Close button (not for pictures)
  int closeTop = 0;         // client y of the Close button
};

ClipLayout LayOutClipWindow(const ClipLayoutInput& in);

// The upper-case extension with its dot (".MID"); "" when there is none.
std::string ClipExtension(const std::string& path);
bool IsVideoClip(const std::string& upperExtension);  // ".AVI", ".WMV", ".MP4", ".MPG", ".MOV", ".MKV"

// One tick of the clip timer. The scroll bar shows trunc(position / length x
// 100) while the length is above 0; with looping on and the clip stopped at
// or past its end, it goes back to 0 and plays again.
struct ClipTick {
  int scrollPercent = -1;  // -1: leave the bar alone
  bool rewindAndPlay = false;
};
ClipTick ClipTimerTick(bool playing, bool loop, int64_t positionMs, int64_t lengthMs, bool stoppedAtEnd);
// The position a scroll bar move asks for: trunc(length x percent / 100).
int64_t ClipScrollTarget(int64_t lengthMs, int percent);
