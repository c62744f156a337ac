#include "shared/ContentPath.h"

#include <cctype>
#include <system_error>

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
      for (const auto& entry : fs::directory_iterator(out.path, ec)) {
        if (SameNameIgnoringCase(entry.path().filename().string(), part)) {
          out.path = entry.path();
          found = true;
          break;
        }
      }
    }
    if (!found) {
      out.path = exact;
      out.exists = false;
    }
  }
  return out;
}

std::optional<fs::path> FindContentFile(const fs::path& folder, std::string_view name) {
  auto r = ResolveContentName(folder, name);
  if (!r || !r->exists) return std::nullopt;
  return r->path;
}
