// Play Song # takes 1..SongCount only; the plan then plays that song alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "content/ContentDefinition.h"
#include "mainwindow/SongSelection.h"
#include "mainwindow/ui/PlaySongNumberPrompt.h"
#include "tests/shared/ui/QtTestSupport.h"

namespace {

// The base class is set up first and torn down last, so the content state changes only while the
// widget environment exists. SongCount 6 makes 1 to 6 the accepted range.
class PlaySongNumberTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ResetContentDefinition();
    SongCount = 6;
  }
  void TearDown() override {
    ResetContentDefinition();
    WidgetTest::TearDown();
  }
};

TEST_F(PlaySongNumberTest, OutOfRangeEntriesAreRefusedWithTheRangeMessage) {
  RecordingAlertSink alerts;
  // Registered before AskPlaySongNumber, which does not return until the prompt is closed. 0 and 7
  // lie just outside the range: each raises one alert and leaves the prompt open, and 6, the upper
  // limit, is accepted.
  WhenModal([&](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Play Song #");
    EXPECT_EQ(d->findChild<QLineEdit*>("MemoID217")->text(), "5") << "starts at the current song";
    for (const char* bad : {"0", "7"}) {
      d->findChild<QLineEdit*>("MemoID217")->setText(bad);
      Click(d, "OKButton");
      EXPECT_TRUE(d->isVisible()) << bad;
    }
    ASSERT_EQ(alerts.alerts().size(), 2u);
    EXPECT_EQ(alerts.alerts()[0].text, "Number is out of range. The number should be between 1 and 6.");
    d->findChild<QLineEdit*>("MemoID217")->setText("6");
    Click(d, "OKButton");
  });
  int song = AskPlaySongNumber(5, nullptr);
  EXPECT_EQ(song, 6);
  PlaySongNumberPlan plan = PlaySongNumber(song, SongBoxContents{});
  ASSERT_TRUE(plan.valid);
  EXPECT_EQ(plan.queue.SongAt(0), 6);

  // Cancel returns 0, which cannot be mistaken for a song because numbers start at 1.
  WhenModal([](QWidget* d) { Click(d, "CancelButton"); });
  EXPECT_EQ(AskPlaySongNumber(-1, nullptr), 0);
}

}  // namespace
