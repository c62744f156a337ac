// The media player loads Qt Multimedia, in a library of its own, at the
// first call that needs it: a program that never plays a video or a clip
// never binds it.
#include <gtest/gtest.h>
#include <link.h>

#include <QApplication>
#include <cstring>
#include <string>

#include "platform/media/MediaPlayer.h"

namespace {
bool Loaded(const char* name) {
  struct Search {
    const char* name;
    bool found = false;
  } search{name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, s->name)) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_media";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);  // lives for the whole test program
  return *app;
}

TEST(MediaPlayerModuleTest, QtMultimediaComesWithTheFirstOpenNotBefore) {
  App();
  ASSERT_FALSE(Loaded("libQt6Multimedia")) << "bound with the program";
  {
    // A player with no file answers everything without the library.
    MediaPlayer idle;
    idle.SetRate(1.5);
    idle.Play();
    idle.Stop();
    idle.SetPositionMs(1000);
    idle.Close();
    EXPECT_FALSE(idle.HasFile());
    EXPECT_FALSE(idle.Playing());
    EXPECT_FALSE(idle.Opening());
    EXPECT_FALSE(idle.EndReached());
    EXPECT_EQ(idle.LengthMs(), 0);
    EXPECT_EQ(idle.VideoWidth(), 0);
    EXPECT_TRUE(idle.LastError().empty());
  }
  EXPECT_FALSE(Loaded("libQt6Multimedia"));

  MediaPlayer player;
  EXPECT_FALSE(player.Open("/nonexistent/keyfolio-test/clip.avi", 2000));
  EXPECT_FALSE(player.LastError().empty());
  EXPECT_FALSE(player.HasFile());
  EXPECT_TRUE(Loaded("libQt6Multimedia")) << "the open did not reach Qt Multimedia";
}
}  // namespace
