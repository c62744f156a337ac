// Links clicked in the HTML panes and the page window, read raw from the
// href: what each one asks for, decided before anything runs.
//
// Kinds, first match wins:
// - "=..."  a page-button command string (ParseButtonCommand), any pane;
// - a name ending ".MID", ".AVI" or ".WAV" (any case): the clip window,
//   captioned "MIDI File", "Video Clip" or "Audio Clip" from the chapter
//   pane and without a caption from the contents pane;
// - "http:", "https:", "mailto:" and "www." (http:// put in front): the
//   desktop's browser (OpenWebAddress);
// - at least 5 characters holding ".HTM" (any case):
//   "%chapter,contents,=command" a combined link (either page may be empty),
//   "$page" the page in the pane that was clicked, any other page in the
//   contents pane.
// Page and media names are content names, relative to the content's root
// whichever page holds the link: a name with ".." ("..\x.htm") or an
// absolute one ("/etc/x.htm", "C:\x.htm", "\\host\x.htm") is refused, and
// the refusal names the link as the page wrote it. Anything else is ignored.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class LinkPane { Chapter, Contents };

enum class LinkKind {
  Ignored,   // not a link this program follows
  Refused,   // a page or clip name outside the content; nothing runs
  Command,   // command
  Media,     // page (the clip), captionId
  Web,       // command (the address)
  Page,      // page, pane
  Combined,  // chapterPage, page (contents), command (may be empty)
};

struct LinkAction {
  LinkKind kind = LinkKind::Ignored;
  LinkPane pane = LinkPane::Contents;  // where a page goes
  std::string page;         // content name, anchor kept ("Song007.htm#chorus")
  std::string chapterPage;  // combined links: the chapter pane's page, "" none
  std::string command;      // "=..." command string, or the web address
  uint16_t captionId = 0;   // clip window caption string; 0 none
};

inline constexpr uint16_t kStrMidiClipCaption = 814;
inline constexpr uint16_t kStrVideoClipCaption = 815;
inline constexpr uint16_t kStrAudioClipCaption = 816;

LinkAction ClassifyLink(std::string_view href, LinkPane from);

// The name up to, not including, its first "#".
std::string StripAnchor(std::string_view name);
// The anchor after the first "#", "" when none.
std::string AnchorOf(std::string_view name);

// A link's content name, unchanged; false when it is empty, absolute or
// holds "..".
bool CleanLinkName(std::string_view name, std::string& out);

// An address written without its scheme ("www.example.org", any case, with
// no "http://" anywhere) gets "http://" in front; any other is unchanged.
std::string NormalizeWebAddress(std::string_view address);
