// The developer menu's save dialogs for the current song's bar array
// (".BRY") and page buttons (".ZBC").
#pragma once
#include <string>

// The path a chosen name is saved under: its folder, the base name in
// capitals and the extension as typed ("/x/song01.bry" -> "/x/SONG01.bry").
std::string CapitalizedSaveName(const std::string& chosen);
// The file a save to `target` writes: an existing file of its folder whose
// name differs from it only in letter case (an exact match wins), else target
// itself. Content names are matched without regard to case, so writing a
// second file beside the first would leave the old one in use.
std::string StoredSaveName(const std::string& target);
// The failed-save message: string 227 with the path, the reason (IoError's
// text) and that the file there is unchanged.
void ShowSaveFailed(const std::string& path);

// The save dialog in the data folder, suggesting the song's base name (from
// songPath, any of the song's files) with ".bry"; the overwrite question
// 231; then WriteBarArrayFile under the busy cursor; a failed write is
// reported (ShowSaveFailed), a saved file is noted in the song-type index.
// True when written.
bool SaveBarArrayAs(const std::string& dataFolder, const std::string& songPath);
// The same for the page buttons: ".ZBC", WriteButtonFile.
bool SaveButtonFileAs(const std::string& dataFolder, const std::string& songPath);
