// The clip window with a scripted player: sizes from the clip, the page
// under it, the timer's loop, and the failures that keep it from showing.
#include <gtest/gtest.h>

#include "tests/support/SaveShot.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "audio/ui/TMediaForm.h"
#include "shared/MessageBox.h"

namespace {
// Holds the state of the pretend player outside of it. The form owns the player, but a test can
// still set the position or end of the clip here and read back what the form asked for.
struct Script {
  bool opens = true;
  int width = 0, height = 0;
  int64_t length = 10000, position = 0;
  bool playing = false, ended = false;
  int plays = 0, stops = 0;
  std::string opened;
};

// Answers the form from the script and writes its calls back into it. It keeps a reference, so the
// script must outlive the player; the fixture's script does, since the forms are made inside the
// tests.
class ScriptedPlayer : public ClipPlayer {
public:
  explicit ScriptedPlayer(Script& s) : s_(s) {}
  bool Open(const std::string& path) override {
    s_.opened = path;
    return s_.opens;
  }
  std::string LastError() const override { return "broken header"; }
  // A width of 0 means a clip without a picture, so no widget is made and the form treats it as
  // sound.
  QWidget* VideoWidget(QWidget* parent) override { return s_.width ? new QWidget(parent) : nullptr; }
  int VideoWidth() const override { return s_.width; }
  int VideoHeight() const override { return s_.height; }
  int64_t LengthMs() const override { return s_.length; }
  int64_t PositionMs() const override { return s_.position; }
  void SetPositionMs(int64_t ms) override { s_.position = ms; }
  void Play() override {
    ++s_.plays;
    s_.playing = true;
    // Starting again clears the end mark, so a test that wants another end has to set it anew.
    s_.ended = false;
  }
  void Stop() override {
    ++s_.stops;
    s_.playing = false;
  }
  bool Playing() const override { return s_.playing; }
  bool EndReached() const override { return s_.ended; }

private:
  Script& s_;
};

class MediaFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Records the extension of every player asked for, so an empty list proves that no player was
    // made. The lambda holds the fixture's address and must be taken out again in TearDown.
    previous_ = SetClipPlayerFactory([this](const std::string& ext) -> std::unique_ptr<ClipPlayer> {
      extensions_.push_back(ext);
      return std::make_unique<ScriptedPlayer>(script_);
    });
    // A global that one of the tests turns off, so it is set for each test.
    ClipLoop = true;
  }
  void TearDown() override { SetClipPlayerFactory(previous_); }
  std::string File(const std::string& name, const std::string& text = "x") {
    std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
    // The text need not be a real clip, because the scripted player does not read it. The unnamed
    // stream closes at the end of the statement, so the file is complete before its path is
    // returned.
    std::ofstream(path) << text;
    return path;
  }
  QTemporaryDir dir_;
  Script script_;
  std::vector<std::string> extensions_;
  ClipPlayerFactory previous_;
  RecordingMessageSink boxes_;
};

TEST_F(MediaFormTest, APageUnderAMidiClipMakesTheWindow202PixelsTaller) {
  const std::string clip = File("tune.mid");
  TMediaForm bare({clip, "Tune"});
  ASSERT_TRUE(bare.Load());
  // The same clip and caption as the first window, so the page alone accounts for the difference
  // in height.
  TMediaForm withPage({clip, "Tune", File("page.htm", "<p>Words</p>"), 200, 300});
  ASSERT_TRUE(withPage.Load());
  EXPECT_EQ(withPage.height() - bare.height(), 202);
  // The factory gets the extension with its dot and in capitals, whatever the file name uses.
  EXPECT_EQ(extensions_, (std::vector<std::string>{".MID", ".MID"}));
  EXPECT_EQ(withPage.windowTitle(), "Tune");
  auto* viewer = withPage.findChild<QTextBrowser*>("HTMLViewer1");
  EXPECT_FALSE(viewer->isHidden());
  EXPECT_NE(viewer->toPlainText().indexOf("Words"), -1);
  EXPECT_TRUE(bare.findChild<QTextBrowser*>("HTMLViewer1")->isHidden());
  EXPECT_FALSE(bare.findChild<QPushButton*>("CloseButton")->isHidden());
  EXPECT_TRUE(SaveShot(&withPage, "TMediaForm-midi-page"));
}

TEST_F(MediaFormTest, AVideoTakesItsPictureSizeAndHidesClose) {
  script_.width = 320;
  script_.height = 240;
  TMediaForm form({File("clip.avi"), ""});
  ASSERT_TRUE(form.Load());
  EXPECT_TRUE(form.IsVideo());
  QWidget* panel = form.findChild<QWidget*>("Panel1");
  EXPECT_EQ(panel->size(), QSize(320, 240));
  EXPECT_GE(form.width(), 321);
  EXPECT_TRUE(form.findChild<QPushButton*>("CloseButton")->isHidden());
  EXPECT_EQ(form.windowTitle(), "clip.avi") << "no caption: the file name";
}

// Calls Tick by hand instead of waiting for the timer, so each step sees exactly the state the
// script was given.
TEST_F(MediaFormTest, TimerMovesTheBarAndLoopsAtTheEnd) {
  TMediaForm form({File("a.wav"), ""});
  ASSERT_TRUE(form.Load());
  script_.playing = true;
  script_.position = 2500;
  form.Tick();
  auto* bar = form.findChild<QScrollBar*>("ScrollBar1");
  // The bar counts in percent of the length: 2500 of 10000 ms is 25, and scrolling to 50 seeks to
  // 5000 ms.
  EXPECT_EQ(bar->value(), 25);
  form.ScrollTo(50);
  EXPECT_EQ(script_.position, 5000);
  // Reaching the end means both no longer playing and the end mark set. With looping on, the tick
  // must rewind and start the clip again.
  script_.playing = false;
  script_.ended = true;
  script_.position = 10000;
  form.Tick();
  EXPECT_EQ(script_.position, 0);
  EXPECT_TRUE(script_.playing) << "looped";
  EXPECT_EQ(bar->value(), 0);

  ClipLoop = false;
  script_.playing = false;
  script_.ended = true;
  // The number of starts is compared before and after, so a restart would show at once.
  const int plays = script_.plays;
  form.Tick();
  EXPECT_EQ(script_.plays, plays) << "loop off: it stays at the end";
}

TEST_F(MediaFormTest, PlayMediaClipShowsTheClipModallyAndStartsIt) {
  bool wasOpen = false;
  // Must be set up before the call below, because PlayMediaClip does not return until the window
  // closes. The timer fires inside the window's own event loop and closes it there.
  QTimer::singleShot(300, [&] {
    wasOpen = MediaClipOpen();
    PlayMediaClip({File("b.wav"), ""});  // a second call while open does nothing
    if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) w->done(mrOk);
  });
  PlayMediaClip({File("a.wav"), "Clip"});
  EXPECT_TRUE(wasOpen);
  EXPECT_FALSE(MediaClipOpen());
  // One extension was recorded, so the call made while the window was open did not even ask for a
  // player.
  EXPECT_EQ(extensions_.size(), 1u);
  EXPECT_GE(script_.plays, 1);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(MediaFormTest, FailuresShowAMessageAndNoWindow) {
  PlayMediaClip({dir_.filePath("missing.wav").toStdString(), ""});
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "File Not Found");
  // The file is looked for before a player is asked for, so the factory was not called.
  EXPECT_TRUE(extensions_.empty());

  boxes_.Clear();
  script_.opens = false;
  PlayMediaClip({File("bad.wav"), ""});  // would block in exec if it were shown
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  // The message carries both the file name and the player's own error text.
  EXPECT_NE(boxes_.boxes()[0].text.find("bad.wav"), std::string::npos);
  EXPECT_NE(boxes_.boxes()[0].text.find("broken header"), std::string::npos);

  boxes_.Clear();
  // An empty factory stands for having no player at all. TearDown puts the earlier factory back.
  SetClipPlayerFactory({});
  PlayMediaClip({File("c.xyz"), ""});
  EXPECT_EQ(boxes_.boxes().size(), 1u);
}

// A sound clip without a page stands on the main window's strip as a black
// bar; a given caption is followed by the file name where file names are
// shown. A page or a picture keeps the centred, plain window.
TEST_F(MediaFormTest, ASoundClipStandsBlackOnTheMainWindowsStrip) {
  bool names = true;
  // The first link gives the height at which the window's bottom edge must stand, and the second
  // tells whether file names are shown. It refers to the local variable, so changing that below
  // takes effect without setting the links again.
  SetClipWindowLinks({[] { return 300; }, [&] { return names; }});
  TMediaForm bar({File("a.wav"), "Audio Clip"});
  ASSERT_TRUE(bar.Load());
  EXPECT_EQ(bar.y() + bar.height(), 300);
  EXPECT_EQ(bar.palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_TRUE(bar.autoFillBackground());
  EXPECT_EQ(bar.windowTitle(), "Audio Clip a.wav");
  EXPECT_TRUE(SaveShot(&bar, "TMediaForm-wav-strip"));
  names = false;
  TMediaForm plain({File("a.wav"), "Audio Clip", File("page.htm", "<p>Words</p>"), 100, 200});
  ASSERT_TRUE(plain.Load());
  EXPECT_NE(plain.y() + plain.height(), 300);
  EXPECT_NE(plain.palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(plain.windowTitle(), "Audio Clip");
  // The links refer to a local variable of this test, so they must be cleared before it goes out
  // of scope.
  SetClipWindowLinks({});
}

// Ctrl + Alt + Z held as a clip is asked for turns its debug messages on for
// that clip; without the keys there are none.
TEST_F(MediaFormTest, CtrlAltZShowsTheClipsDebugMessages) {
  // The watch has to be in place before the key is pressed, or it would miss the press.
  WatchClipDebugKeys();
  QWidget keys;
  auto play = [&] {
    // Closes the window from inside its own event loop, since PlayMediaClip blocks until then.
    QTimer::singleShot(200, [] {
      if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) w->done(mrOk);
    });
    PlayMediaClip({File("a.wav"), "Clip"});
  };
  // Pressed without a release, so the keys still count as held when the clip is asked for.
  QTest::keyPress(&keys, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
  play();
  std::vector<std::string> texts;
  for (const auto& b : boxes_.boxes()) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Ctrl - Alt - Z pressed. Debug messages enabled for media window.",
                                             "Running 98SE or higher", "About to create", "Create done",
                                             "Init successful", "Finishing Init", "About to Play"}));
  // The flag is off again although the keys have not been released yet, so the end of the clip
  // clears it.
  EXPECT_FALSE(ClipDebugMessages()) << "for that clip only";
  QTest::keyRelease(&keys, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
  // Empties the list so that the next two checks see just the messages of their own clips.
  boxes_.Clear();
  play();
  EXPECT_TRUE(boxes_.boxes().empty());
  QTest::keyPress(&keys, Qt::Key_Z, Qt::ControlModifier);  // Alt not held
  play();
  EXPECT_TRUE(boxes_.boxes().empty());
  QTest::keyRelease(&keys, Qt::Key_Z, Qt::ControlModifier);
}
}  // namespace
