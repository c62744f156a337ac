/*
 * Builds a song list from file names alone. Read checks for a definition file, sorts the folder's
 * files, takes the prefix from the first song file and groups the matching files by song number
 * and suffix. File and SongTitle then answer from those results without touching the disk.
 */
#include "mainwindow/FolderContent.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

#include "shared/ContentPath.h"

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

bool FolderContent::Read(const std::string& dataFolder, const std::string& textExtension) {
  folder = dataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // Emptied before the definition check, so a failed Read leaves no songs of an earlier folder
  // behind.
  songs.clear();
  types.clear();
  files.clear();
  prefix.clear();
  std::error_code ec;
  if (!FindContentFile(folder, "DEFINE." + textExtension) && !FindContentFile(folder, "DEFINE.TXT")) return false;
  std::filesystem::path p(folder);
  // The folder ends in "/", so parent_path() only drops that slash: "/data/SET/" gives "SET".
  title = p.parent_path().filename().string();
  static const std::regex kSongFile(R"(^([A-Za-z_]+)(\d{3})(\.MID|\.WAV|\.AVI|\.BRY|\.ZBC|\.OVU|B\.ZIP|P\.ZIP)$)",
                                    std::regex::icase);
  // Directory order is unspecified; sorting makes the choice of prefix the same on each run.
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    found.emplace_back(entry.path().filename().string(), entry.path().string());
  }
  std::sort(found.begin(), found.end());
  for (const auto& [name, full] : found) {
    // "KD012B.ZIP" splits into "KD", "012" and "B.ZIP".
    std::smatch m;
    if (!std::regex_match(name, m, kSongFile)) continue;
    if (prefix.empty()) prefix = m[1].str();
    if (Upper(m[1].str()) != Upper(prefix)) continue;
    int song = std::stoi(m[2].str());
    if (song < 1) continue;
    std::string suffix = Upper(m[3].str());
    // Names that differ only in case share one key, and the later one in sort order is kept.
    files[song][suffix] = full;
    SongTypeFlags& t = types[song];
    if (suffix == ".MID") t.midi = true;
    else if (suffix == ".WAV") t.audioTracks = std::max<uint8_t>(t.audioTracks, 1);
    else if (suffix == ".AVI") t.video = true;
    // Bar arrays, page buttons, overviews and page archives are listed but
    // not flagged until their readers are wired in, so that no song reports
    // a missing reader as a broken file.
  }
  // The map runs in number order, which keeps `songs` ascending. A song with only unflagged files
  // is left out here but can still be found through File.
  for (const auto& [song, t] : types)
    if (t.midi || t.audioTracks || t.video) songs.push_back(uint16_t(song));
  return true;
}

std::string FolderContent::File(int song, const std::string& suffix) const {
  auto s = files.find(song);
  if (s == files.end()) return {};
  auto f = s->second.find(Upper(suffix));
  return f == s->second.end() ? std::string() : f->second;
}

std::string FolderContent::SongTitle(int song) const {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", song);
  return prefix + digits;
}
