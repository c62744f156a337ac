/*
 * Builds two temporary folders of write-protected files, runs ClearReadOnlyFlags over both and
 * checks through OwnerWritable which of them became writable again. The file names it works with
 * are global state, so the test sets them before the call and resets them at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "content/ContentDefinition.h"
#include "mainwindow/ReadOnlyFlags.h"

namespace fs = std::filesystem;

namespace {

// symlink_status describes a link itself, not the file it leads to.
bool OwnerWritable(const fs::path& p) {
  return (fs::symlink_status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
}

TEST(ReadOnlyFlagsTest, OnlyOwnFilesInWritableFolders) {
  ResetContentDefinition();
  SongFilePrefix = "KD";
  FavoritesFileName = "KD.FAV";
  BinarySettingsFileName = "KD_ZBP.CF2";
  fs::path base = fs::temp_directory_path() / ("kf_readonly_" + std::to_string(::getpid()));
  fs::path data = base / "data", disc = base / "disc";
  fs::create_directories(data);
  fs::create_directories(disc);
  for (const char* name : {"kd.fav", "KD_ZBP.INI", "KD001.MID", "KDTYPES.BIN"}) std::ofstream(data / name) << "x";
  std::ofstream(disc / "KD.FAV") << "x";
  std::ofstream(base / "outside.txt") << "x";
  // The link bears the program's prefix but leads outside both folders, so following it would show
  // as a change to outside.txt.
  fs::create_symlink(base / "outside.txt", data / "KD_LANG.INI");
  // KDTYPES.BIN is left writable, and the expected count of 2 has room for kd.fav and KD_ZBP.INI
  // alone.
  for (const fs::path& p : {data / "kd.fav", data / "KD_ZBP.INI", data / "KD001.MID", disc / "KD.FAV", base / "outside.txt"})
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::remove);

  int changed = ClearReadOnlyFlags({data.string() + "/", disc.string() + "/"},
                                   [&](const std::string& folder) { return folder.find("/disc") == std::string::npos; });
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(OwnerWritable(data / "kd.fav")) << "found in any case";
  EXPECT_TRUE(OwnerWritable(data / "KD_ZBP.INI"));
  EXPECT_FALSE(OwnerWritable(data / "KD001.MID")) << "not one of the program's own files";
  EXPECT_FALSE(OwnerWritable(disc / "KD.FAV")) << "a folder on a full or read-only volume";
  EXPECT_FALSE(OwnerWritable(base / "outside.txt")) << "a link is not followed";
  fs::permissions(base / "outside.txt", fs::perms::owner_write, fs::perm_options::add);
  fs::remove_all(base);
  ResetContentDefinition();
}

}  // namespace
