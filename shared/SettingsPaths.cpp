/*
 * Turns a folder and a file name into the path to open, matching an existing file without regard
 * to letter case.
 */
#include "shared/SettingsPaths.h"

#include "shared/ContentPath.h"

std::string SettingsFilePath(const std::string& folder, const std::string& name) {
  // Only the search uses "."; the path returned for an empty folder stays a bare name.
  std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  if (auto found = FindContentFile(base, name)) {
    // Keep the caller's spelling of the folder; take the file's own spelling.
    return folder + found->filename().string();
  }
  return folder + name;
}

bool SettingsFileExists(const std::string& folder, const std::string& name) {
  std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  return FindContentFile(base, name).has_value();
}
