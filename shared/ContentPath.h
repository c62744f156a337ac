// Content file names to real paths.
//
// Content sets were made on a case-insensitive file system with "\" as the
// separator, sometimes with a drive prefix ("D:\SONGS\X.MID"). Every lookup of
// a content file goes through ResolveContentName, which matches each part of
// the name case-insensitively inside a given folder and refuses names that
// would leave it, by their text or through a symbolic link.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ContentNameError {
  None,
  Empty,
  Absolute,   // "/x" or a root after the drive prefix is stripped is fine; "/etc" on Linux is not
  LeavesFolder,  // ".." anywhere
  OutsideFolder,  // a symbolic link on the way leads out of the folder
};

struct ResolvedName {
  std::filesystem::path path;  // inside the folder
  bool exists = false;         // every part matched an existing entry
};

// Splits a content name into its parts: "\" and "/" both separate, a leading
// "X:" drive prefix is dropped, "." parts are skipped. Empty on error.
ContentNameError SplitContentName(std::string_view name, std::vector<std::string>& parts);

// The real path of `name` inside `folder`. Parts that exist are matched
// case-insensitively (an exact match wins over a case-folded one); parts that
// do not exist are kept as written, so the result can be used to create a
// file. nullopt when the name is empty, absolute or leaves the folder, also
// when a link among its parts (or the file itself) leads out of the folder.
std::optional<ResolvedName> ResolveContentName(const std::filesystem::path& folder, std::string_view name,
                                               ContentNameError* error = nullptr);

// Shorthand: the path of an existing content file, or nullopt. A name that a
// link leads out of the folder is reported once per run through
// ReportContentRefusal, as the lookups of song files, memos and pages are
// repeated on every load.
std::optional<std::filesystem::path> FindContentFile(const std::filesystem::path& folder, std::string_view name);

// True when `path` (inside or below `folder`, existing or not) stays inside
// `folder` once every symbolic link on the way is followed, dangling ones too
// (a file created through a dangling link would land where it points).
bool StaysInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// The error box for a content name refused because it leads outside the
// content folders (string 9754 and the name). ReportContentRefusal shows it
// each time; ReportContentRefusalOnce once per name until
// ResetContentRefusals (a new content set, tests).
void ReportContentRefusal(std::string_view name);
void ReportContentRefusalOnce(std::string_view name);
void ResetContentRefusals();

// ASCII case folding used for content names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
