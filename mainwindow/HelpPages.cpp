#include "mainwindow/HelpPages.h"

#include <cstdio>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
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
  if (path.empty() && !suffix.empty()) path = FindPage(PageName(page, ""));
  return path;
}

std::string HelpPathForContext(int helpContext) {
  std::string path = HelpPagePath(HelpPageForContext(helpContext));
  if (path.empty()) path = HelpPagePath(kHelpContextMainWindow);
  return path;
}
