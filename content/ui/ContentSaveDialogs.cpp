#include "content/ui/ContentSaveDialogs.h"

#include <cctype>
#include <filesystem>

#include "content/BarArray.h"
#include "content/PageButtons.h"
#include "content/SongLibrary.h"
#include "shared/BufferedFile.h"
#include "shared/ContentPath.h"
#include "shared/FileNames.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/FileDialogs.h"
#include "shared/ui/UiHelpers.h"

std::string CapitalizedSaveName(const std::string& chosen) {
  FileNameParts p = SplitFileNameParts(chosen);
  for (char& c : p.base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ExpandFileName(p.folder + p.base + p.extension);
}

std::string StoredSaveName(const std::string& target) {
  const std::filesystem::path t(target);
  auto r = ResolveContentName(t.parent_path(), t.filename().string());
  return r && r->exists ? r->path.string() : target;
}

void ShowSaveFailed(const std::string& path) {
  ShowErrorText(LoadStringById(227) + " " + path + "\r\n\r\n" + IOErrorText(IoError) + "\r\n" + LoadStringById(9766));
}

namespace {

bool SaveAs(const std::string& dataFolder, const std::string& songPath, uint16_t filterName, const char* ext,
            const char* suggestedExt, const char* title, bool (*write)(const std::string&)) {
  std::string base = ExtractBaseName(songPath);
  std::string initial = WithTrailingBackslash(dataFolder) + (base.empty() ? std::string("*") : base) + suggestedExt;
  std::string filter = LoadStringById(filterName) + " (." + ext + ")|*." + ext;
  std::string chosen;
  if (!SaveFileDialog(initial, ext, "", chosen, false, nullptr, title, filter, "", "", "", "") || chosen.empty())
    return false;
  // The question is about the file that will be written: the typed name may
  // differ from it in case, and a file whose name differs only in case is the
  // one the song loads, so it is the one replaced. No is the default: the
  // suggested name is the song's own file, and Enter must keep it.
  std::string target = StoredSaveName(CapitalizedSaveName(chosen));
  std::error_code ec;
  if (std::filesystem::exists(target, ec) &&
      !AskYesNoText(target + "\r\n\r\n" + LoadStringById(231), MB_DEFBUTTON2))
    return false;
  SetStockCursor(IDC_WAIT);
  IoError = 0;
  bool ok = write(target);
  SetStockCursor(IDC_ARROW);
  if (!ok) {
    if (IoError != 0) ShowSaveFailed(target);  // else there was nothing to write
    return false;
  }
  NoteSongFileSaved(target);
  return true;
}

}  // namespace

bool SaveBarArrayAs(const std::string& dataFolder, const std::string& songPath) {
  return SaveAs(dataFolder, songPath, 693, "BRY", ".bry", "Save BRY File As", &WriteBarArrayFile);
}

bool SaveButtonFileAs(const std::string& dataFolder, const std::string& songPath) {
  return SaveAs(dataFolder, songPath, 694, "ZBC", ".ZBC", "Save ZBC File As", &WriteButtonFile);
}
