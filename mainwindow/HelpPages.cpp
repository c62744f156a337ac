/*
 * Maps help contexts, page numbers and links to help files. A context becomes a page number, the
 * number a file name with the language's suffix, and FindPage turns the name into a path or "".
 * Links go the other way: HelpPageOfName reads the number back from the name, so that a missing
 * page can be replaced by its counterpart in another language.
 */
#include "mainwindow/HelpPages.h"

#include <cstdio>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/HtmlLinks.h"
#include "shared/ContentPath.h"
#include "shared/Language.h"
#include "shared/StringTable.h"

namespace {

constexpr int kLanguageDialogContext = 49153;

std::string PageName(int page, const std::string& suffix) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", page);
  return SongFilePrefix + "H" + digits + suffix + ".HTM";
}

std::string FindPage(const std::string& name) {
  std::string folder = GetDataFileFolder(name);
  if (folder.empty()) return {};
  auto found = FindContentFile(folder, name);
  return found ? found->string() : std::string();
}

}  // namespace

std::string HelpLanguageSuffix() { return LanguageLetter(LanguageIndex); }

int HelpPageForContext(int helpContext) {
  if (helpContext == kLanguageDialogContext) return 5;
  if (helpContext >= 1 && helpContext <= 999) return helpContext;
  return kHelpContextMainWindow;
}

std::string HelpPageName(int page) { return PageName(page, HelpLanguageSuffix()); }

std::string HelpPagePath(int page) {
  std::string suffix = HelpLanguageSuffix();
  std::string path = FindPage(PageName(page, suffix));
  // With an empty suffix the second name would equal the first, so the search is not repeated.
  if (path.empty() && !suffix.empty()) path = FindPage(PageName(page, ""));
  return path;
}

std::string HelpPathForContext(int helpContext) {
  std::string path = HelpPagePath(HelpPageForContext(helpContext));
  if (path.empty()) path = HelpPagePath(kHelpContextMainWindow);
  return path;
}

int HelpPageOfName(std::string_view name) {
  // Folds ASCII letters only, so the result does not depend on the locale.
  auto upper = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
  };
  const std::string n = upper(name), prefix = upper(SongFilePrefix) + "H";
  // The 7 is three digits plus ".HTM": with the prefix "KDH" the shortest name is "KDH005.HTM", 10
  // characters. This also makes the three digit reads below stay in range.
  if (n.size() < prefix.size() + 7 || n.compare(0, prefix.size(), prefix) != 0) return -1;
  std::string_view rest = std::string_view(n).substr(prefix.size());
  int page = 0;
  for (int i = 0; i < 3; ++i) {
    if (rest[size_t(i)] < '0' || rest[size_t(i)] > '9') return -1;
    page = page * 10 + (rest[size_t(i)] - '0');
  }
  rest.remove_prefix(3);
  // Five characters left, as in "B.HTM", means a language letter; any letter is accepted, not just
  // the current language's.
  if (rest.size() == 5 && rest[0] >= 'A' && rest[0] <= 'Z') rest.remove_prefix(1);
  return rest == ".HTM" ? page : -1;
}

std::string HelpLinkTarget(std::string_view href) {
  const LinkAction action = ClassifyLink(href, LinkPane::Contents);
  if (action.kind != LinkKind::Page) return {};
  const std::string name = StripAnchor(action.page);
  const int page = HelpPageOfName(name);
  if (page < 0) return {};
  std::string path = FindPage(name);
  // The file the link names comes first, even in another language; only when it is absent does the
  // page number decide.
  if (path.empty()) path = HelpPagePath(page);
  if (path.empty()) return {};
  const std::string anchor = AnchorOf(action.page);
  // The anchor is put back last, as the file lookup needs the bare name.
  return anchor.empty() ? path : path + "#" + anchor;
}
