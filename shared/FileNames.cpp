/*
 * Cuts up and completes paths as text, turns dialog filter strings into lists, and wraps a few
 * file system and environment calls. NamePartStart decides where the folder ends;
 * SplitFileNameParts and ExtractExtension3 build on it, and CompleteSaveName runs a chosen name
 * through the split, adds an extension and ends in ExpandFileName. FilterFromNulList produces the
 * bar-separated form that ParseFilter reads. No function here shows a message: failures come back
 * as an empty string, false, nullopt or the unchanged name, or are dropped. The only state kept
 * between calls is FileDialogMemory.
 */
#include "shared/FileNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "shared/CommonHelpers.h"

extern char** environ;

FileDialogState FileDialogMemory;
void ResetFileDialogState() { FileDialogMemory = FileDialogState{}; }

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool HasDrivePrefix(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}
// Changes a to z only, whatever the locale; other bytes, such as those of UTF-8 letters, pass
// through and must match exactly.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string StripTrailingBackslash(std::string_view path) {
  if (path.size() <= 3 || !IsSeparator(path.back())) return std::string(path);
  return std::string(path.substr(0, path.size() - 1));
}

void AppendBackslash(std::string& path) {
  // An empty path stays empty, since a lone "/" would turn a relative name into one at the root.
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string p(path);
  AppendBackslash(p);
  return p;
}

size_t NamePartStart(std::string_view path) {
  // i stays one past the character tested, so the unsigned counter ends at 0 without wrapping and
  // is itself the result: "C:\SONGS\X.MID" has its last separator at 8 and gives 9.
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return HasDrivePrefix(path) ? 2 : 0;
}

FileNameParts SplitFileNameParts(std::string_view path) {
  FileNameParts parts;
  const size_t start = NamePartStart(path);
  parts.folder = std::string(path.substr(0, start));
  const std::string_view name = path.substr(start);
  // Searched in the name part only, so the dot in "V1.2/SONG" starts no extension. The three parts
  // joined again give the path exactly.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    parts.base = std::string(name);
  } else {
    parts.base = std::string(name.substr(0, dot));
    parts.extension = std::string(name.substr(dot));
  }
  return parts;
}

std::string ExtractBaseName(std::string_view path) { return SplitFileNameParts(path).base; }

std::string ExpandFileName(std::string_view name) {
  if (name.empty()) return {};
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(std::string(name)), ec);
  if (ec) return std::string(name);
  // Works on the text alone: "a/../b" becomes "b" even where "a" is a symbolic link, and nothing
  // has to exist.
  return p.lexically_normal().string();
}

bool FileExistsBuf(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EraseFileQuiet(const std::string& name) { return !name.empty() && std::remove(name.c_str()) == 0; }

// An existing file under the new name is replaced on POSIX systems. A caller that needs the
// outcome must check for itself.
void RenameFileQuiet(const std::string& oldName, const std::string& newName) {
  (void)std::rename(oldName.c_str(), newName.c_str());
}

std::string GetCurrentFolder() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

std::optional<std::string> GetEnvVariable(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // The length test comes first so that the index after the name is valid. An entry "X=" still
    // passes and gives an empty value, which differs from nullopt.
    if (entry.size() <= name.size() || entry[name.size()] != '=') continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = AsciiUpper(entry[i]) == AsciiUpper(name[i]);
    if (same) return std::string(entry.substr(name.size() + 1));
  }
  return std::nullopt;
}

std::string FilterFromNulList(std::string_view texts, size_t count) {
  std::string out;
  out.reserve(count + 1);
  // Runs to count inclusive: "A", NUL, "B", NUL with count 4 becomes "A|B||", and the two removals
  // below leave "A|B".
  for (size_t i = 0; i <= count; ++i) {
    const char c = i < texts.size() ? texts[i] : '\0';
    out += c == '\0' ? '|' : c;
  }
  if (!out.empty() && out.back() == '|') out.pop_back();
  if (!out.empty() && out.back() == '|') out.pop_back();
  return out;
}

std::vector<FileFilter> ParseFilter(std::string_view filter) {
  std::vector<FileFilter> out;
  std::vector<std::string> fields;
  size_t start = 0;
  // "<=" lets a text ending in "|" yield a last empty field.
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t end = bar == std::string_view::npos ? filter.size() : bar;
    fields.emplace_back(filter.substr(start, end - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // The loop has stored one empty field even for an empty filter; without this exit it would
  // become an entry with mask "*".
  if (filter.empty()) return out;
  for (size_t i = 0; i < fields.size(); i += 2) {
    FileFilter& f = out.emplace_back();
    f.description = fields[i];
    if (i + 1 < fields.size()) f.mask = fields[i + 1];
    if (f.mask.empty()) f.mask.push_back('*');
  }
  return out;
}

std::string ExtractExtension3(std::string_view path) {
  std::string_view name = path.substr(NamePartStart(path));
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '\0')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // The last ".", not the first: "SONG.V2.MID" is a MIDI file, and the
  // first dot would call it "V2". Names with one dot read the same either way.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The extension keeps its case and is cut: "SONG.MIDI" gives "MID". With the dot last, the start
  // equals the length, which substr accepts, giving "".
  return std::string(name.substr(dot + 1, 3));
}

std::string ExtensionForFilterIndex(int filterIndex, const std::string& ext1, const std::string& ext2,
                                    const std::string& ext3, const std::string& ext4, const std::string& ext5) {
  switch (filterIndex) {
    case 1: return ext1;
    case 2: return ext2;
    case 3: return ext3;
    case 4: return ext4;
    case 5: return ext5;
    default: return {};
  }
}

std::string CompleteSaveName(const std::string& chosen, const std::string& filterExtension) {
  FileNameParts parts = SplitFileNameParts(chosen);
  AppendBackslash(parts.folder);
  // Any extension already typed wins, even a bare dot: "SONG." has the extension "." and gets
  // nothing added.
  if (parts.extension.empty() && !filterExtension.empty()) parts.extension = "." + filterExtension;
  return ExpandFileName(parts.folder + parts.base + parts.extension);
}
