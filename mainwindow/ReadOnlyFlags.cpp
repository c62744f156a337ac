/*
 * Adds owner write permission to a fixed list of files in the given folders. Each file that is
 * missing, already writable or impossible to change is passed over silently, so the returned count
 * is the only report.
 */
#include "mainwindow/ReadOnlyFlags.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

#include "content/ContentDefinition.h"
#include "shared/ContentPath.h"

namespace fs = std::filesystem;

std::vector<std::string> OwnWritableFileNames() {
  return {FavoritesFileName, SongFilePrefix + "TYPES.BIN", BinarySettingsFileName, SongFilePrefix + "_ZBP.INI",
          SongFilePrefix + "_LANG.INI"};
}

bool FolderOnWritableVolume(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return false;
  // A full volume has no blocks available to ordinary users and is refused like a read-only one.
  return (info.f_flag & ST_RDONLY) == 0 && info.f_bavail > 0;
}

int ClearReadOnlyFlags(const std::vector<std::string>& folders,
                       const std::function<bool(const std::string&)>& writable) {
  int changed = 0;
  for (const std::string& folder : folders) {
    // An empty `writable` function accepts every named folder.
    if (folder.empty() || (writable && !writable(folder))) continue;
    for (const std::string& name : OwnWritableFileNames()) {
      if (name.empty()) continue;
      auto found = FindContentFile(folder, name);
      if (!found) continue;
      std::error_code ec;
      // Looks at the entry itself without following a link, so the regular-file test rejects
      // links.
      fs::file_status status = fs::symlink_status(*found, ec);
      if (ec || !fs::is_regular_file(status)) continue;
      if ((status.permissions() & fs::perms::owner_write) != fs::perms::none) continue;
      fs::permissions(*found, fs::perms::owner_write, fs::perm_options::add, ec);
      if (!ec) ++changed;
    }
  }
  return changed;
}
