#include "mainwindow/HtmlLinkDispatch.h"

#include <algorithm>
#include <cctype>

#include "content/ContentDefinition.h"
#include "shared/ContentPath.h"
#include "shared/StringTable.h"

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The file name of a content name: after its last "\" or "/".
std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

constexpr uint16_t kStrNameOutside = 9754;
constexpr uint16_t kStrNotInContent = 9763;

// A page that is not there, or that a link leads out of the set, is named in
// a message and the pane keeps the page it shows.
void ShowInPane(LinkPane pane, const std::string& page, HtmlLinkHost& host) {
  std::string name = StripAnchor(page);
  std::string folder = host.DataFileFolder(name);
  if (folder.empty()) return;  // the locator has said why
  auto found = ResolveContentName(folder, name);
  if (!found) return host.ShowRefusal(LoadStringById(kStrNameOutside) + " " + name);
  if (!found->exists) return host.ShowRefusal(LoadStringById(kStrNotInContent) + " " + name);
  host.ShowPage(pane, folder, page);
  if (pane != LinkPane::Contents) return;
  if (int song = SongForHtmlPage(page, host.CurrentSong()); song > 0) host.PlaySongForPage(song);
  host.AddPageHistory(page);
}

}  // namespace

int SongForHtmlPage(const std::string& pagePath, int currentSong) {
  if (!ContentLayout.HtmlPagesCanLoadASong || HTMLLoadTable.empty()) return 0;
  std::string name = Upper(FileNameOf(pagePath));
  int last = std::min<int>(SongCount, static_cast<int>(HTMLLoadTable.size()) - 1);
  for (int song = 1; song <= last; ++song) {
    const std::string& page = HTMLLoadTable[static_cast<size_t>(song)].ContentsPage;
    // The first song naming the page plays. Going on through the table, as
    // the walk once did, would start each further match over the one before
    // and cut it off at once: only the last would be heard.
    if (!page.empty() && Upper(page) == name && song != currentSong) return song;
  }
  return 0;
}

bool HandleHtmlLink(std::string_view href, LinkPane from, HtmlLinkHost& host) {
  LinkAction action = ClassifyLink(href, from);
  switch (action.kind) {
    case LinkKind::Ignored:
      return false;
    case LinkKind::Refused:
      host.ShowRefusal(LoadStringById(kStrLinkRefused) + std::string(href));
      return true;
    case LinkKind::Command:
      host.RunCommand(action.command);
      return true;
    case LinkKind::Web:
      host.OpenAddress(action.command);
      return true;
    case LinkKind::Media: {
      std::string folder = host.DataFileFolder(action.page);
      if (folder.empty()) return true;  // the locator has said why
      auto found = ResolveContentName(folder, action.page);
      if (!found) {
        host.ShowRefusal(LoadStringById(kStrNameOutside) + " " + action.page);
        return true;
      }
      host.PlayClip(found->path.string(), action.captionId);
      return true;
    }
    case LinkKind::Page:
      ShowInPane(action.pane, action.page, host);
      return true;
    case LinkKind::Combined:
      if (!action.chapterPage.empty()) ShowInPane(LinkPane::Chapter, action.chapterPage, host);
      if (!action.page.empty()) ShowInPane(LinkPane::Contents, action.page, host);
      if (!action.command.empty()) host.RunCommand(action.command);
      return true;
  }
  return false;
}
