/*
 * Turns a raw href into a LinkAction without running anything. ClassifyLink tests the kinds in a
 * fixed order, and that order settles links that would fit more than one. Page and clip names go
 * through CleanLinkName, which checks the part before the anchor but hands back the whole name. A
 * rejected name returns a fresh Refused action, so no half-filled page or command reaches the
 * caller.
 */
#include "mainwindow/HtmlLinks.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "shared/ContentPath.h"

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values, so bytes above 127 must go through unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

// Absolute on any system the content may have been written for.
bool IsAbsoluteName(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '/') return true;
  if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') return true;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return true;
  // "file:///etc/x.htm" and any other scheme: an address, not a content name.
  size_t i = 0;
  while (i < name.size() && (std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '+' || name[i] == '-' ||
                             name[i] == '.'))
    ++i;
  return i >= 2 && i < name.size() && name[i] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

uint16_t MediaCaption(std::string_view name) {
  std::string file = Upper(StripAnchor(name));
  // Without this check the subtraction below would wrap around for a short name and substr would
  // throw.
  if (file.size() < 4) return 0;
  std::string tail = file.substr(file.size() - 4);
  if (tail == ".MID") return kStrMidiClipCaption;
  if (tail == ".AVI") return kStrVideoClipCaption;
  if (tail == ".WAV") return kStrAudioClipCaption;
  return 0;
}

// Splits at the first two commas: chapter page, contents page, the rest.
// The command may hold commas of its own ("...;Twinkle, Twinkle").
void SplitCombined(std::string_view text, std::string& a, std::string& b, std::string& c) {
  // "a.htm,b.htm,=x,y" gives "a.htm", "b.htm" and "=x,y". Outputs for absent parts are left
  // untouched, so the caller passes empty strings.
  size_t first = text.find(',');
  a = std::string(text.substr(0, first));
  if (first == std::string_view::npos) return;
  std::string_view rest = text.substr(first + 1);
  size_t second = rest.find(',');
  b = std::string(rest.substr(0, second));
  if (second != std::string_view::npos) c = std::string(rest.substr(second + 1));
}

LinkAction Refused() {
  LinkAction action;
  action.kind = LinkKind::Refused;
  return action;
}

}  // namespace

std::string StripAnchor(std::string_view name) { return std::string(name.substr(0, name.find('#'))); }

std::string AnchorOf(std::string_view name) {
  size_t hash = name.find('#');
  return hash == std::string_view::npos ? std::string() : std::string(name.substr(hash + 1));
}

bool CleanLinkName(std::string_view name, std::string& out) {
  if (name.empty() || IsAbsoluteName(name)) return false;
  std::vector<std::string> parts;
  std::string file = StripAnchor(name);
  // A bare anchor such as "#top" has no file name left and is refused.
  if (file.empty()) return false;
  if (SplitContentName(file, parts) != ContentNameError::None) return false;
  out = std::string(name);
  return true;
}

LinkAction ClassifyLink(std::string_view href, LinkPane from) {
  LinkAction action;
  action.pane = LinkPane::Contents;
  if (href.empty()) return action;
  if (href[0] == '=') {
    action.kind = LinkKind::Command;
    action.command = std::string(href);
    return action;
  }
  if (uint16_t caption = MediaCaption(href); caption != 0 && href[0] != '%') {
    if (!CleanLinkName(href, action.page)) return Refused();
    action.kind = LinkKind::Media;
    action.captionId = from == LinkPane::Chapter ? caption : 0;
    return action;
  }
  if (StartsWithNoCase(href, "http:") || StartsWithNoCase(href, "https:") || StartsWithNoCase(href, "mailto:") ||
      StartsWithNoCase(href, "www.")) {
    action.kind = LinkKind::Web;
    action.command = NormalizeWebAddress(href);
    return action;
  }
  if (href.size() < 5 || Upper(href).find(".HTM") == std::string::npos) return action;
  if (href[0] == '%') {
    std::string chapter, contents, command;
    SplitCombined(href.substr(1), chapter, contents, command);
    if (!chapter.empty() && !CleanLinkName(chapter, action.chapterPage)) return Refused();
    if (!contents.empty() && !CleanLinkName(contents, action.page)) return Refused();
    // A third part without a leading '=' is dropped, and the pages are still shown.
    if (!command.empty() && command[0] == '=') action.command = command;
    action.kind = LinkKind::Combined;
    return action;
  }
  std::string_view name = href;
  if (name[0] == '$') {
    name.remove_prefix(1);
    action.pane = from;
  }
  if (!CleanLinkName(name, action.page)) return Refused();
  action.kind = LinkKind::Page;
  return action;
}

std::string NormalizeWebAddress(std::string_view address) {
  std::string upper = Upper(address);
  if (upper.rfind("WWW", 0) == 0 && upper.find("HTTP://") == std::string::npos) return "http://" + std::string(address);
  return std::string(address);
}
