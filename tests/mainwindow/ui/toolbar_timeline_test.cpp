/*
 * Drives the toolbar and the timeline panel directly and checks what they report to the interfaces
 * behind them. Toolbar actions go to a ToolbarCommands object, either a recorder or the real
 * command table with its process starter replaced; timeline clicks go to a TimelineHost that logs
 * them. Both recorders keep plain strings in call order, so one comparison covers which calls were
 * made, their arguments and their sequence. Appearance is tested as well, by reading pixels from
 * button icons and from a grab of the panel.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <string>
#include <vector>

#include "mainwindow/ui/TNewToolBar.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "shared/MessageBox.h"

namespace {

// Logs each command as the button's object name plus "down" or "up" for its pressed state.
class RecordingCommands : public ToolbarCommands {
public:
  void RunToolbarCommand(ToolbarRole role, bool checked) override {
    calls.push_back(std::string(RoleInfo(role).objectName) + (checked ? " down" : " up"));
  }
  std::vector<std::string> calls;
};

TEST(NewToolBar, ControlLinesOrderAndShowTheirButtons) {
  RecordingCommands commands;
  TNewToolBar bar(&commands);
  using R = ToolbarRole;
  const std::vector<R> always = {R::Play, R::Stop, R::Rewind, R::PrevSong, R::NextSong, R::Loop, R::AllSongs,
                                 R::Fav, R::HalfSpeed, R::Mute, R::Solo, R::NView, R::HView};
  EXPECT_EQ(bar.VisibleOrder(), always);
  // The demo's lines, then 22 (tuner) at slot 1 pushing Trivia on, and the
  // boxes 14 and 15, which have no button.
  bar.ApplyPlacements({{1, 1}, {3, 2}, {20, 3}, {21, 4}, {22, 1}, {14, 5}, {15, 6}});
  // Placed buttons go between AllSongs and Fav, sorted by slot. Control 1 asked for slot 1 first,
  // but the later {22, 1} takes that slot and moves Trivia and those behind it along by one. Five
  // placed buttons and the thirteen permanent ones make eighteen.
  EXPECT_EQ(bar.VisibleOrder(),
            (std::vector<R>{R::Play, R::Stop, R::Rewind, R::PrevSong, R::NextSong, R::Loop, R::AllSongs,
                            R::GuitarTuner, R::Trivia, R::Help, R::SongHistPrev, R::SongHistNext, R::Fav,
                            R::HalfSpeed, R::Mute, R::Solo, R::NView, R::HView}));
  EXPECT_EQ(bar.Action(R::Help)->objectName(), "dxHelpButton");
  EXPECT_EQ(bar.Action(R::Help)->text(), "Help");
}

TEST(NewToolBar, EachActionRunsItsRoleWithItsPressedState) {
  RecordingCommands commands;
  TNewToolBar bar(&commands);
  bar.Action(ToolbarRole::Loop)->trigger();
  bar.Action(ToolbarRole::Loop)->trigger();
  bar.Action(ToolbarRole::Stop)->trigger();
  bar.Action(ToolbarRole::HView)->trigger();
  EXPECT_FALSE(bar.Action(ToolbarRole::NView)->isChecked());  // the two views exclude each other
  bar.Action(ToolbarRole::Solo)->trigger();
  bar.Action(ToolbarRole::Mute)->trigger();  // releases solo first
  EXPECT_FALSE(bar.Action(ToolbarRole::Solo)->isChecked());
  // Six triggers give seven calls. Stop holds no pressed state and so reports "up"; switching to
  // HView releases NView without a call of its own; Mute first releases Solo, which is reported as
  // "dxSoloButton up" before "dxMuteButton down".
  EXPECT_EQ(commands.calls,
            (std::vector<std::string>{"dxLoopButton down", "dxLoopButton up", "dxstopbutton up", "dxHButton down",
                                      "dxSoloButton down", "dxSoloButton up", "dxMuteButton down"}));
}

TEST(NewToolBar, CommandTableBuiltInsAndForwarding) {
  RecordingMessageSink boxes;
  ToolbarCommandTable table;
  std::vector<std::string> started;
  bool startWorks = true;
  // Replaces the starting of real programs: it notes the program and its argument count and
  // returns whatever `startWorks` says at that moment, so success and failure run through the same
  // path.
  table.startDetached = [&](const std::string& program, const std::vector<std::string>& args) {
    started.push_back(program + " " + std::to_string(args.size()));
    return startWorks;
  };
  table.RunToolbarCommand(ToolbarRole::Print, false);  // no handler yet: nothing
  EXPECT_TRUE(boxes.boxes().empty());
  table.RunToolbarCommand(ToolbarRole::Guess, false);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  // rfind with position 0 can match only at the very start, so this checks the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(boxes.boxes()[0].text.rfind("Can't loop because", 0), 0u);

  table.RunToolbarCommand(ToolbarRole::GuitarTuner, false);  // none configured
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].text, "The guitar tuner could not be started.");
  EXPECT_TRUE(started.empty());
  // The first element is the program and the others are its arguments, hence "/usr/bin/tuner 2" in
  // the log.
  table.SetTunerCommand({"/usr/bin/tuner", "--string", "6"});
  table.RunToolbarCommand(ToolbarRole::GuitarTuner, false);
  EXPECT_EQ(boxes.boxes().size(), 2u);
  startWorks = false;
  // A failed start is still recorded, but brings up a third box; the successful one before it
  // showed none.
  table.RunToolbarCommand(ToolbarRole::GuitarTuner, false);
  EXPECT_EQ(boxes.boxes().size(), 3u);
  EXPECT_EQ(started, (std::vector<std::string>{"/usr/bin/tuner 2", "/usr/bin/tuner 2"}));

  bool printed = false;
  table.Set(ToolbarRole::Print, [&](bool) { printed = true; });
  table.RunToolbarCommand(ToolbarRole::Print, false);
  EXPECT_TRUE(printed);
}

// Answers every question with false, so the panel acts on a click at once. Only the two calls that
// a click should lead to are logged.
class TimelineHostLog : public TimelineHost {
public:
  bool Busy() override { return false; }
  bool SongPlaying() override { return false; }
  void DeferClick(int, int) override {}
  void PlayFromMs(int64_t ms) override { calls.push_back("play from " + std::to_string(ms)); }
  bool LoopEnabled() override { return false; }
  void StopSong() override {}
  void StartSong() override {}
  void ComputeLoopPoints(bool fromStart) override { calls.push_back(fromStart ? "start mark" : "end mark"); }
  std::vector<std::string> calls;
};

// The bar must read at 800 pixels: every button shows a picture or, where
// we draw none, its caption (an icon-only button without an icon is an
// empty square), and the demo's buttons fit the width.
TEST(NewToolBar, ButtonsShowAPictureOrTheirCaptionAndFitAt800) {
  RecordingCommands commands;
  TNewToolBar bar(&commands);
  bar.ApplyPlacements({{1, 1}, {3, 2}, {20, 3}, {21, 4}, {4, 5}});
  // The bar is shown and its events are processed before anything is measured, so that styles and
  // size hints are settled.
  bar.show();
  QCoreApplication::processEvents();
  int pictures = 0;
  for (const ToolbarRole role : bar.VisibleOrder()) {
    QAction* a = bar.Action(role);
    SCOPED_TRACE(a->objectName().toStdString());
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(a));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(a->toolTip(), a->text());
    if (a->icon().isNull()) {
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
      EXPECT_GT(button->sizeHint().width(), button->fontMetrics().horizontalAdvance(a->text()));
    } else {
      ++pictures;
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
      // A drawn picture, not a blank square.
      const QImage img = a->icon().pixmap(24, 24).toImage();
      // Counts the pixels that are not fully transparent, since an icon can be non-null and still
      // draw nothing.
      int inked = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) inked += qAlpha(img.pixel(x, y)) > 0;
      EXPECT_GT(inked, 20);
    }
  }
  EXPECT_GE(pictures, 17);  // the transport, views, histories, help and trivia
  EXPECT_LE(bar.sizeHint().width(), 792);
}

TEST(TimelinePanel, DrawsStripTrackOverviewMarksAndLine) {
  TTimelinePanel panel;
  panel.resize(640, 40);
  OverviewBytes loud;
  loud.fill(0xFF);  // full positive and negative peaks in every column
  panel.SetOverview(loud);
  panel.SetSongLength(62000);
  panel.SetMarks(100, 500);
  // The track starts at x 5 and is 620 pixels wide in this 640 pixel panel, so 62000 ms come to
  // 100 ms a pixel. 31000 ms is then 310 pixels in, at x 315.
  panel.UpdatePositionLine(31000);
  EXPECT_EQ(panel.State().positionLineX, 315);
  const QImage shot = panel.grab().toImage();
  EXPECT_EQ(shot.pixelColor(300, 3), QColor(192, 192, 192));   // strip above the track
  EXPECT_EQ(shot.pixelColor(300, 6), QColor(Qt::black));       // track frame
  EXPECT_EQ(shot.pixelColor(300, 20), QColor(40, 80, 160));    // overview
  EXPECT_EQ(shot.pixelColor(315, 20), QColor(200, 0, 0));      // position line
  EXPECT_EQ(shot.pixelColor(105, 5), QColor(Qt::black));       // start mark apex
  EXPECT_EQ(shot.pixelColor(505, 34), QColor(Qt::black));      // end mark apex
  EXPECT_EQ(shot.pixelColor(505, 3), QColor(192, 192, 192));

  TimelineHostLog host;
  panel.SetHost(&host);
  // Sends the press straight to the panel, which therefore need not be shown; no release follows,
  // so the panel must act on the press itself.
  auto press = [&](int x, int y) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &e);
  };
  // The height decides what a click does: on the track it plays, above it sets the start mark,
  // below it the end mark. 155 pixels into the track is 15500 ms.
  press(5 + 155, 20);
  press(0, 2);
  press(5 + 299, 38);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"play from 15500", "start mark", "end mark"}));
  // Marks count from 1. The press at x 0 lies left of the track and is held at the lowest mark, 1;
  // the one 299 pixels in gives 300.
  EXPECT_EQ(panel.State().startMark, 1);
  EXPECT_EQ(panel.State().endMark, 300);
}

}  // namespace
