/*
 * Runs the save and open dialogs for the favourites file and keeps CurrentFavoritesFile in step
 * with the outcome. Saving settles the final path first, then asks about overwriting, then writes;
 * loading passes the chosen path straight to the reader.
 */
#include "content/ui/FavoritesDialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <filesystem>
#include <string>

#include "content/SongLibrary.h"
#include "content/ui/ContentSaveDialogs.h"
#include "shared/CommonHelpers.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/FileDialogs.h"

namespace fs = std::filesystem;

namespace {

std::string FavoritesFilter() { return LoadStringById(692) + " (.FAV)|*.FAV"; }

// The busy cursor for the lifetime of the object.
struct BusyCursor {
  // Qt stacks override cursors, so each one set needs exactly one restore; the destructor gives it
  // on every return path.
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

bool SaveFavoritesAs() {
  std::string initial = fs::path(CurrentFavoritesFile).filename().string();
  // With no current file there is no name to suggest, so the dialog starts with the pattern.
  if (fs::path(initial).stem().empty()) initial = "*.FAV";
  std::string chosen;
  if (!SaveFileDialog(initial, "FAV", "", chosen, false, nullptr, LoadStringById(230), FavoritesFilter(), "", "", "",
                      "") ||
      chosen.empty())
    return false;
  fs::path p(chosen);
  // A file whose name differs only in case is the one replaced (see StoredSaveName).
  std::string rebuilt = StoredSaveName(
      (fs::absolute(p.parent_path()) / (UpperCaseText(p.stem().string()) + p.extension().string()))
          .lexically_normal()
          .string());
  // Kept so that a refused overwrite or a failed write can put the old name back.
  std::string previous = CurrentFavoritesFile;
  CurrentFavoritesFile = rebuilt;
  std::error_code ec;
  if (fs::exists(rebuilt, ec) && !AskYesNoText(rebuilt + "\r\n\r\n" + LoadStringById(231), 0)) {
    CurrentFavoritesFile = previous;
    return false;
  }
  // Created only after the question is answered, so the wait cursor does not cover the message
  // box.
  BusyCursor busy;
  if (!WriteFavoritesFile(rebuilt)) {
    CurrentFavoritesFile = previous;
    return false;
  }
  return true;
}

bool LoadFavoritesFrom() {
  std::string chosen;
  if (!OpenFileDialog("FAV", FavoritesFilter(), LoadStringById(63), chosen) || chosen.empty()) return false;
  CurrentFavoritesFile = chosen;
  BusyCursor busy;
  return ReadFavoritesFile(chosen);
}
