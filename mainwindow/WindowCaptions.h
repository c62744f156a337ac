// Which string ids give the main window's menu captions and tool-bar hints
// when captions are localised (a language module or a translator aid), and
// how a hint text is cut by the user's hint mode.
//
// Names are the object names of our own widgets and actions: the new tool
// bar's "dx" buttons stand for the old tool bar's buttons of the same role.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct CaptionId {
  std::string_view objectName;
  uint16_t id;
};

// The menus, sub-menus and menu items with a caption in the table.
std::span<const CaptionId> MenuCaptionIds();
// The tool-bar buttons and boxes with a hint in the table.
std::span<const CaptionId> ToolbarHintIds();
// The notation button's hint once start-up has finished and the song is a video.
inline constexpr uint16_t kStrVideoSongNotationHint = 1902;
inline constexpr std::string_view kNotationButtonName = "dxNButton";

struct HintText {
  std::string text;    // "" for no hint
  int displayMs = -1;  // how long the hint stays; -1 the desktop's own time
};
// By hint mode (settings byte 398): 0 no hint; 1 the text up to its first line
// feed, shown 2.5 s; any other mode the whole text, shown 7 s.
HintText LoadHintText(uint16_t id, int hintMode);
