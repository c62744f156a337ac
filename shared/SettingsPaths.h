// Where the settings files live, handed to every load and save.
//
// The folders come from the program environment (the settings folder is the
// program folder when writable, else $XDG_CONFIG_HOME/keyfolio/); each ends in
// '/' or is empty (the current folder). File names are matched ignoring case
// inside their folder: content made on a case-insensitive file system may
// spell them "_LANG.INI" or "_Lang.Ini".
#pragma once
#include <string>

struct SettingsPaths {
  std::string settingsFolder;  // every settings file is written here
  std::string programFolder;   // the text file's read fallback; the language modules
  std::string dataFolder;      // the language file's read fallback
  std::string prefix;          // SongFilePrefix

  // SettingsIniName: prefix + "_ZBP.INI".
  std::string TextFileName() const { return prefix + "_ZBP.INI"; }
  // prefix + "_ZBP.CF2".
  std::string BinaryFileName() const { return prefix + "_ZBP.CF2"; }
  // prefix + "_Lang.Ini".
  std::string LanguageFileName() const { return prefix + "_Lang.Ini"; }
};

// The path of `name` in `folder`: an existing file whose name differs only in
// letter case is taken as it is spelled on disk; otherwise folder + name.
std::string SettingsFilePath(const std::string& folder, const std::string& name);
// True when `name` exists in `folder` (ignoring case).
bool SettingsFileExists(const std::string& folder, const std::string& name);
