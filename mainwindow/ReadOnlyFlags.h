// Start-up clears the read-only flag of the program's own files (copied
// from a disc they arrive read-only): the favourites file, the song types
// index, the binary and text settings files and the language file, in the
// folders the program writes to. Nothing else is touched: another file, a
// link, or a folder on a read-only or full volume is left alone.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The names of the program's own files for the content prefix.
std::vector<std::string> OwnWritableFileNames();

// True when the folder lies on a volume that is mounted writable and has
// free space.
bool FolderOnWritableVolume(const std::string& folder);

// Gives the owner write permission to each own file (found in any letter
// case) of each folder that `writable` accepts. Returns the files changed.
int ClearReadOnlyFlags(const std::vector<std::string>& folders,
                       const std::function<bool(const std::string&)>& writable = FolderOnWritableVolume);
