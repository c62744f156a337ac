#include "mainwindow/ContentDrive.h"

#include "content/SongLibrary.h"
#include "mainwindow/ProgramEnvironment.h"
#include "shared/SettingsKeys.h"

namespace {
// "/media/cd" holds "/media/cd/x/", not "/media/cdrom/".
bool FolderOnMount(const std::string& folder, const std::string& mount) {
  std::string m = AddTrailingSlash(mount);
  return folder.rfind(m, 0) == 0 || AddTrailingSlash(folder) == m;
}
}  // namespace

bool FindContentDrive(const std::string& procMounts, const std::function<bool()>& askDrive) {
  if (!DetectRunningFromCd(procMounts)) {
    // Content opened straight from a disc counts as running from it.
    std::string best;
    for (const std::string& m : OpticalMountsFrom(procMounts))
      if (FolderOnMount(DataFolder, m) && m.size() > best.size()) best = m;
    if (!best.empty()) {
      CdRomMountPath = best;
      if (UserSettings.CDROM == ' ') UserSettings.CDROM = 'D';
    }
  }
  if (CdRomMountPath.empty()) SearchCdRomDrive(procMounts);
  // Without multi-disc content nothing needs a drive.
  if (CdRomMountPath.empty() && MULTICD && askDrive) askDrive();
  ContentFolders.CdRomMount = CdRomMountPath;
  return !CdRomMountPath.empty() || !MULTICD;
}
