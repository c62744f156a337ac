// The notation window's drawing as the user sees it: the highlight of a
// sounding note, the tool strip's hints, the end of a print, a marked
// quintuplet, the staff roll's grid, tagged lyrics, the drawing-ahead line,
// the staff roll's coloured duration and velocity lines, and paging back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "notation/ui/NotationOptionsDialogs.h"
#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/PrintOptionsDialogs.h"
#include "notation/ui/TStaffWindow.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/LyricPool.h"
#include "tests/notation/ui/NotationDefaultsTest.h"
#include "tests/song/SongTestSupport.h"

namespace {

class StepsTest : public NotationDefaultsTest {
protected:
  void TearDown() override {
    SetPaintTap(nullptr);
    win.reset();
    NotationDefaultsTest::TearDown();
  }
  void Open(int w = 1280, int h = 700) {
    win = std::make_unique<TStaffWindow>();
    TStaffWindow::THooks hooks;
    hooks.playing = [this] { return playing; };
    hooks.position = [this] { return position; };
    hooks.moveTo = [](int32_t) {};
    hooks.toMain = [](uint32_t, uintptr_t) {};
    win->SetHooks(hooks);
    win->resize(w, h);
    win->show();
    ASSERT_TRUE(win->SetUp());
  }
  // A note, and right after it the staff controller that marks it.
  void MarkedNote(uint8_t pitch, int32_t tick, int32_t length, uint8_t mark) {
    InsertEvent(1, 0xB0, 85, mark, tick, 0, false);
    InsertEvent(1, 0x90, pitch, 90, tick, length, false);
  }
  TRecordingCanvas Drawn() {
    TRecordingCanvas record;
    SetPaintTap(&record);
    win->Refresh();
    SetPaintTap(nullptr);
    return record;
  }
  bool playing = false;
  int32_t position = 0;
  std::unique_ptr<TStaffWindow> win;
};

bool HasRed(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QColor c = image.pixelColor(x, y); c.red() > 200 && c.green() < 90 && c.blue() < 90) return true;
  return false;
}

// A grace note above the middle line (stem down) and one below it (stem
// up), a chord and single notes: while a note sounds its head is red, and
// after it the pixels are those it was drawn with.
TEST_F(StepsTest, TheHighlightRepaintsExactlyTheHeadThatWasDrawn) {
  MarkedNote(81, 0, 60, 33);   // grace A5, stem down
  InsertEvent(1, 0x90, 79, 90, 60, 420, false);
  MarkedNote(64, 480, 60, 33);  // grace E4, stem up
  InsertEvent(1, 0x90, 65, 90, 540, 420, false);
  InsertEvent(1, 0x90, 72, 90, 960, 960, false);  // a half note chord C5 D5
  InsertEvent(1, 0x90, 74, 90, 960, 960, false);
  InsertEvent(1, 0x90, 48, 90, 1920, 1920, false);  // a whole note in the bass
  Open();
  int graces = 0;
  const int cells = win->Layer().PageNoteCount();
  ASSERT_GE(cells, 6);
  for (int i = 0; i < cells; ++i) {
    const TPageNoteCell c = win->Layer().PageNote(i);
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
    graces += c.headCode == 255;
    const int h = win->Layer().metrics().staffHeight;
    const QRect around(c.x - h, c.y - h, 3 * h, 2 * h);
    const QImage before = win->Backing().copy(around);
    win->StaffNote(1, false, c.event);
    EXPECT_TRUE(HasRed(win->Backing().copy(around)));
    win->StaffNote(1, true, c.event);
    EXPECT_EQ(win->Backing().copy(around), before);
  }
  EXPECT_EQ(graces, 2);

  // Both notes of the chord sound, the lower stops first: the upper stays
  // red, and once both stop nothing red is left.
  std::vector<TPageNoteCell> chord;
  for (int i = 0; i < cells; ++i)
    if (win->Layer().PageNote(i).pitch == 72 || win->Layer().PageNote(i).pitch == 74)
      chord.push_back(win->Layer().PageNote(i));
  ASSERT_EQ(chord.size(), 2u);
  const int h = win->Layer().metrics().staffHeight;
  const QRect around(chord[0].x - h, std::min(chord[0].y, chord[1].y) - h, 3 * h, 3 * h);
  const QImage before = win->Backing().copy(around);
  win->StaffNote(1, false, chord[0].event);
  win->StaffNote(1, false, chord[1].event);
  win->StaffNote(1, true, chord[0].event);
  const int step = int(win->Layer().metrics().stepHeight) + 1;
  EXPECT_TRUE(HasRed(win->Backing().copy(QRect(chord[1].x, chord[1].y - step, win->Layer().metrics().headWidth, 2 * step))));
  EXPECT_FALSE(HasRed(win->Backing().copy(QRect(chord[0].x, chord[0].y - 1, win->Layer().metrics().headWidth, 3))));
  win->StaffNote(1, true, chord[1].event);
  EXPECT_EQ(win->Backing().copy(around), before);
}

TEST_F(StepsTest, TheToolStripExplainsItsControls) {
  InsertEvent(1, 0x90, 60, 90, 0, 480, false);
  Open();
  const struct {
    int tag;
    const char* hint;
  } tools[] = {
      {kToolOptions, "Options"},
      {kToolMode, "toggles between standard, editable, and staff-roll mode"},
      {kToolPrint, "lets you print"},
      {kToolClean, "cleans up notation in certain situations"},
      {kToolStepBack, "backward by 1 note"},
      {kToolStepForward, "forward by 1 note"},
      {kToolChordBack, "backward by 1 group of notes"},
      {kToolChordForward, "forward by 1 group of notes"},
      {kToolZoomOut, "zoom out"},
      {kToolZoomIn, "zoom in"},
  };
  for (const auto& t : tools) {
    ASSERT_NE(win->Tool(t.tag), nullptr) << t.tag;
    EXPECT_EQ(win->Tool(t.tag)->toolTip().toStdString(), t.hint);
  }
  bool panel = false;
  for (QWidget* w : win->findChildren<QWidget*>())
    panel = panel || w->toolTip() == QStringLiteral("use to see the note name before inserting note with the mouse");
  EXPECT_TRUE(panel);
}

// A whole note in bar 2 held through bar 3 prints bar 3 too; a note held
// a few ticks over adds no bar; at most 8 bars are added.
TEST_F(StepsTest, APrintEndsWhereTheLastNoteStopsSounding) {
  const struct {
    int32_t length;
    int lastBar;
  } cases[] = {{3840, 3}, {1930, 2}, {1920 * 20, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    ResetSongModel();
    EnsureSongMaps();
    InsertEvent(1, 0x90, 60, 90, 0, 480, false);
    InsertEvent(1, 0x90, 67, 90, 1920, c.length, false);
    Open();
    TStaffWindow::TPrintOptions o = win->PrintOptions();
    o.barsPerLine = 4;
    TNotationPagePainter painter;
    ASSERT_EQ(painter.Prepare(win->PageJob(o), QSize(850, 1100), 100, win->FontRequest()),
              TNotationPagePainter::TPrepared::Ok);
    ASSERT_FALSE(painter.Lines().empty());
    const TPrintLine& last = painter.Lines().back();
    EXPECT_EQ(last.firstBar + last.barCount - 1, c.lastBar);
    win.reset();
  }
}

// Five sixteenths in a beat marked 5 (controller 86): one beam, a "5".
// Unmarked they are spelled as the song's sixteenths are.
TEST_F(StepsTest, ABeatMarkedAsAQuintupletDrawsOneGroupOfFive) {
  InsertEvent(1, 0xB0, 86, 5, 0, 0, false);
  for (int i = 0; i < 5; ++i) InsertEvent(1, 0x90, uint8_t(72 + i), 90, i * 96, 90, false);
  InsertEvent(1, 0x90, 72, 90, 480, 1440, false);
  Open();
  const TRecordingCanvas record = Drawn();
  std::vector<std::string> numbers;
  for (const TDrawOp& op : record.Tagged("tuplet")) numbers.push_back(op.text.trimmed().toStdString());
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers, std::vector<std::string>{"5"});
  // The second beam runs whole over the five.
  EXPECT_EQ(record.Tagged("beam2").size(), 1u);
}

// The staff roll's grid: a quarter marked as a triplet (controller 86
// value 3) gets two subdivision lines, the others the resolution's three.
TEST_F(StepsTest, TheStaffRollDividesAMarkedBeatByItsTuplet) {
  UserSettings.NotationResolution = 4;
  InsertEvent(1, 0xB0, 86, 3, 480, 0, false);
  for (int i = 0; i < 8; ++i) InsertEvent(1, 0x90, 72, 90, i * 480, 400, false);
  Open();
  win->SetStandardNotation(false);
  const TRecordingCanvas record = Drawn();
  std::vector<int> xs;
  for (const TDrawOp& op : record.Tagged("grid-subdivision")) xs.push_back(op.x0);
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<int> beats;
  for (const TDrawOp& op : record.Tagged("grid-beat")) beats.push_back(op.x0);
  std::sort(beats.begin(), beats.end());
  ASSERT_GE(beats.size(), 2u);
  const auto within = [&](int from, int to) {
    return std::count_if(xs.begin(), xs.end(), [&](int x) { return x > from && x < to; });
  };
  EXPECT_EQ(within(beats[0], beats[1]), 2);  // the marked second quarter
  EXPECT_EQ(within(beats[1], beats[2]), 3);
}

// "[TEXT=mode=x=position]" lyrics stand at their tag's position; blue in
// the staff roll, mode 2 framed.
TEST_F(StepsTest, TaggedLyricsStandAtTheirTagsPosition) {
  for (int i = 0; i < 4; ++i) InsertEvent(1, 0x90, 72, 90, i * 480, 400, false);
  const char* texts[] = {"one", "[TEXT=1=0=24]two", "[TEXT=2=0=-16]three", "four"};
  for (int i = 0; i < 4; ++i) {
    std::string w = texts[i];
    const NodeIndex n = InsertEvent(1, kLyricStatus, 0, 0, i * 480, 0, false);
    Node(n).word = AddLyric(w);
  }
  Open();
  for (const bool roll : {false, true}) {
    SCOPED_TRACE(roll);
    win->SetStandardNotation(!roll);
    const TRecordingCanvas record = Drawn();
    std::map<std::string, TDrawOp> lyric;
    for (const TDrawOp& op : record.Tagged("lyric")) lyric[op.text.toStdString()] = op;
    ASSERT_EQ(lyric.size(), 4u);
    EXPECT_EQ(lyric["one"].y0, lyric["four"].y0);
    EXPECT_GT(lyric["two"].y0, lyric["one"].y0);
    EXPECT_LT(lyric["three"].y0, lyric["one"].y0);
    EXPECT_EQ(lyric["one"].ink, TInk::Black);
    EXPECT_EQ(lyric["two"].ink, roll ? TInk::Blue : TInk::Black);
    EXPECT_EQ(lyric["three"].ink, roll ? TInk::Blue : TInk::Black);
    EXPECT_EQ(record.Tagged("lyric-frame").size(), 4u);  // around "three"
  }
}

// The staff roll's duration lines in the options' colour (green unless
// blue is chosen), raised for a sharp and lowered for a flat; velocity
// lines up from the heads, as long as the velocity.
TEST_F(StepsTest, TheStaffRollsDurationAndVelocityLines) {
  InsertEvent(1, 0x90, 72, 127, 0, 400, false);   // C5
  InsertEvent(1, 0x90, 73, 64, 480, 400, false);  // C#5
  InsertEvent(1, 0x90, 70, 90, 960, 400, false);  // Bb4 (a flat in F)
  UserSettings.ShowDurLines = 1;
  UserSettings.ShowVelLines = 1;
  Open();
  win->SetStandardNotation(false);
  for (const int colour : {0, 1}) {
    UserSettings.DurLineColor = uint8_t(colour);
    win->OptionsApplied();
    const TRecordingCanvas record = Drawn();
    const std::vector<TDrawOp> lines = record.Tagged("duration");
    ASSERT_EQ(lines.size(), 3u);
    for (const TDrawOp& op : lines) EXPECT_EQ(op.ink, colour ? TInk::Blue : TInk::Green);
    const std::vector<TDrawOp> velocity = record.Tagged("velocity");
    ASSERT_EQ(velocity.size(), 3u);
    const auto length = [](const TDrawOp& op) { return op.y0 - op.y1; };
    EXPECT_GT(length(velocity[0]), length(velocity[1]));
  }
  // Sharp up, flat down, from the heads' rows.
  std::vector<TPageNoteCell> cells;
  for (int i = 0; i < win->Layer().PageNoteCount(); ++i) cells.push_back(win->Layer().PageNote(i));
  std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  const TRecordingCanvas record = Drawn();
  std::vector<TDrawOp> lines = record.Tagged("duration");
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(lines[0].y0, cells[0].y);
  EXPECT_LT(lines[1].y0, cells[1].y);
  EXPECT_GT(lines[2].y0, cells[2].y);
}

// Page Up goes back by the line before: after a line of 4 bars (a marker)
// the line of 2 bars goes back 16 quarters, not 8.
TEST_F(StepsTest, PageUpGoesBackByThePreviousLinesQuarters) {
  InsertEvent(1, 0xB5, 88, 36, 0, 0, false);         // bars 1-4 on one line
  InsertEvent(1, 0xB5, 88, 34, 1920 * 4, 0, false);  // then two a line
  for (int i = 0; i < 32; ++i) InsertEvent(1, 0x90, 72, 90, i * 480, 400, false);
  Open();
  win->SetHorzPosition(16);
  ASSERT_EQ(win->Line().ScreenFirstTick, 1920 * 4);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
  QApplication::sendEvent(win.get(), &up);
  EXPECT_EQ(win->Line().ScreenFirstTick, 0);
}

// The next line drawn ahead ends at a grey dotted line.
TEST_F(StepsTest, TheLineDrawnAheadEndsAtAGreyDottedLine) {
  UserSettings.ScrollAheadEnabled = 1;
  UserSettings.ScrollAheadTriggerAt = 70;
  UserSettings.ScrollAheadAmount = 50;
  for (int i = 0; i < 32; ++i) InsertEvent(1, 0x90, 72, 90, i * 480, 400, false);
  Open();
  playing = true;
  for (int32_t t = 0; t < 3840; t += 30) {
    position = t;
    win->FollowPlayback(t, true);
  }
  // The dotted line: a column below the tool strip of grey pixels and gaps.
  const QImage& shot = win->Backing();
  int greyColumn = -1;
  for (int x = 0; x < shot.width() && greyColumn < 0; ++x) {
    int grey = 0, black = 0;
    for (int y = 40; y < shot.height() - 20; ++y) {
      const QRgb c = shot.pixel(x, y);
      grey += qRed(c) == 0xC0 && qGreen(c) == 0xC0 && qBlue(c) == 0xC0;
      black += qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
    }
    if (grey > (shot.height() - 60) / 5) greyColumn = x;
  }
  EXPECT_GT(greyColumn, 0);
}

}  // namespace

namespace {

// With the string ids shown (NUMBERS.YES), the notation options, the print
// options and the preview options show the ids of their captions: the
// table gives them, so a language module reaches them too.
TEST_F(StepsTest, TheNotationDialogsTakeTheirCaptionsFromTheStringTable) {
  ShowStringIds = true;
  LocalizeCaptions = true;
  TUserSettings s = UserSettings;
  TOptions o = Options;
  TStaffOptions options(s, o);
  TPrintDialogSettings print{};
  TPrintOptions printOptions(print);
  TPreviewOptions preview{};
  TPrintPreviewOpt previewOptions(preview, false);
  const std::string optionsTitle = options.windowTitle().toStdString();
  const std::string boxText = qobject_cast<QAbstractButton*>(options.FindItem(103))->text().toStdString();
  const std::string printTitle = printOptions.windowTitle().toStdString();
  const std::string previewTitle = previewOptions.windowTitle().toStdString();
  ResetStringTableState();
  EXPECT_NE(optionsTitle.find("443"), std::string::npos) << optionsTitle;
  EXPECT_NE(boxText.find("435"), std::string::npos) << boxText;
  EXPECT_NE(printTitle.find("419"), std::string::npos) << printTitle;
  EXPECT_NE(previewTitle.find("5022"), std::string::npos) << previewTitle;
  // The table's English texts.
  EXPECT_EQ(LoadStringById(443), "Notation Window Options");
  EXPECT_EQ(LoadStringById(435), "&Show Bar/Beat Lines");
  EXPECT_EQ(LoadStringById(5022), "Preview Options");
}

}  // namespace

namespace {

// Every caption of a dialog: labels, group titles, buttons and check boxes,
// with whether it shows.
std::vector<std::pair<std::string, bool>> Captions(QWidget& d) {
  std::vector<std::pair<std::string, bool>> out;
  for (QWidget* w : d.findChildren<QWidget*>()) {
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    else continue;
    out.emplace_back(text.toStdString(), w->isVisibleTo(&d));
  }
  return out;
}

// With a language module, each label, group and button of the notation,
// print and preview options shows the module's text for its id, and no
// shown caption keeps its English text.
TEST_F(StepsTest, ALanguageModuleReachesEveryLabelOfTheNotationDialogs) {
  const std::vector<uint16_t> notationIds = {425,  426,  427,  428,  429,  430,  431,  483,  489,  1402, 1404,
                                             1412, 1413, 1440, 1459, 5036, 2407, 2408, 2409, 443,  435,  436,
                                             437,  438,  439,  441,  482,  487,  488,  1450, 1451, 1415, 1411,
                                             1416, 270,  271,  272};
  const std::vector<uint16_t> printIds = {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411,  412,  413,
                                          414, 415, 416, 417, 418, 475, 484, 485, 5035, 5037, 9877, 271, 272};
  const std::vector<uint16_t> previewIds = {5015, 5016, 5017, 5018, 5019, 5020, 5021, 270, 271, 272};
  std::unordered_map<uint16_t, std::string> module;
  for (const auto* ids : {&notationIds, &printIds, &previewIds})
    for (uint16_t id : *ids) module[id] = "T" + std::to_string(id);
  module[2410] = "T2410";
  InstallLanguageTable(module);
  LocalizeCaptions = LocalizeDialogButtons = true;
  TUserSettings s = UserSettings;
  TOptions o = Options;
  TStaffOptions options(s, o);
  TPrintDialogSettings print{};
  TPrintOptions printOptions(print);
  TPreviewOptions preview{};
  TPrintPreviewOpt previewOptions(preview, false);
  const auto check = [&](QWidget& d, const std::vector<uint16_t>& ids, const char* name) {
    SCOPED_TRACE(name);
    const auto captions = Captions(d);
    for (uint16_t id : ids) {
      if (id == 443 || id == 419 || id == 5022) continue;
      const std::string want = "T" + std::to_string(id);
      EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [&](const auto& c) { return c.first == want; }))
          << "no caption reads " << want;
    }
    for (const auto& [text, shown] : captions)
      if (shown && !text.empty()) EXPECT_EQ(text[0], 'T') << "still English: " << text;
  };
  check(options, notationIds, "notation options");
  check(printOptions, printIds, "print options");
  check(previewOptions, previewIds, "preview options");
  EXPECT_EQ(options.windowTitle().toStdString(), "T443");
  // Every font combo's last entry is the module's "Other...".
  for (int id : {TStaffOptions::kLyricCombo, TStaffOptions::kChordCombo, TStaffOptions::kTitleCombo}) {
    auto* combo = qobject_cast<QComboBox*>(options.FindItem(id));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(combo->count() - 1).toStdString(), "T2410");
  }
  // Snapping to the grid is not offered with a module.
  EXPECT_FALSE(options.FindItem(105)->isVisibleTo(&options));
  ResetStringTableState();
  // The table's English texts stand where the module has none.
  EXPECT_EQ(LoadStringById(428), "&Resolution:");
  EXPECT_EQ(LoadStringById(400), "&From");
  EXPECT_EQ(LoadStringById(5015), "Width:");
}

}  // namespace

namespace {

// "+" on the tool strip zooms by 10 %: the options' screen font size takes
// it, the settings are saved, and a resize of the window keeps it.
TEST_F(StepsTest, TheZoomIsTheStoredScreenFontSize) {
  InsertEvent(1, 0x90, 72, 100, 0, 480, false);
  Options.ScreenFontPercent = 100;
  Open();
  int saved = 0;
  TStaffWindow::THooks hooks;
  hooks.playing = [] { return false; };
  hooks.position = [] { return int32_t(0); };
  hooks.moveTo = [](int32_t) {};
  hooks.toMain = [](uint32_t, uintptr_t) {};
  hooks.settingsChanged = [&saved] { ++saved; };
  win->SetHooks(hooks);
  const int before = win->Layer().metrics().staffHeight;
  qobject_cast<QAbstractButton*>(win->Tool(kToolZoomIn))->click();
  EXPECT_EQ(Options.ScreenFontPercent, 110);
  EXPECT_EQ(saved, 1);
  const int zoomed = win->Layer().metrics().staffHeight;
  EXPECT_GT(zoomed, before);
  win->resize(1200, 700);
  QApplication::processEvents();
  EXPECT_EQ(win->Layer().metrics().staffHeight, zoomed);
  qobject_cast<QAbstractButton*>(win->Tool(kToolZoomOut))->click();
  EXPECT_EQ(Options.ScreenFontPercent, 100);
}

}  // namespace

namespace {

// The tool strip's "Clean": a short B with a C a semitone up 20 ticks later
// is an ornament, dropped from the chord they were gathered into.
TEST_F(StepsTest, CleanDropsTheOrnamentFromTheChord) {
  InsertEvent(1, 0x90, 71, 100, 960, 100, false);
  InsertEvent(1, 0x90, 72, 100, 980, 400, false);
  InsertEvent(1, 0x90, 67, 100, 0, 480, false);
  Open();
  const auto headsOf = [&] {
    std::vector<int> pitches;
    for (int i = 0; i < win->Layer().PageNoteCount(); ++i) pitches.push_back(win->Layer().PageNote(i).pitch);
    std::sort(pitches.begin(), pitches.end());
    return pitches;
  };
  EXPECT_EQ(headsOf(), (std::vector<int>{67, 71, 72}));
  auto* clean = qobject_cast<QAbstractButton*>(win->Tool(kToolClean));
  ASSERT_NE(clean, nullptr);
  clean->click();
  EXPECT_EQ(UserSettings.CleanMode, 1);
  EXPECT_EQ(headsOf(), (std::vector<int>{67, 72}));
  clean->click();
  EXPECT_EQ(headsOf(), (std::vector<int>{67, 71, 72}));
}

}  // namespace
