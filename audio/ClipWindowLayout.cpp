/*
 * Works out the clip window's geometry and timer steps by arithmetic alone, with no state kept
 * between calls. LayOutClipWindow builds the client area up from its contents, adds the frame,
 * limits the result to the screen and places it last. ClipTimerTick and ClipScrollTarget convert
 * between play position and bar percent in opposite directions. IsVideoClip compares with
 * upper-case names, so it needs the form ClipExtension returns.
 */
#include "audio/ClipWindowLayout.h"

#include <algorithm>
#include <cctype>

#include "song/Rounding.h"

ClipLayout LayOutClipWindow(const ClipLayoutInput& in) {
  ClipLayout out;
  const bool page = in.htmlWidth > 0 && in.htmlHeight > 0;
  const int frameW = 2 * in.border, frameH = 2 * in.border + in.caption;
  int clientW = 0, clientH = 0;
  if (!in.video) {
    // Sound: the controls, then the page 2 pixels below, then the Close
    // button 5 pixels below them and 5 above the bottom.
    out.controlsTop = 0;
    clientH = in.controls + 5 + in.closeHeight + 5;
    // Taking the frame off here makes the outer window 40 pixels narrower than the screen: 1280
    // gives 1240.
    clientW = in.screenWidth - 40 - frameW;
    if (page) {
      out.html = {0, in.controls + 2, in.htmlWidth, in.htmlHeight};
      clientH += in.htmlHeight + 2;
      clientW = std::max(clientW, in.htmlWidth + 2);
    }
    out.closeVisible = true;
  } else {
    // Picture: the panel at its own size, the controls, the page below.
    clientW = in.videoWidth + 1;
    out.panel = {0, 0, in.videoWidth, in.videoHeight};
    out.controlsTop = in.videoHeight;
    clientH = in.videoHeight + in.controls + 5;
    if (page) {
      out.html = {0, in.videoHeight + in.controls + 2, in.htmlWidth, in.htmlHeight};
      clientH += in.htmlHeight + 2;
      clientW = std::max(clientW, in.htmlWidth + 2);
    }
    out.closeVisible = false;
    // Only a wide page makes this true. A 320 pixel picture over a 400 pixel page has a 402 pixel
    // client, so x is 41.
    if (clientW > in.videoWidth + 1) out.panel.x = (clientW - in.videoWidth) / 2;
  }
  if (page && clientW > in.htmlWidth) out.html.x = std::max(0, (clientW - in.htmlWidth) / 2);
  int w = clientW + frameW, h = clientH + frameH;
  h = std::min(h, in.screenHeight);
  w = std::min(w, in.screenWidth);
  clientH = h - frameH;
  out.closeTop = page && !in.video ? out.html.y + out.html.height + 5 : in.controls + 5;
  out.closeTop = std::min(out.closeTop, std::max(0, clientH - 5));
  int top = int(RoundEven((in.screenHeight - h) / 2.0L));
  // Puts the window's bottom edge on the strip; the max below keeps a tall window from starting
  // above the screen.
  if (in.wavAnchored && !page && !in.video) top = in.anchorBottom - h;
  const int left = int(RoundEven((in.screenWidth - w) / 2.0L));
  out.window = {std::max(0, left), std::max(0, top), w, h};
  return out;
}

std::string ClipExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder name: "songs.old/take" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

bool IsVideoClip(const std::string& e) {
  return e == ".AVI" || e == ".WMV" || e == ".MP4" || e == ".MPG" || e == ".MPEG" || e == ".MOV" || e == ".MKV";
}

ClipTick ClipTimerTick(bool playing, bool loop, int64_t positionMs, int64_t lengthMs, bool stoppedAtEnd) {
  ClipTick t;
  if (!playing) return t;
  // Multiplying first keeps the fraction until the division: 1500 of 4000 ms gives 37.
  if (lengthMs > 0) t.scrollPercent = int(std::clamp<int64_t>(positionMs * 100 / lengthMs, 0, 100));
  // `playing` must still be true for a clip that has run out, or the early return skips the loop.
  if (loop && stoppedAtEnd) {
    t.rewindAndPlay = true;
    t.scrollPercent = 0;
  }
  return t;
}

int64_t ClipScrollTarget(int64_t lengthMs, int percent) {
  return std::max<int64_t>(0, lengthMs) * std::clamp(percent, 0, 100) / 100;
}
