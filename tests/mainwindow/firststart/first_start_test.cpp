// The real main window's first start in a fresh program folder (no settings
// file): the question about the MIDI output comes over the window as it will
// look, with its view, the start song and that song's tempo, and its answer
// is kept.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "tests/mainwindow/DemoWindow.h"

namespace fs = std::filesystem;

namespace {

struct AtTheQuestion {
  bool asked = false;
  int song = 0;
  int viewMode = -1;
  int tempoShown = 0;
  bool windowVisible = false;
};

TEST(FirstStartTest, TheOutputQuestionComesOverTheLaidOutWindowAndItsAnswerIsKept) {
  const fs::path root = DemoWindowRoot("kf_first_start_test");
  TKeyfolio* window = nullptr;
  AtTheQuestion seen;
  MessageSink previous;
  OpenDemoWindow(
      root, window, InstallMainWindowParts,
      [](const fs::path& bin) { fs::remove(bin / "KD_ZBP.INI"); },  // a fresh program folder
      [&](TKeyfolio& w) {
        previous = SetMessageSink([&, wp = &w](WindowHandle, const std::string& text, const std::string&, unsigned) {
          if (text.find(LoadStringById(798)) == std::string::npos) return IDOK;
          seen.asked = true;
          seen.song = CurrentSong;
          seen.viewMode = ViewModeOf(*wp);
          seen.tempoShown = wp->TransportControls() ? wp->TransportControls()->TempoSpin()->value() : 0;
          seen.windowVisible = wp->isVisible();
          return IDYES;
        });
      });
  SetMessageSink(previous);
  ASSERT_TRUE(window);
  ASSERT_TRUE(seen.asked) << "no output question on a first start";
  EXPECT_TRUE(seen.windowVisible);
  EXPECT_EQ(seen.song, 1) << "the start song was not loaded yet";
  EXPECT_EQ(seen.viewMode, 1) << "the text view a first start shows was not set yet";
  EXPECT_EQ(seen.tempoShown, 160) << "the tempo box before the song's tempo";
  EXPECT_GT(PortVars->OpenOutputs, 0);
  EXPECT_TRUE(fs::exists(root / "bin" / "KD_ZBP.INI")) << "the answer was not kept";
  CloseDemoWindow(root, window);
}

}  // namespace
