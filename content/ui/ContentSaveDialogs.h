// The developer menu's save dialogs for the current song's bar array
// (".BRY") and page buttons (".ZBC").
#pragma once
#include <string>

// The path a chosen name is saved under: its folder, the base name in
// capitals and the extension as typed ("/x/song01.bry" -> "/x/SONG01.bry").
std::string CapitalizedSaveName(const std::string& chosen);

// The save dialog in the data folder, suggesting the song's base name (from
// songPath, any of the song's files) with ".bry"; the overwrite question
// 231; then WriteBarArrayFile under the busy cursor. True when written.
bool SaveBarArrayAs(const std::string& dataFolder, const std::string& songPath);
// The same for the page buttons: ".ZBC", WriteButtonFile.
bool SaveButtonFileAs(const std::string& dataFolder, const std::string& songPath);
