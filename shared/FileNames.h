// File-name helpers and the file dialogs' model (filters, the extension by
// filter index, the remembered filter index).
//
// Separators: names from the content set use "\", names of this system "/";
// every reader here takes both, and "X:" at the start is a drive prefix. The
// helpers that add a separator add "/". The dialogs themselves are in
// shared/ui/FileDialogs.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Paths ----------------------------------------------------------------

// A copy without one trailing separator; paths of 3 characters or less ("/",
// "C:\") are kept as they are.
std::string StripTrailingBackslash(std::string_view path);
// Appends "/" to a non-empty path that does not end in a separator.
void AppendBackslash(std::string& path);
// A copy with "/" appended when missing; empty stays empty.
std::string WithTrailingBackslash(std::string_view path);

// Index just past the folder part (the last separator, or the drive prefix).
size_t NamePartStart(std::string_view path);
// The name after the last separator (or drive prefix) without its last
// extension ("SONG.V2.MID" gives "SONG.V2").
std::string ExtractBaseName(std::string_view path);

struct FileNameParts {
  std::string folder;     // with its trailing separator; "" when none
  std::string base;       // the name without its last extension
  std::string extension;  // "." included; "" when the name has no "."
};
// Splits a path at the last separator and at the name's last ".".
FileNameParts SplitFileNameParts(std::string_view path);

// The full path of a name (relative names against the current folder),
// normalised; "" for an empty name.
std::string ExpandFileName(std::string_view name);
// True when a regular file (or a link to one) of that name exists.
bool FileExistsBuf(const std::string& name);
// Deletes a file; true when no error occurred (a missing file is an error).
// Shows nothing.
bool EraseFileQuiet(const std::string& name);
// Renames a file; the result is ignored.
void RenameFileQuiet(const std::string& oldName, const std::string& newName);
// The process's current folder (never changed by this program).
std::string GetCurrentFolder();
// The names as the file functions take them: unchanged.
inline std::string LongFileNameOf(std::string_view name) { return std::string(name); }
inline std::string ShortFileNameOf(std::string_view name) { return std::string(name); }

// The value of an environment variable whose name matches without regard to
// case (the entry must continue with "=" right after the name); nullopt when
// absent. A value of any length is returned whole.
std::optional<std::string> GetEnvVariable(std::string_view name);

// ---- File dialog model ----------------------------------------------------

// Turns count + 1 characters of NUL-separated texts into a "|"-separated
// filter: every NUL becomes "|", then a "|" at the end is removed, and one
// more when the text still ends with "|". Characters past the end of `texts`
// count as NUL.
std::string FilterFromNulList(std::string_view texts, size_t count);

struct FileFilter {
  std::string description;
  std::string mask;  // ";"-separated patterns such as "*.MID;*.KAR"
};
// Splits "description|mask|description|mask...": a trailing description
// without a mask gets the mask "*".
std::vector<FileFilter> ParseFilter(std::string_view filter);

// At most 3 characters after the LAST "." of the path's name part (leading
// blanks, tabs and NULs and trailing blanks and tabs of that part ignored);
// "" when the name has no ".". "SONG.V2.MID" gives "MID".
std::string ExtractExtension3(std::string_view path);

// The extension (without ".") that save-dialog filter index 1..5 stands for;
// "" for any other index or an empty extension.
std::string ExtensionForFilterIndex(int filterIndex, const std::string& ext1, const std::string& ext2,
                                    const std::string& ext3, const std::string& ext4, const std::string& ext5);

// The chosen save name completed: split into folder, base and extension; an
// empty extension gets "." + `filterExtension` when that is not empty; the
// result is expanded to a full path.
std::string CompleteSaveName(const std::string& chosen, const std::string& filterExtension);

// The save dialog's filter index (1-based; 0 = the first filter), kept
// between calls in every caller; and the folder the last dialog ended in, so
// that the next one starts there (the process's current folder is never
// changed).
struct FileDialogState {
  int saveFilterIndex = 0;
  std::string lastFolder;
};
extern FileDialogState FileDialogMemory;
void ResetFileDialogState();
