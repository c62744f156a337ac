// The content set as the main window sees it until the content definition
// reader is wired in: the songs are the files named prefix + three digits
// + ".MID" / ".WAV" / ".AVI" / ".BRY" / ".ZBC" / "B.ZIP" / "P.ZIP" found
// in the data folder (any letter case), one list holding them all.
//
// The definition file itself ("DEFINE.TXT", or "DEFINE.TX" + the
// language's letter) must exist: without it the content cannot be used.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "mainwindow/SongServices.h"

struct FolderContent {
  std::string folder;        // the data folder, ending in '/'
  std::string prefix;        // SongFilePrefix, as spelled by the first song file
  std::string title;         // the content's title (the data folder's name)
  std::vector<uint16_t> songs;  // ascending
  std::map<int, SongTypeFlags> types;
  std::map<int, std::map<std::string, std::string>> files;  // song -> upper-case suffix -> full name

  // False when the folder has no definition file.
  bool Read(const std::string& dataFolder, const std::string& textExtension = "TXT");
  std::string File(int song, const std::string& suffix) const;
  std::string SongTitle(int song) const;
};
