#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "content/BarArray.h"
#include "content/PageButtons.h"
#include "mainwindow/ui/TPageDisplay.h"
#include "mainwindow/ui/TPageView.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/ui/Clock.h"
#include "shared/MessageBox.h"
#include "tests/content/FakePageButtonHost.h"

namespace {

const std::string kDemo = std::string(KF_BINARY_DIR) + "/demo/";
const QColor kMark(220, 0, 0);
const QColor kFace(212, 208, 200);

void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, mods);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, mods);
  QCoreApplication::sendEvent(w, &release);
}

void DoubleClick(QWidget* w, QPoint at) {
  Click(w, at);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &dbl);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// Song 1 of the demo set (eight bars, four to a page, two pages, fifteen
// page buttons) in a 1024 x 708 page area, page at its own size at (184, 100).
// The pages are engraved: where a bar stands comes from the bar array.
class PageViewTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kDemo + "KD001B.ZIP")) << "the demo set is built with the program";
    ASSERT_TRUE(ReadBarArrayFile(kDemo + "KD001.BRY", false));
    ASSERT_TRUE(ReadButtonFile(kDemo + "KD001.ZBC"));
    ASSERT_GT(archive.LoadIntoMemory(kDemo + "KD001B.ZIP"), 0);
    view.resize(1024, 708);
    PageLayoutInput in;
    in.clientWidth = 1024;
    in.clientHeight = 768;
    in.toolbarHeight = 60;
    PageViewLayout layout;
    layout.size = ComputePageDisplaySize(in);
    layout.centringOffset = 100;
    view.SetPageLayout(layout);
    view.SetSong(&archive, "KD", 1);
    view.show();
    playing.songPlaying = true;
    playing.enginePlays = true;
  }
  void TearDown() override {
    ResetBarArrayState();
    PageButtons.Clear();
  }
  QImage Shot() { return view.grab().toImage(); }
  int64_t BarStart(int bar) { return BarArray[static_cast<size_t>(bar - 1)].SamplePosition; }
  // Bar `bar`'s rectangle on its page, and where the page shows it at its own size.
  QRect PageBar(int bar) {
    const TBarRecord& b = BarArray[static_cast<size_t>(bar - 1)];
    return QRect(QPoint(b.Left, b.Top), QPoint(b.Right, b.Bottom));
  }
  QRect ShownBar(int bar) { return PageBar(bar).translated(184, 100); }
  QImage Member(const char* name) {
    QImage member;
    if (archive.ExtractToMemory(name)) member.loadFromData(archive.Data(), static_cast<int>(archive.Size()));
    return member;
  }

  MemoryZipObj archive;
  TPageView view;
  FollowInputs playing;
};

TEST_F(PageViewTest, GrabShowsThePageItsBarMarkAndItsHotSpots) {
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  EXPECT_EQ(view.State().preloadedPage, 2);
  const QImage shot = Shot();
  // The page at (184, 100), one to one: bar 3 (no mark there) is the member's pixels.
  const QImage member = Member("KD001001.BMP");
  ASSERT_EQ(member.size(), QSize(632, 400));
  const QRect bar3 = PageBar(3);
  int differing = 0, ink = 0;
  for (int y = bar3.top(); y <= bar3.bottom(); ++y)
    for (int x = bar3.left(); x <= bar3.right(); ++x) {
      differing += shot.pixelColor(184 + x, 100 + y) != member.pixelColor(x, y);
      ink += qGray(member.pixel(x, y)) < 64;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(ink, 200) << "bar 3 holds engraved notes";
  // Bar 1 marked, two pixels wide, on its rectangle.
  const QRect bar1 = ShownBar(1);
  EXPECT_EQ(view.BarFrameRect(1), bar1);
  for (QPoint p : {bar1.topLeft(), bar1.topLeft() + QPoint(1, 1), QPoint(bar1.center().x(), bar1.top()),
                   QPoint(bar1.left(), bar1.center().y()), bar1.bottomRight(), bar1.bottomRight() - QPoint(1, 1)}) {
    SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
    EXPECT_EQ(shot.pixelColor(p), kMark);
  }
  EXPECT_NE(shot.pixelColor(bar1.left() + 3, bar1.center().y()), kMark);
  // Outside the page: black; the frame rings: grey, then light grey.
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(183, 300), QColor(128, 128, 128));
  EXPECT_EQ(shot.pixelColor(181, 300), QColor(192, 192, 192));
  EXPECT_EQ(shot.pixelColor(178, 300), QColor(Qt::black));

  // Page 1's seven buttons at their stored page pixels, faces and bevels ours.
  ASSERT_EQ(view.VisibleHotSpots(), 7);
  const int lefts[] = {400, 430, 460, 490, 520, 550, 580};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const QPoint at(184 + lefts[i], 100 + 8);
    EXPECT_EQ(view.HotSpot(i)->pos(), at);
    EXPECT_EQ(shot.pixelColor(at + QPoint(1, 1)), kFace);
    EXPECT_EQ(shot.pixelColor(at + QPoint(0, 12)), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(at + QPoint(23, 12)), QColor(64, 64, 64));
  }
  // Type 0's sheet has ink at its middle; type 8 shows an empty face.
  EXPECT_LT(qGray(shot.pixelColor(184 + 400 + 2 + 8, 108 + 2 + 8).rgb()), 160);
  EXPECT_EQ(shot.pixelColor(184 + 580 + 12, 108 + 12), kFace);
}

TEST_F(PageViewTest, PageTurnShowsTheSecondPageFromThePreloadedBitmap) {
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  playing.samplePosition = BarStart(5) + 10;
  view.Follow(playing);
  EXPECT_EQ(view.State().shownPage, 1);
  EXPECT_EQ(view.State().preloadedPage, 0);
  ASSERT_EQ(view.VisibleHotSpots(), 8);
  EXPECT_EQ(view.HotSpot(0)->pos(), QPoint(184 + 370, 108));

  // The footer band (the title and page number) is the member's pixels, one to one.
  const QImage member = Member("KD001002.BMP");
  ASSERT_FALSE(member.isNull());
  const QImage shot = Shot();
  int differing = 0;
  for (int y = 370; y < 400; ++y)
    for (int x = 0; x < 632; ++x)
      if (shot.pixelColor(184 + x, 100 + y) != member.pixelColor(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(shot.pixelColor(ShownBar(5).topLeft()), kMark);
}

TEST_F(PageViewTest, TheVideoIsNeverPaintedOverAndFramedInModeZero) {
  PageViewLayout layout = view.Layout();
  layout.videoRect = QRect(352, 20, 320, 60);
  layout.frameVideo = true;
  view.SetPageLayout(layout);
  view.setAutoFillBackground(false);
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  QImage canvas(view.size(), QImage::Format_RGB32);
  canvas.fill(QColor(0, 255, 0));  // stands for the video's picture
  view.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(canvas.pixelColor(400, 50), QColor(0, 255, 0));
  EXPECT_EQ(canvas.pixelColor(351, 50), QColor(128, 128, 128));
  EXPECT_EQ(canvas.pixelColor(347, 50), QColor(192, 192, 192));
  EXPECT_EQ(canvas.pixelColor(300, 50), QColor(Qt::black));
}

TEST_F(PageViewTest, NoBarsGiveABlackPageWithoutHotSpots) {
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  ResetBarArrayState();
  view.Follow(playing);
  const QImage shot = Shot();
  EXPECT_EQ(view.VisibleHotSpots(), 0);
  EXPECT_EQ(shot.pixelColor(184 + 200, 100 + 100), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(200, 160), QColor(Qt::black));
}

TEST_F(PageViewTest, ExpandedPageIsStretchedAndTheMarkScaled) {
  PageLayoutInput in;
  in.clientWidth = 1024;
  in.clientHeight = 768;
  in.toolbarHeight = 60;
  in.expanded = true;
  PageViewLayout layout;
  layout.size = ComputePageDisplaySize(in);  // 1000 x 633 at left 0
  view.resize(1024, 708);
  view.SetPageLayout(layout);
  playing.samplePosition = BarStart(2);
  view.Follow(playing);
  // Bar 2 on a 1000 x 633 page: its page pixels times 1000 / 632 and 633 / 400, rounded.
  const auto sx = [](int x) { return int(std::nearbyint(x * 1000.0 / 632)); };
  const auto sy = [](int y) { return int(std::nearbyint(y * 633.0 / 400)); };
  const QRect bar2 = PageBar(2);
  const QRect frame(QPoint(sx(bar2.left()), sy(bar2.top())), QPoint(sx(bar2.right()), sy(bar2.bottom())));
  EXPECT_EQ(view.BarFrameRect(2), frame);
  const QImage shot = Shot();
  EXPECT_EQ(shot.pixelColor(frame.left(), frame.center().y()), kMark);
  EXPECT_EQ(shot.pixelColor(frame.topRight()), kMark);
  EXPECT_EQ(view.HotSpot(0)->pos(), QPoint(633, 13));  // 400 x 1000 / 632, 8 x 633 / 400
}

// The next page is decoded and stretched away from the window thread while
// the song plays: the turn to it shows, pixel for pixel, what reading the same
// page from the archive on the spot shows (a stopped jump there).
TEST_F(PageViewTest, ATurnToThePreloadedPageShowsWhatTheArchiveGives) {
  PageLayoutInput in;
  in.clientWidth = 1280;
  in.clientHeight = 1024;
  in.toolbarHeight = 100;
  in.expanded = true;
  PageViewLayout layout;
  layout.size = ComputePageDisplaySize(in);
  ASSERT_NE(layout.size.pageWidth, 632);  // stretched: the scaling is part of what is compared
  view.resize(1280, 924);
  view.SetPageLayout(layout);
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  ASSERT_EQ(view.State().preloadedPage, 2);
  playing.samplePosition = BarStart(5) + 10;
  view.Follow(playing);
  ASSERT_EQ(view.State().shownPage, 1);
  ASSERT_FALSE(view.BlackPage());
  const QImage turned = Shot();

  view.ResetForSong();
  FollowInputs stopped;
  stopped.samplePosition = BarStart(5) + 10;
  view.Follow(stopped);
  ASSERT_EQ(view.State().preloadedPage, 0);
  const QImage read = Shot();
  ASSERT_EQ(turned.size(), read.size());
  int differing = 0;
  for (int y = 0; y < read.height(); ++y)
    for (int x = 0; x < read.width(); ++x) differing += turned.pixel(x, y) != read.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

// A page shown before the layout settled (the window still growing to its
// size) is decoded again for the new page size: it shows, pixel for pixel,
// what the same page shown fresh at that size does, not a stretched copy.
TEST_F(PageViewTest, APageShownBeforeALayoutChangeIsAsCrispAsOneShownAfter) {
  PageLayoutInput wide;
  wide.clientWidth = 1280;
  wide.clientHeight = 1024;
  wide.toolbarHeight = 100;
  wide.expanded = true;
  PageViewLayout first;
  first.size = ComputePageDisplaySize(wide);
  ASSERT_NE(first.size.pageWidth, 632);
  view.SetPageLayout(first);
  FollowInputs stopped;
  stopped.samplePosition = BarStart(1);
  view.Follow(stopped);
  ASSERT_FALSE(view.BlackPage());

  PageLayoutInput in;
  in.clientWidth = 1024;
  in.clientHeight = 768;
  in.toolbarHeight = 60;
  PageViewLayout settled;
  settled.size = ComputePageDisplaySize(in);
  settled.centringOffset = 100;
  view.SetPageLayout(settled);
  const QImage refitted = Shot();

  view.ResetForSong();
  view.Follow(stopped);
  const QImage fresh = Shot();
  ASSERT_EQ(refitted.size(), fresh.size());
  int differing = 0;
  for (int y = 0; y < fresh.height(); ++y)
    for (int x = 0; x < fresh.width(); ++x) differing += refitted.pixel(x, y) != fresh.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

// A next page that is no picture is found out when the music reaches it: a
// black page and the report, as for a page read on the spot.
TEST_F(PageViewTest, ATurnToAPreloadedPageThatIsNoPictureShowsBlackAndSaysSo) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kf-pageview-preload-corrupt";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const QImage page1 = Member("KD001001.BMP");
  ASSERT_TRUE(page1.save(QString::fromStdString((dir / "KD001001.BMP").string()), "BMP"));
  {
    FILE* f = std::fopen((dir / "KD001002.BMP").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("BM this is not a bitmap", f);
    std::fclose(f);
  }
  const std::string zip = (dir / "bad.zip").string();
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && zip -q bad.zip KD001001.BMP KD001002.BMP").c_str()), 0);
  MemoryZipObj bad;
  ASSERT_GT(bad.LoadIntoMemory(zip), 0);
  view.SetSong(&bad, "KD", 1);

  RecordingMessageSink boxes;
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  EXPECT_FALSE(view.BlackPage());
  EXPECT_TRUE(boxes.boxes().empty());
  playing.samplePosition = BarStart(5);
  view.Follow(playing);
  EXPECT_TRUE(view.BlackPage());
  EXPECT_EQ(Shot().pixelColor(184 + 200, 100 + 100), QColor(Qt::black));
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "Error unziping bitmap from memory to memory");
  EXPECT_NE(boxes.boxes()[1].text.find("KD001002.BMP"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(PageViewTest, LookAheadDrawsTheNextPageInTheUpperHalf) {
  playing.scrollAhead = true;
  playing.samplePosition = BarStart(3);
  view.Follow(playing);
  playing.samplePosition = BarStart(4);
  view.Follow(playing);
  ASSERT_TRUE(view.State().halfPageShown);
  const QImage shot = Shot();
  // The divider at y0 - 1 = 200 + 100 - 10 - 1.
  EXPECT_EQ(shot.pixelColor(184 + 5, 289), QColor(192, 192, 192));
  // The upper part is page 2, whose hot spots (top 8) are hidden there.
  EXPECT_EQ(view.VisibleHotSpots(), 0);
  // Bar 4 stays marked on the lower half of page 1.
  ASSERT_GT(ShownBar(4).top(), 289);
  EXPECT_EQ(shot.pixelColor(ShownBar(4).left(), ShownBar(4).center().y()), kMark);
  view.DrawNotationPage();  // after a stop: the whole page again
  EXPECT_FALSE(view.State().halfPageShown);
  EXPECT_EQ(view.VisibleHotSpots(), 7);
}

TEST_F(PageViewTest, ACorruptMemberGivesABlackPageAndOneReportPerStart) {
  // An archive whose first page is not a picture and whose second page is missing.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kf-pageview-corrupt";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    FILE* f = std::fopen((dir / "KD001001.BMP").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("BM this is not a bitmap", f);
    std::fclose(f);
  }
  const std::string zip = (dir / "bad.zip").string();
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && zip -q bad.zip KD001001.BMP").c_str()), 0);
  MemoryZipObj bad;
  ASSERT_GT(bad.LoadIntoMemory(zip), 0);
  view.SetSong(&bad, "KD", 1);

  RecordingMessageSink boxes;
  playing.songPlaying = false;
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  EXPECT_TRUE(view.BlackPage());
  EXPECT_EQ(Shot().pixelColor(184 + 200, 100 + 100), QColor(Qt::black));
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "Error unziping bitmap from memory to memory");
  EXPECT_NE(boxes.boxes()[1].text.find("KD001001.BMP"), std::string::npos);

  playing.samplePosition = BarStart(2);
  view.Follow(playing);  // the same page again: no second report
  playing.samplePosition = BarStart(5);
  view.Follow(playing);
  EXPECT_EQ(boxes.boxes().size(), 2u);

  view.ResetPageErrorReport();  // playback starts: reported again
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  EXPECT_EQ(boxes.boxes().size(), 4u);
  view.ResetPageErrorReport();
  playing.samplePosition = BarStart(6);
  view.Follow(playing);
  EXPECT_EQ(boxes.boxes().size(), 4u);  // a missing member is named only in developer mode
  view.SetDeveloperMode(true);
  playing.samplePosition = BarStart(1);
  view.Follow(playing);  // still within the same start: quiet
  EXPECT_EQ(boxes.boxes().size(), 4u);
  view.ResetPageErrorReport();
  playing.samplePosition = BarStart(6);
  view.Follow(playing);
  ASSERT_EQ(boxes.boxes().size(), 5u);
  EXPECT_EQ(boxes.boxes()[4].text, "KD001002.BMP  wasn't found in .ZIP file.");
  std::filesystem::remove_all(dir);
}

TEST_F(PageViewTest, AClickOnEachHotSpotRunsItsButton) {
  FakePageButtonHost host, twin;
  VirtualClock clock;  // the chord strum waits on it
  for (FakePageButtonHost* h : {&host, &twin}) {
    h->strum.tick = [&clock] { clock.AdvanceUs(1000); };
    for (const char* name : {"KDREADME.TXT", "KD005.WAV", "KD006.AVI", "KD002.MID", "Lesson.htm"}) h->Make(name);
    h->Make("KDHELLO.SH", true);
  }
  view.SetButtonHost(&host);
  // The buttons' own memory (tool bar hidden by a button, confirmed content
  // sets) starts afresh for each run, the table stays.
  auto FreshButtonState = [] {
    const std::vector<TButtonRecord> table = PageButtons.All();
    ResetPageButtonState();
    PageButtons.Assign(table);
  };
  std::set<int> types;
  for (int bar : {1, 5}) {
    playing.samplePosition = BarStart(bar);
    view.Follow(playing);
    for (int i = 0; i < view.VisibleHotSpots(); ++i) {
      THotSpotButton* b = view.HotSpot(i);
      SCOPED_TRACE(testing::Message() << "page of bar " << bar << " hot spot " << i << " type " << b->Type());
      host.calls.clear();
      twin.calls.clear();
      FreshButtonState();
      Click(b, QPoint(12, 12));
      FreshButtonState();
      RunPageButton(PageButtons.At(b->ButtonIndex()), twin);
      EXPECT_FALSE(host.calls.empty() && host.strum.calls.empty());
      EXPECT_EQ(host.calls, twin.calls);
      EXPECT_EQ(host.strum.calls, twin.strum.calls);
      host.strum.calls.clear();
      twin.strum.calls.clear();
      types.insert(b->Type());
    }
  }
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

  // One by one, what each type asked of the host.
  auto firstCall = [&](int page, int index) {
    playing.samplePosition = BarStart(page == 0 ? 1 : 5);
    view.Follow(playing);
    host.calls.clear();
    Click(view.HotSpot(index), QPoint(12, 12));
    return host.calls.empty() ? std::string() : host.calls.front();
  };
  EXPECT_EQ(firstCall(0, 0), "text data:KDREADME.TXT");
  EXPECT_EQ(firstCall(0, 1).rfind("clip data:KD005.WAV", 0), 0u);
  EXPECT_EQ(firstCall(0, 4), "help rect 10,20,300,200");
  EXPECT_EQ(firstCall(0, 5), "loop song 1");
  EXPECT_EQ(firstCall(0, 6), "next page");
  EXPECT_EQ(firstCall(1, 0), "previous page");
}

TEST_F(PageViewTest, CtrlClickInDeveloperModeOpensTheEditorInsteadOfRunning) {
  FakePageButtonHost host;
  view.SetButtonHost(&host);
  int edited = -2, ex = 0, ey = 0;
  PageViewHooks hooks;
  hooks.editButton = [&](int index, int x, int y) {
    edited = index;
    ex = x;
    ey = y;
  };
  view.SetHooks(hooks);
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  Click(view.HotSpot(6), QPoint(5, 5), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(host.calls.empty());  // not in developer mode: it runs
  host.calls.clear();
  view.SetDeveloperMode(true);
  Click(view.HotSpot(6), QPoint(5, 5), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(edited, 6);
  EXPECT_EQ(ex, 580);
  EXPECT_EQ(ey, 8);
  Click(&view, QPoint(184 + 50, 100 + 70), Qt::RightButton);
  EXPECT_EQ(edited, -1);
  EXPECT_EQ(ex, 50);
  EXPECT_EQ(ey, 70);
}

TEST_F(PageViewTest, BarClickAndDoubleClick) {
  std::vector<std::string> calls;
  bool songPlaying = false;
  PageViewHooks hooks;
  hooks.barClicked = [&](int bar) { calls.push_back("bar " + std::to_string(bar)); };
  hooks.barDoubleClicked = [&] { calls.push_back("double"); };
  hooks.songPlaying = [&] { return songPlaying; };
  view.SetHooks(hooks);
  playing.songPlaying = false;
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  ASSERT_LT(PageBar(4).right(), 630);
  Click(&view, ShownBar(4).center());  // bar 4
  Click(&view, QPoint(184 + 630, ShownBar(4).center().y()));  // beside the bars: nothing
  DoubleClick(&view, ShownBar(3).topLeft() + QPoint(4, 4));  // bar 3, then the double click
  // A double click whose first press missed the bars is still a real press on bar 2.
  DoubleClick(&view, QPoint(184 + 10, 100 + 10));
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(ShownBar(2).center()), QPointF(), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  Click(&view, QPoint(184 + 10, 100 + 10));
  QCoreApplication::sendEvent(&view, &dbl);
  songPlaying = true;
  DoubleClick(&view, ShownBar(3).topLeft() + QPoint(4, 4));  // playing: the second press is a bar click
  EXPECT_EQ(calls, (std::vector<std::string>{"bar 4", "bar 3", "double", "bar 2", "bar 3", "bar 3"}));
}

TEST_F(PageViewTest, DeveloperEdgeEditingStoresPagePixels) {
  PageLayoutInput in;
  in.clientWidth = 1024;
  in.clientHeight = 768;
  in.toolbarHeight = 60;
  in.expanded = true;
  PageViewLayout layout;
  layout.size = ComputePageDisplaySize(in);  // 1000 x 633 at left 0, top 0
  view.SetPageLayout(layout);
  view.SetDeveloperMode(true);
  playing.samplePosition = BarStart(1);
  view.Follow(playing);
  const int bottom = BarArray[0].Bottom;
  ASSERT_GT(bottom, 101);
  QKeyEvent keypad8(QEvent::KeyPress, Qt::Key_8, Qt::KeypadModifier);
  QCoreApplication::sendEvent(&view, &keypad8);
  EXPECT_EQ(view.Edge(), EdgeCursor::Top);
  Click(&view, QPoint(300, 160));  // display y 160 is page y 101
  EXPECT_EQ(BarArray[0].Top, 101);
  EXPECT_EQ(BarArray[0].Bottom, bottom);
  QKeyEvent keypad6(QEvent::KeyPress, Qt::Key_6, Qt::KeypadModifier);
  QCoreApplication::sendEvent(&view, &keypad6);
  Click(&view, QPoint(10, 160));  // right edge left of the left edge: the left edge follows
  EXPECT_EQ(BarArray[0].Right, 6);
  EXPECT_EQ(BarArray[0].Left, 5);
  QKeyEvent keypad5(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier);
  QCoreApplication::sendEvent(&view, &keypad5);
  EXPECT_EQ(view.Edge(), EdgeCursor::None);
}

}  // namespace

namespace {

TEST(PageDisplay, ScrollBarBesideThePageAndSpanningTheBars) {
  ASSERT_TRUE(ReadBarArrayFile(kDemo + "KD001.BRY", false));
  QWidget area;
  area.resize(1280, 924);
  TPageDisplay display(&area);
  PageDisplayGeometry g;
  g.clientWidth = 1280;
  g.clientHeight = 1024;
  g.toolbarHeight = 100;
  g.screenWidth = 1280;
  g.screenHeight = 1024;
  g.expanded = true;
  display.Relayout(g);
  display.SongLoaded(nullptr, "KD", 1);
  const PageViewLayout& l = display.View()->Layout();
  const QPoint origin = display.View()->PageOrigin();
  EXPECT_EQ(l.size.displayWidth, 1256);  // width-bound: 1280 - 16 - 8
  EXPECT_EQ(l.size.displayHeight, 795);
  EXPECT_EQ(origin.y(), 64);  // 129 / 2 = 64.5, half to even
  EXPECT_EQ(display.ScrollBar()->geometry(),
            QRect(l.size.scrollBarLeft, origin.y(), 16, l.size.displayHeight));
  EXPECT_EQ(display.ScrollBar()->maximum(), 8);
  FollowInputs in;
  in.samplePosition = BarArray[6].SamplePosition;
  in.archiveLoaded = false;  // no pages: the bar and the scroll bar still follow
  display.Follow(in);
  EXPECT_EQ(display.ScrollBar()->value(), 7);
  ResetBarArrayState();
}

}  // namespace
