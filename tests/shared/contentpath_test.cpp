#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shared/ContentPath.h"

namespace fs = std::filesystem;

namespace {
class ContentPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kf_cp_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Songs" / "Pop");
    std::ofstream(root_ / "Songs" / "Pop" / "Demo001.mid") << "x";
    std::ofstream(root_ / "DEFINE.TXT") << "x";
    std::ofstream(root_ / "define.txt.bak") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(ContentPathTest, MatchesEveryPartIgnoringCase) {
  const struct {
    const char* name;
    fs::path expected;
  } cases[] = {
      {"DEFINE.TXT", "DEFINE.TXT"},
      {"Define.txt", "DEFINE.TXT"},
      {"songs\\POP\\demo001.MID", "Songs/Pop/Demo001.mid"},
      {"D:\\SONGS\\pop\\DEMO001.mid", "Songs/Pop/Demo001.mid"},
      {"songs/./pop//demo001.mid", "Songs/Pop/Demo001.mid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ResolveContentName(root_, c.name);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->exists);
    EXPECT_EQ(r->path, root_ / c.expected);
    EXPECT_EQ(FindContentFile(root_, c.name), root_ / c.expected);
  }
}

TEST_F(ContentPathTest, MissingNamesKeepTheirSpellingForCreation) {
  auto r = ResolveContentName(root_, "songs\\NEW.BRY");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->exists);
  EXPECT_EQ(r->path, root_ / "Songs" / "NEW.BRY");
  EXPECT_FALSE(FindContentFile(root_, "songs\\NEW.BRY"));
}

TEST_F(ContentPathTest, RefusesNamesThatLeaveTheFolder) {
  const struct {
    const char* name;
    ContentNameError error;
  } cases[] = {
      {"", ContentNameError::Empty},
      {"\\", ContentNameError::Absolute},
      {"/etc/passwd", ContentNameError::Absolute},
      {"..\\secret", ContentNameError::LeavesFolder},
      {"songs/../../x", ContentNameError::LeavesFolder},
      {"C:..\\x", ContentNameError::LeavesFolder},
      {"songs\\..", ContentNameError::LeavesFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContentNameError e = ContentNameError::None;
    EXPECT_FALSE(ResolveContentName(root_, c.name, &e));
    EXPECT_EQ(e, c.error);
  }
}
}  // namespace
