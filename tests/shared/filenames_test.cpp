/*
 * Checks the helpers that take file names apart and put them together, for both backslash paths
 * with drive letters and slash paths. Most cases are plain string work; the environment, save-name
 * and erase tests also touch the process environment, the current folder and the temporary folder.
 * Tests that create something there remove it again in their own body.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shared/FileNames.h"

namespace {

// The result has no dot, keeps its case and is cut to three characters, so ".MIDI" gives "MID".
// Dots in folder names do not count, and blanks after the name are dropped.
TEST(ExtractExtension3Test, TakesTheLastDotOfTheNamePart) {
  struct Case {
    const char* path;
    const char* ext;
  };
  for (Case c : {Case{"C:\\DATA\\SONG.MIDI", "MID"}, Case{"C:\\DATA.D\\SONG", ""}, Case{"SONG.V2.MID", "MID"},
                 Case{"/home/a.b/song", ""}, Case{"D:x.fav", "fav"}, Case{"\\DIR\\  x.fav \t", "fav"},
                 Case{"name.", ""}, Case{"a.b\\", ""}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractExtension3(c.path), c.ext);
  }
}

TEST(FilterTest, FromNulListAndParsed) {
  // The explicit length 30 keeps the embedded NULs: 22 characters, a NUL, 5 characters and two
  // NULs.
  const std::string texts("Favorites Files (.FAV)\0*.FAV\0\0", 30);
  EXPECT_EQ(FilterFromNulList(texts, 28), "Favorites Files (.FAV)|*.FAV");
  EXPECT_EQ(FilterFromNulList(texts, 29), "Favorites Files (.FAV)|*.FAV");  // two closing NULs
  // The second argument works as a last index, not a count. Index 5 takes in "ab" and four NULs,
  // giving "ab||||", and removing two bars leaves "ab||".
  EXPECT_EQ(FilterFromNulList("ab", 5), "ab||");  // only two "|" are ever removed

  const auto filters = ParseFilter("MIDI Files|*.MID;*.KAR|All|*.*|Loose");
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0].description, "MIDI Files");
  EXPECT_EQ(filters[0].mask, "*.MID;*.KAR");
  // "Loose" has no mask after it, so it gets "*", which matches everything.
  EXPECT_EQ(filters[2].mask, "*");
  EXPECT_TRUE(ParseFilter("").empty());
}

TEST(PathTest, SeparatorsAndParts) {
  // A separator that marks a root stays, since "C:" and "C:\" name different folders.
  EXPECT_EQ(StripTrailingBackslash("C:\\"), "C:\\");
  EXPECT_EQ(StripTrailingBackslash("C:\\DATA\\"), "C:\\DATA");
  EXPECT_EQ(StripTrailingBackslash("/"), "/");
  EXPECT_EQ(StripTrailingBackslash("/home/x/"), "/home/x");
  EXPECT_EQ(WithTrailingBackslash("/home/x"), "/home/x/");
  EXPECT_EQ(WithTrailingBackslash("C:\\DATA\\"), "C:\\DATA\\");
  // Adding a separator to an empty path would turn it into the root.
  EXPECT_EQ(WithTrailingBackslash(""), "");

  const FileNameParts p = SplitFileNameParts("/data/Song.V2.mid");
  // The folder keeps its separator and the extension its dot, so the three parts joined give back
  // the path.
  EXPECT_EQ(p.folder, "/data/");
  EXPECT_EQ(p.base, "Song.V2");
  EXPECT_EQ(p.extension, ".mid");
  const FileNameParts d = SplitFileNameParts("D:SONG");
  EXPECT_EQ(d.folder, "D:");
  EXPECT_EQ(d.base, "SONG");
  EXPECT_EQ(d.extension, "");
  EXPECT_EQ(ExtractBaseName("C:\\APPS\\RAROZEDUV.EXE"), "RAROZEDUV");
}

TEST(PathTest, EnvironmentNamesIgnoreCase) {
  ::setenv("KF_TEST_TEMP", "a=b value", 1);
  // The value runs on past its own "=", and the next check shows that a mere prefix of a name
  // finds nothing.
  EXPECT_EQ(GetEnvVariable("kf_test_temp").value_or("?"), "a=b value");
  EXPECT_FALSE(GetEnvVariable("KF_TEST_TEM").has_value());
  EXPECT_FALSE(GetEnvVariable("").has_value());
  ::unsetenv("KF_TEST_TEMP");
}

// The index counts from 1 over the five extensions, so 0 and 6 both give an empty one. An
// extension is added only to a name that has none, and the finished name is absolute with ".."
// resolved.
TEST(SaveNameTest, ExtensionByFilterIndex) {
  EXPECT_EQ(ExtensionForFilterIndex(2, "BMP", "JPG", "", "", ""), "JPG");
  EXPECT_EQ(ExtensionForFilterIndex(0, "BMP", "JPG", "", "", ""), "");
  EXPECT_EQ(ExtensionForFilterIndex(6, "BMP", "JPG", "", "", ""), "");
  EXPECT_EQ(CompleteSaveName("/tmp/pages/one", "JPG"), "/tmp/pages/one.JPG");
  EXPECT_EQ(CompleteSaveName("/tmp/pages/one.bmp", "JPG"), "/tmp/pages/one.bmp");
  EXPECT_EQ(CompleteSaveName("/tmp/pages/../one", ""), "/tmp/one");
  EXPECT_EQ(CompleteSaveName("rel", "FAV"), (std::filesystem::current_path() / "rel.FAV").string());
}

TEST(FileTest, EraseAndExistence) {
  const std::string name = (std::filesystem::temp_directory_path() / "kf_filenames_test.tmp").string();
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(FileExistsBuf(name));
  EXPECT_FALSE(FileExistsBuf(std::filesystem::temp_directory_path().string()));  // a folder is no file
  EXPECT_TRUE(EraseFileQuiet(name));
  EXPECT_FALSE(FileExistsBuf(name));
  // Erasing a file that is already gone returns false.
  EXPECT_FALSE(EraseFileQuiet(name));
}

}  // namespace
