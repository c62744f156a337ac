// What the notation window's source files share: the tool strip's height,
// the window's string ids and private message, the song's ticks per quarter.
// Private to notation/ui/TStaffWindow*.cpp.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/ui/Messages.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace staff_window {

inline int R(long double v) { return int(RoundEven(v)); }

inline constexpr int kTopMargin = 35;
inline constexpr uint16_t kStrOptions = 457, kStrMode = 458, kStrPrint = 459, kStrCaption = 460, kStrPlaying = 468,
                          kStrEmptyTrack = 469, kStrNotation = 470, kStrUntitled = 474, kStrPage = 492,
                          kStrPrinting = 504, kStrOnThe = 505, kStrClean = 1432, kStrPreview = 9876,
                          kStrNothingToPrint = 9871;
// The tool strip's hints.
inline constexpr uint16_t kHintOptions = 1467, kHintPitchPanel = 1468, kHintClean = 1469, kHintZoomOut = 1470,
                          kHintZoomIn = 1471, kHintStepBack = 1482, kHintStepForward = 1483, kHintChordBack = 1484,
                          kHintChordForward = 1485, kHintMode = 1486, kHintPrint = 1487;
// Posted after a print or a preview: the window reads the song again.
inline constexpr uint32_t kMsgStaffRefresh = WM_USER + 1;

inline int Ppq() { return TempoVars ? std::max<int>(1, TempoVars->Resolution) : 480; }

}  // namespace staff_window
