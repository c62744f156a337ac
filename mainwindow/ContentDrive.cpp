/*
 * Settles CdRomMountPath in a fixed order: a disc the program runs from, a disc that holds
 * DataFolder, the drive the settings file named, a general search, and last the drive dialog. From
 * the named drive on, a step runs only while CdRomMountPath is still empty. The dialog's own
 * answer counts only through CdRomMountPath, which is read again afterwards and copied to
 * ContentFolders.CdRomMount.
 */
#include "mainwindow/ContentDrive.h"

#include <filesystem>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "shared/ContentPath.h"
#include "shared/StringTable.h"
#include "mainwindow/ProgramEnvironment.h"
#include "shared/SettingsKeys.h"

namespace {
// "/media/cd" holds "/media/cd/x/", not "/media/cdrom/".
bool FolderOnMount(const std::string& folder, const std::string& mount) {
  std::string m = AddTrailingSlash(mount);
  // The second test is for the mount folder itself without its slash: "/media/cd" does not begin
  // with "/media/cd/".
  return folder.rfind(m, 0) == 0 || AddTrailingSlash(folder) == m;
}
// The drive the settings file named; true when the drive dialog was shown.
bool CheckNamedDrive(const std::string& procMounts, const std::function<bool(bool warn)>& askDrive) {
  const std::string path = UserSettings.CDROMPath;
  std::string optical;
  if (!path.empty())
    for (const std::string& m : OpticalMountsFrom(procMounts))
      if (m == AddTrailingSlash(path)) optical = m;
  std::error_code ec;
  const std::filesystem::space_info space =
      path.empty() ? std::filesystem::space_info{} : std::filesystem::space(path, ec);
  // On an error, space() sets its sizes to the largest value, so capacity > 0 alone would pass; ec
  // has to be tested too.
  const bool readable = !path.empty() && !ec && space.capacity > 0;
  // A volume of 650,000,000 bytes with none free passes; one with free space left does not.
  if (optical.empty() && readable && space.free == 0 && space.capacity < 800000000) optical = AddTrailingSlash(path);
  if (!optical.empty()) {
    CdRomMountPath = optical;
    return false;
  }
  // CdRomMountPath stays empty here, so the caller still goes on to SearchCdRomDrive.
  if (!UserSettings.CDSearchingEnabled && readable) return false;
  if (askDrive) askDrive(true);
  return true;
}
}  // namespace

bool FindContentDrive(const std::string& procMounts, const std::function<bool(bool warn)>& askDrive,
                      bool namedDrive) {
  bool asked = false;
  if (!DetectRunningFromCd(procMounts)) {
    // Content opened straight from a disc counts as running from it.
    std::string best;
    // Mounts can be nested, so the longest match wins: "/media/cd/" beats "/".
    for (const std::string& m : OpticalMountsFrom(procMounts))
      if (FolderOnMount(DataFolder, m) && m.size() > best.size()) best = m;
    if (!best.empty()) {
      CdRomMountPath = best;
      if (UserSettings.CDROM == ' ') UserSettings.CDROM = 'D';
    }
  }
  // Running from a disc, that disc is the content's whatever the settings name.
  if (CdRomMountPath.empty() && namedDrive) asked = CheckNamedDrive(procMounts, askDrive);
  if (CdRomMountPath.empty()) SearchCdRomDrive(procMounts);
  // Without multi-disc content nothing needs a drive, nor with every song in the data folder.
  bool needsDisc = MULTICD && !SongFilesMissingFromDataFolder(1).empty();
  if (CdRomMountPath.empty() && needsDisc && askDrive && !asked) askDrive(false);
  ContentFolders.CdRomMount = CdRomMountPath;
  return !CdRomMountPath.empty() || !needsDisc;
}

std::vector<std::string> SongFilesMissingFromDataFolder(size_t limit) {
  std::vector<std::string> missing;
  // Stops as soon as `limit` names are collected; the start-up check passes 1 because one missing
  // song is enough to need a disc.
  for (int song = 1; song <= SongCount && missing.size() < limit; ++song) {
    bool found = false;
    for (const char* suffix : {".MID", ".WAV", ".AVI"})
      found = found || FindContentFile(DataFolder, SongFileName(song, suffix)).has_value();
    // The .WMV file has its own base name, so it can't join the suffix loop.
    found = found || FindContentFile(DataFolder, SongWmvBaseName(song) + ".WMV").has_value();
    if (!found) missing.push_back(SongFileName(song, ".MID"));
  }
  return missing;
}

std::string NoDriveText(const std::vector<std::string>& missing) {
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  return LoadStringById(9473) + " " + names + "\n" + LoadStringById(9474) + " " + DataFolder;
}
