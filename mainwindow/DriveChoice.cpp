/*
 * Turns the optical mounts into labelled entries for a list, and tests a mount for content by its
 * definition file first and then by song file names. Neither function keeps any state, so each
 * call looks at the volume afresh.
 */
#include "mainwindow/DriveChoice.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "content/ContentDefinition.h"
#include "mainwindow/ProgramEnvironment.h"
#include "shared/ContentPath.h"

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<OpticalVolume> OpticalVolumesFrom(const std::string& procMounts) {
  std::vector<OpticalVolume> out;
  for (const std::string& mount : OpticalMountsFrom(procMounts)) {
    // filename() of a path ending in "/" is empty, so slashes go first; "/" itself is kept and
    // falls back to the mount path as its label.
    std::string trimmed = mount;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string label = fs::path(trimmed).filename().string();
    out.push_back({mount, label.empty() ? mount : label});
  }
  return out;
}

bool VolumeHoldsContent(const std::string& mountPath) {
  if (mountPath.empty()) return false;
  fs::path folder = mountPath;
  if (!CDDataSubfolder.empty()) {
    auto sub = FindContentFile(folder, CDDataSubfolder);
    if (!sub) return false;
    folder = *sub;
  }
  if (FindContentFile(folder, "DEFINE.TXT")) return true;
  std::string prefix = Upper(SongFilePrefix);
  // Every name starts with an empty prefix, so any volume with a file on it would match.
  if (prefix.empty()) return false;
  std::error_code ec;
  // The error_code forms end the loop on an unreadable folder instead of throwing, and the answer
  // is then false.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (Upper(it->path().filename().string()).rfind(prefix, 0) == 0) return true;
  return false;
}
