#include "shared/ContentPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace fs = std::filesystem;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

ContentNameError SplitContentName(std::string_view name, std::vector<std::string>& parts) {
  parts.clear();
  if (name.empty()) return ContentNameError::Empty;
  bool hadDrive = false;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
    hadDrive = true;
  }
  // A name rooted at "/" is absolute on Linux; after a drive prefix the root
  // means the content set's own root ("D:\SONGS" on the disc), which is ours.
  if (!hadDrive && !name.empty() && (name[0] == '/' || name[0] == '\\')) return ContentNameError::Absolute;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == ".") {
      part.clear();
      return true;
    }
    if (part == "..") return false;
    parts.push_back(part);
    part.clear();
    return true;
  };
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!flush()) return ContentNameError::LeavesFolder;
    } else if (c == '\0') {
      return ContentNameError::Empty;
    } else {
      part += c;
    }
  }
  if (!flush()) return ContentNameError::LeavesFolder;
  if (parts.empty()) return ContentNameError::Empty;
  return ContentNameError::None;
}

namespace {

constexpr uint16_t kStrNameOutside = 9754;
constexpr int kMaxLinkDepth = 40;

// The physical path of an absolute path: every symbolic link on the way is
// replaced by where it points, whether or not that exists, and ".." after a
// link goes up from its target, as the kernel does. Empty for a link loop.
fs::path PhysicalPath(const fs::path& path, int depth) {
  if (depth > kMaxLinkDepth) return {};
  fs::path out = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      out = out.parent_path();
      continue;
    }
    fs::path next = out / part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(next, ec))) {
      fs::path target = fs::read_symlink(next, ec);
      if (ec) return {};
      out = PhysicalPath(target.is_absolute() ? target : out / target, depth + 1);
      if (out.empty()) return {};
    } else {
      out = next;
    }
  }
  return out;
}

bool StartsWithPath(const fs::path& root, const fs::path& path) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  // A trailing "/" of the root is an empty last element.
  return r == root.end() || (std::next(r) == root.end() && r->empty());
}

std::mutex refusedMutex;
std::set<std::string> refusedNames;

std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A folder's names by their case-folded spelling, the first listed spelling of
// each. A content set of hundreds of songs is listed once, not once for every
// name looked up in it. The index is listed again when the folder's time
// changes, and while that time is too close to the listing to tell a later
// change in the same clock tick from none.
struct FolderIndex {
  timespec changed{};
  bool settled = false;
  std::unordered_map<std::string, std::string> names;
};
std::mutex indexMutex;
std::unordered_map<std::string, FolderIndex> folderIndexes;
constexpr time_t kSettledSeconds = 2;

std::optional<fs::path> FindEntryIgnoringCase(const fs::path& folder, const std::string& part) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::lock_guard lock(indexMutex);
  FolderIndex& index = folderIndexes[folder.string()];
  bool same = index.settled && index.changed.tv_sec == st.st_mtim.tv_sec && index.changed.tv_nsec == st.st_mtim.tv_nsec;
  if (!same) {
    index.names.clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::string name = entry.path().filename().string();
      index.names.try_emplace(FoldCase(name), name);
    }
    index.changed = st.st_mtim;
    index.settled = !ec && st.st_mtim.tv_sec + kSettledSeconds < std::time(nullptr);
  }
  auto it = index.names.find(FoldCase(part));
  if (it == index.names.end()) return std::nullopt;
  return folder / it->second;
}

}  // namespace

bool StaysInsideFolder(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  fs::path root = PhysicalPath(fs::absolute(folder, ec), 0);
  if (ec || root.empty()) return false;
  fs::path real = PhysicalPath(fs::absolute(path, ec), 0);
  if (ec || real.empty()) return false;
  return StartsWithPath(root, real);
}

void ReportContentRefusal(std::string_view name) {
  ShowErrorText(LoadStringById(kStrNameOutside) + " " + std::string(name));
}

void ReportContentRefusalOnce(std::string_view name) {
  {
    std::lock_guard lock(refusedMutex);
    if (!refusedNames.insert(std::string(name)).second) return;
  }
  ReportContentRefusal(name);
}

void ResetContentRefusals() {
  std::lock_guard lock(refusedMutex);
  refusedNames.clear();
}

std::optional<ResolvedName> ResolveContentName(const fs::path& folder, std::string_view name,
                                               ContentNameError* error) {
  std::vector<std::string> parts;
  ContentNameError e = SplitContentName(name, parts);
  if (error) *error = e;
  if (e != ContentNameError::None) return std::nullopt;

  ResolvedName out{folder, true};
  for (const std::string& part : parts) {
    std::error_code ec;
    fs::path exact = out.path / part;
    if (out.exists && fs::exists(fs::symlink_status(exact, ec))) {
      out.path = exact;
      continue;
    }
    bool found = false;
    if (out.exists && fs::is_directory(out.path, ec)) {
      // A folder reached through a link out of the set is not even listed.
      if (!StaysInsideFolder(folder, out.path)) {
        if (error) *error = ContentNameError::OutsideFolder;
        return std::nullopt;
      }
      if (auto entry = FindEntryIgnoringCase(out.path, part)) {
        out.path = *entry;
        found = true;
      }
    }
    if (!found) {
      out.path = exact;
      out.exists = false;
    }
  }
  if (!StaysInsideFolder(folder, out.path)) {
    if (error) *error = ContentNameError::OutsideFolder;
    return std::nullopt;
  }
  return out;
}

std::optional<fs::path> FindContentFile(const fs::path& folder, std::string_view name) {
  ContentNameError error = ContentNameError::None;
  auto r = ResolveContentName(folder, name, &error);
  if (error == ContentNameError::OutsideFolder) ReportContentRefusalOnce(name);
  if (!r || !r->exists) return std::nullopt;
  return r->path;
}
