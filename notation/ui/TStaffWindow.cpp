/*
 * Shows one song track as a line of notation in a Qt widget and moves through it by scroll bar,
 * playback, zoom or resize. A change goes through up to three steps: LoadTrack reads the song,
 * Relayout turns a tick into follow_.Line and geometry_, and RenderLine draws these into backing_.
 * paintEvent then copies that image and puts the play cursor on top. The steps must run in that
 * order, because RenderLine takes the line's room from geometry_ as it stands. SetUp comes first:
 * until it succeeds, the refreshing, scrolling and following calls return early. inScroll_ marks
 * scroll bar changes made by the code itself.
 */
#include "notation/ui/TStaffWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "notation/NotationSettings.h"
#include "notation/NotationSpelling.h"
#include "notation/ui/NotationOptionsDialogs.h"
#include "notation/ui/TPvPrinter.h"
#include "notation/ui/TStaffWindowParts.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/KeyModes.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

using namespace staff_window;

namespace {

// Without a tempo list the tempo is taken as 120, and a stored tempo below 1 is raised to 1.
TNotationSettings SettingsFromUser() {
  return NotationSettingsFromUser(Ppq(), TempoFirst ? std::max<int32_t>(1, TempoFirst->Tempo) : 120);
}

TLayoutSettings LayoutSettings(bool playing, bool printing) { return LayoutSettingsFromUser(playing, printing); }

}  // namespace

// host_ gets its strip height and canvas before obj2_ is built on it. Nothing is drawn here, since
// fonts and the line painter only come with SetUp.
TStaffWindow::TStaffWindow(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
  // area it is asked for.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(200, 150);
  host_.toolStripHeight = kTopMargin;
  host_.canvas = &backing_;
  obj2_ = std::make_unique<StaffWinObj2>(host_);
  BuildToolStrip();
  vbar_ = new QScrollBar(Qt::Vertical, this);
  vbar_->hide();
  // Vertical scrolling needs no new layout: StaffOffsetY reads the bar's value while the line is
  // drawn, so drawing the same line again is enough.
  connect(vbar_, &QScrollBar::valueChanged, this, [this](int) {
    if (inScroll_ || !setUp_) return;
    RenderLine(follow_.Line, 0, width());
    update();
  });
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  // During playback the bar follows the music, so its changes are ignored; otherwise its value is
  // the quarter on which the screen starts.
  connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
    if (inScroll_ || Playing()) return;
    SetHorzPosition(v);
  });
  scrubTimer_ = new QTimer(this);
  scrubTimer_->setInterval(150);
  connect(scrubTimer_, &QTimer::timeout, this, [this] { ScrubStep(true); });
  setWindowTitle(QString::fromStdString(LoadStringById(kStrCaption)) + QString::number(shownTrack_));
}

TStaffWindow::~TStaffWindow() { cancelBox_.Finish(); }

void TStaffWindow::BuildToolStrip() {
  struct Tool {
    int tag;
    QString caption;
    QRect r;
    uint32_t msg;
    uint16_t hint;  // 0: none
  };
  const auto text = [](uint16_t id) { return QString::fromStdString(LoadStringById(id)); };
  const Tool tools[] = {
      {kToolOptions, text(kStrOptions), {5, 2, 40, 21}, 0, kHintOptions},
      {kToolMode, text(kStrMode), {50, 2, 18, 21}, 0, kHintMode},
      {kToolPrint, text(kStrPrint), {73, 2, 37, 21}, 0, kHintPrint},
      {kToolPreview, text(kStrPreview), {113, 2, 42, 21}, 0, 0},
      {kToolStepBack, QStringLiteral("<"), {280, 2, 25, 21}, WM_STEP_BACK, kHintStepBack},
      {kToolStepForward, QStringLiteral(">"), {310, 2, 25, 21}, WM_STEP_FORWARD, kHintStepForward},
      {kToolChordBack, QStringLiteral("<-"), {340, 2, 25, 21}, WM_CHORD_BACK, kHintChordBack},
      {kToolChordForward, QStringLiteral("->"), {370, 2, 25, 21}, WM_CHORD_FORWARD, kHintChordForward},
      {kToolZoomOut, QStringLiteral("-"), {505, 2, 20, 21}, 0, kHintZoomOut},
      {kToolZoomIn, QStringLiteral("+"), {530, 2, 20, 21}, 0, kHintZoomIn},
  };
  focusKeeper_ = new QPushButton(this);
  focusKeeper_->setGeometry(10, 20, 0, 0);
  for (const Tool& t : tools) {
    auto* b = new QPushButton(t.caption, this);
    b->setGeometry(t.r);
    b->setProperty("tag", t.tag);
    b->setFocusPolicy(Qt::NoFocus);
    if (t.hint) b->setToolTip(text(t.hint));
    const int tag = t.tag;
    const uint32_t msg = t.msg;
    // A tool with a message goes to the main window: the two step messages carry no parameter, the
    // chord messages carry the shown track. A tool whose message is 0 is handled here by its tag.
    // Focus goes back to the window at the end, so that the keys keep reaching it.
    connect(b, &QPushButton::clicked, this, [this, tag, msg] {
      if (msg == WM_STEP_BACK || msg == WM_STEP_FORWARD) Send(msg);
      else if (msg) Send(msg, uintptr_t(shownTrack_));
      else if (tag == kToolZoomOut || tag == kToolZoomIn) Zoom(tag == kToolZoomIn);
      else if (tag == kToolMode) {
        SetStandardNotation(!standardNotation_);
        Send(WM_NOTIFY_VIEWS, 1);
      }
      else if (tag == kToolPrint) PrintClick();
      else if (tag == kToolPreview) PrintToPreview();
      else if (tag == kToolOptions) OptionsClick();
      setFocus();
    });
  }
  pitchPanel_ = new QLabel(this);
  pitchPanel_->setGeometry(158, 2, 48, 21);
  pitchPanel_->setAlignment(Qt::AlignCenter);
  pitchPanel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  pitchPanel_->setToolTip(text(kHintPitchPanel));
  clean_ = new QCheckBox(text(kStrClean), this);
  clean_->setGeometry(213, 1, 55, 21);
  clean_->setProperty("tag", int(kToolClean));
  clean_->setFocusPolicy(Qt::NoFocus);
  clean_->setToolTip(text(kHintClean));
  // SetUp ticks this box from the settings before setUp_ is true for the first time; the guard
  // keeps that from writing the setting back and refreshing a window that has no line painter yet.
  connect(clean_, &QCheckBox::toggled, this, [this](bool on) {
    if (!setUp_) return;
    UserSettings.CleanMode = on ? 1 : 0;
    Send(WM_NOTIFY_VIEWS, 1);
    Refresh();
  });
}

// The validity test matters: an unset property reads as 0, so untagged children would otherwise
// match tag 0. Gives nullptr when no child has the tag.
QWidget* TStaffWindow::Tool(int tag) const {
  for (QWidget* w : findChildren<QWidget*>())
    if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
  return nullptr;
}

void TStaffWindow::Send(uint32_t msg, uintptr_t wParam) {
  if (hooks_.toMain) hooks_.toMain(msg, wParam);
}

// ApplyFonts fills the font request before CreateNotationFonts uses it, and the line painter is
// made only once those fonts exist. The placement is restored on the first set-up only, before
// chosenTrack_ is copied from shownTrack_. If the fonts fail, the function returns before setUp_
// is set, so a first attempt leaves the window inactive.
bool TStaffWindow::SetUp() {
  if (TrackVars) shownTrack_ = std::clamp<int>(TrackVars->CurrentTrack, 1, kTrackCount);
  if (!setUp_) RestorePlacement();
  chosenTrack_ = shownTrack_;
  ApplyFonts();
  if (!obj2_->CreateNotationFonts()) return false;
  line_ = std::make_unique<TStaffLine>(obj2_->fonts(), obj2_.get(), &gatherer_, &bars_);
  clean_->setChecked(UserSettings.CleanMode != 0);
  setWindowTitle(QString::fromStdString(LoadStringById(kStrCaption)) + QString::number(shownTrack_));
  setUp_ = true;
  SavePlacement();
  Refresh();
  return true;
}

// Only fills in the request in host_.fonts and a few host_ fields; callers must call
// CreateNotationFonts for new font sizes to take effect. Heights and widths are kept at 1 or more,
// so a tiny window gives no zero or negative size.
void TStaffWindow::ApplyFonts() {
  TFontRequest& r = host_.fonts;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize s = screen ? screen->size() : QSize(1280, 1024);
  r.device = {kDeviceScreen, 96, 96, s.width(), s.height(), 0};
  r.screenHeight = s.height();
  r.windowHeight = std::max(1, height() - kTopMargin);
  r.lineWidthAvailable = std::max(1, width());
  r.screenFontPercent = std::clamp<int>(Options.ScreenFontPercent ? Options.ScreenFontPercent : 100, 10, 1000);
  r.ppq = Ppq();
  r.quarterNotesPerScreen = UserSettings.QuarterNotesPerScreen ? UserSettings.QuarterNotesPerScreen : 8;
  r.showKeySignature = UserSettings.ShowKeySig != 0;
  r.durLineColor = UserSettings.DurLineColor;
  // The text fonts of the options: their choices, sizes and the faces
  // picked with "Other...".
  r.lyricFontChoice = Options.FontChoice1;
  r.chordFontChoice = Options.FontChoice2;
  r.titleFontChoice = Options.FontChoice3;
  // A record never stored (0) counts as 100%.
  const auto percent = [](int32_t p) { return p ? std::clamp<int>(p, 10, 1000) : 100; };
  r.lyricSizePercent = percent(Options.FontSizePercent[1]);
  r.chordSizePercent = percent(Options.FontSizePercent[2]);
  r.titleSizePercent = percent(Options.FontSizePercent[3]);
  // A slot without a family name gives no font at all, so the request can tell "nothing picked"
  // from a picked font.
  const auto stored = [](int slot) -> std::optional<QFont> {
    const QFont f = NotationRecordFont(Options, slot);
    if (f.family().isEmpty()) return std::nullopt;
    return f;
  };
  r.lyricFont = stored(1);
  r.chordFont = stored(2);
  r.titleFont = stored(3);
  host_.highlightPlayedNotes = UserSettings.HighlightPlayedNotes != 0;
  host_.clientWidth = width();
  host_.shownTrack = shownTrack_;
}

namespace {
// Hidden notes do not count, so a track that holds nothing else is treated as empty.
bool HasNotes(const TTrackView& track) {
  return std::any_of(track.Events().begin(), track.Events().end(), [](const TTrackEvent& ev) {
    return ev.kind == TTrackEvent::kNoteKind && ev.mark != kHiddenNoteValue;
  });
}
}  // namespace

// Starts from chosenTrack_ each time, not from the last substitute, so the track asked for comes
// back as soon as it has notes. Both the gatherer's settings and the track have to be loaded
// before anything is laid out.
void TStaffWindow::LoadTrack() {
  gatherer_.Settings = SettingsFromUser();
  // A track without notes (a count-in, a tempo track) would show rests
  // only: the first track that has notes is shown in its place.
  shownTrack_ = chosenTrack_;
  track_.LoadSongTrack(shownTrack_, gatherer_.Settings);
  // The loop does not run when the chosen track has notes. Example: track 1 is chosen and empty,
  // track 2 has no events and track 3 has notes; 2 is skipped, 3 is loaded, and the condition then
  // ends the loop with shownTrack_ at 3.
  for (int t = 1; t <= kTrackCount && !HasNotes(track_); ++t) {
    if (TrackFirst[size_t(t)] == kNilNode) continue;
    track_.LoadSongTrack(t, gatherer_.Settings);
    shownTrack_ = t;
  }
  // No track has notes: shownTrack_ is now the last one tried, so the chosen track is loaded
  // again.
  if (!HasNotes(track_) && shownTrack_ != chosenTrack_) {
    shownTrack_ = chosenTrack_;
    track_.LoadSongTrack(shownTrack_, gatherer_.Settings);
  }
  gatherer_.SetTrack(&track_);
  trackHasLyrics_ = std::any_of(track_.Events().begin(), track_.Events().end(),
                                [](const TTrackEvent& ev) { return ev.kind == TTrackEvent::kLyricKind; });
  bars_.LoadSong(Ppq());
  host_.shownTrack = shownTrack_;
  host_.fonts.ppq = Ppq();
}

// Sets the chosen and the shown track together; the Refresh at the end may still move shownTrack_
// to another track when this one has no notes.
void TStaffWindow::SetShownTrack(int track) {
  shownTrack_ = chosenTrack_ = std::clamp(track, 1, int(kTrackCount));
  SavePlacement();
  setWindowTitle(QString::fromStdString(LoadStringById(kStrCaption)) + QString::number(shownTrack_));
  Refresh();
}

// Moves the staves up by eleven staff steps and by the scroll position. UpdateVertRange takes off
// the same eleven steps, so a change here has to be made there too, or the scroll range no longer
// fits the drawing.
int TStaffWindow::StaffOffsetY() const {
  return -R(obj2_->metrics().stepHeight * 11) - (vbar_->isVisible() ? vbar_->value() : 0);
}

int TStaffWindow::ScrollBarWidth() const { return 16; }

// The result is added to the lower staff's top in both UpdateVertRange and RequestFor. It relies
// on trackHasLyrics_ from LoadTrack.
int TStaffWindow::LyricRoom() const {
  // The band between the staves holds a middle C on its ledger line or a
  // line of lyrics, not both: a track with lyrics gets a line more, as on
  // paper.
  if (!trackHasLyrics_ || !obj2_->fonts().glyphs) return 0;
  return QFontMetrics(FaceFont(obj2_->fonts(), TTextFace::Lyric)).lineSpacing();
}

int TStaffWindow::VertPosition() const { return vbar_->isVisible() ? vbar_->value() : 0; }
int TStaffWindow::VertRange() const { return vbar_->isVisible() ? vbar_->maximum() : 0; }

// Setting the value fires the bar's valueChanged handler, which draws the line again; with the bar
// hidden nothing happens.
void TStaffWindow::ScrollVertTo(int y) {
  if (vbar_->isVisible()) vbar_->setValue(std::clamp(y, 0, vbar_->maximum()));
}

// Must run before SetLineGeometry, because a visible bar takes its width from the note area.
void TStaffWindow::UpdateVertRange() {
  const TNotationMetrics& m = obj2_->metrics();
  // The lowest thing a line draws: the bass staff's ledger lines down to
  // C1, or the tablature staff.
  const int lowerTop = m.lowerStaffTop + LyricRoom() - R(m.stepHeight * 11) + kTopMargin;
  int bottom = lowerTop + m.staffHeight + R(m.stepHeight * 8);
  if (UserSettings.ShowTablature)
    bottom = std::max(bottom, lowerTop + m.staffHeight + R(m.stepHeight * 8) + R(m.staffHeight * 1.35L) + R(m.stepHeight * 4));
  const int visible = height() - ScrollBarWidth();
  // The pixels that do not fit. Example: with bottom at 700 and a height of 600, visible is 600 -
  // 16 = 584 and the range is 116. Zero or less hides the bar.
  const int range = bottom - visible;
  // Changing the range can change the value; the flag keeps the handler from drawing in the middle
  // of a layout.
  inScroll_ = true;
  if (range > 0) {
    vbar_->setRange(0, range);
    vbar_->setPageStep(std::max(1, visible - kTopMargin));
    vbar_->setSingleStep(std::max(1, R(m.stepHeight * 2)));
    vbar_->setGeometry(width() - ScrollBarWidth(), kTopMargin, ScrollBarWidth(), std::max(0, visible - kTopMargin));
    vbar_->show();
  } else {
    // Back to 0 before hiding, so that the bar starts at the top when it is shown again.
    vbar_->setValue(0);
    vbar_->hide();
  }
  inScroll_ = false;
  hbar_->setGeometry(0, height() - ScrollBarWidth(), width() - (vbar_->isVisible() ? ScrollBarWidth() : 0),
                     ScrollBarWidth());
}

// Reads everything again in order: track and maps, then the drawing layer, then the spelling, then
// the layout. The line is laid out at the play position if the hook gives one, else where the
// screen starts now; a negative position counts as 0.
void TStaffWindow::Refresh() {
  if (!setUp_) return;
  LoadTrack();
  obj2_->Refresh();
  line_->ResetSpelling();
  const int32_t at = hooks_.position ? hooks_.position() : follow_.Line.ScreenFirstTick;
  Relayout(std::max<int32_t>(0, at));
  RenderLine(follow_.Line, 0, width());
  update();
}

// The key's sign is dropped and the sharp's width serves for flats too. Example: a key of -3 and a
// sharp 8 pixels wide reserve 3 * (8 + 2) = 30 pixels. Warp is left alone; RenderLine sets it
// after a full draw.
void TStaffWindow::SetLineGeometry(int32_t firstTick) {
  const TNotationMetrics& m = obj2_->metrics();
  const int key = std::abs(LineKeyAt(std::max<int32_t>(0, firstTick)).key);
  const int keyWidth = obj2_->fonts().glyphs && host_.fonts.showKeySignature
                           ? key * (R(obj2_->fonts().glyphs->width(GlyphRole::Sharp)) + 2)
                           : 0;
  geometry_.NoteAreaLeft = m.noteAreaLeft + keyWidth;
  geometry_.EndMargin = m.halfHeadWidth;
  const int right = width() - (vbar_->isVisible() ? ScrollBarWidth() : 0);
  geometry_.NoteAreaWidth = std::max(1, right - geometry_.NoteAreaLeft - geometry_.EndMargin);
  geometry_.VisibleNoteWidth = geometry_.NoteAreaWidth;
}

// Changes follow_.Line, geometry_ and the scroll bars but draws nothing, so a caller has to follow
// it with RenderLine and update. Any part drawn ahead is forgotten, since that full draw covers
// it.
void TStaffWindow::Relayout(int32_t tick) {
  UpdateVertRange();
  follow_.AheadDrawn = false;
  // Laid out in the room of the key at the tick, then again in that of the
  // key where the line starts when that is another.
  SetLineGeometry(tick);
  const TLineGeometry first = geometry_;
  // Kept because both layout passes must start from the same earlier line; the first pass
  // overwrites follow_.Line.
  const TLineState previous = follow_.Line;
  follow_.Line = LayoutLineAt(tick, bars_, &track_, LayoutSettings(Playing(), false), geometry_, previous);
  SetLineGeometry(follow_.Line.ScreenFirstTick);
  if (geometry_.NoteAreaLeft != first.NoteAreaLeft)
    follow_.Line = LayoutLineAt(tick, bars_, &track_, LayoutSettings(Playing(), false), geometry_, previous);
  // The scroll range reaches to the later of the track's last tick and the song's end, so a track
  // that stops early can still be scrolled through the whole song.
  const int32_t end = std::max<int32_t>(track_.LastTick(), TimeVars ? int32_t(TimeVars->SongEnd) : 0);
  follow_.Line.ScrollRange = HorizontalScrollRange(end, bars_, follow_.Line);
  // Without the flag setValue would call SetHorzPosition, which calls Relayout again.
  inScroll_ = true;
  hbar_->setRange(0, int(std::min<uint32_t>(follow_.Line.ScrollRange, 32766)));
  hbar_->setPageStep(std::max(1, follow_.Line.LineBeatsShown));
  hbar_->setValue(follow_.Line.ScrollQuarter);
  inScroll_ = false;
  host_.screenFirstTick = follow_.Line.ScreenFirstTick;
}

// Takes the note area from geometry_, not from the line, so SetLineGeometry has to run for the
// same line before its request is used for drawing.
TLineRequest TStaffWindow::RequestFor(const TLineState& line) const {
  const TNotationMetrics& m = obj2_->metrics();
  TLineRequest r;
  r.firstTick = line.ScreenFirstTick;
  r.lineTicks = std::max(1, line.LineTicks);
  r.noteAreaLeft = geometry_.NoteAreaLeft;
  r.noteAreaWidth = geometry_.NoteAreaWidth;
  r.staffLeft = m.halfHeadWidth;
  r.staffRight = width() - (vbar_->isVisible() ? ScrollBarWidth() : 0);
  const int dy = StaffOffsetY();
  r.upperTop = m.upperStaffTop + dy + kTopMargin;
  r.lowerTop = m.lowerStaffTop + LyricRoom() + dy + kTopMargin;
  r.tabTop = r.lowerTop + m.staffHeight + R(m.stepHeight * 8);
  r.tablature = UserSettings.ShowTablature != 0;
  r.tuning = UserSettings.GuitarTuning;
  r.tabPositions = hooks_.tabPositions;
  const TLineKey key = LineKeyAt(r.firstTick);
  r.key = key.key;
  r.minor = key.minor;
  r.keySignature = host_.fonts.showKeySignature;
  r.track = shownTrack_;
  r.ppq = Ppq();
  r.clefSplitPitch = gatherer_.Settings.ClefSplit;
  r.barNumberOffset = SongBarOffset();
  // Engraver spacing needs its own setting, and while playing a second one as well.
  r.spacing = UserSettings.EngraverSpacing != 0 && (!Playing() || UserSettings.EngraverDuringPlayback != 0);
  r.device = host_.fonts.device;
  r.fontPercent = host_.fonts.screenFontPercent;
  // The time signature on the song's first line and where the meter changes.
  const TMeterBar first = bars_.BarAt(std::max<int32_t>(0, line.ScreenFirstTick));
  // A signature is considered only when a bar starts exactly on the line's first tick. Bar 1
  // always shows it; a later bar shows it when it differs from the bar before. Example: a line
  // starting at a 3/4 bar after a 4/4 bar shows 3/4, one starting at the next 3/4 bar does not.
  if (first.tick == line.ScreenFirstTick) {
    const TMeterBar before = first.bar > 1 ? bars_.Bar(first.bar - 1) : first;
    r.timeSignature = first.bar == 1 || before.numerator != first.numerator || before.denominator != first.denominator;
  }
  r.chordSymbols = true;
  r.chordVerticalPosition = UserSettings.ChordVerticalPosition;
  r.chordFontChoice = host_.fonts.chordFontChoice;
  r.notationTranspose = UserSettings.NotationTranspose;
  r.lyrics = &track_;
  r.lyricPosition = UserSettings.LyricPosition;
  r.staffRoll = !standardNotation_;
  r.rollTrack = &track_;
  r.rollSettings = gatherer_.Settings;
  r.subdivisions = std::clamp(line.MaxColumnsPerBeat, 1, 4);
  r.durationLines = UserSettings.ShowDurLines != 0;
  r.barLines = UserSettings.ShowBarLines != 0;
  r.velocityLines = UserSettings.ShowVelLines != 0;
  r.minimizeRests = UserSettings.MinimizeRests != 0;
  r.cleanMode = UserSettings.CleanMode != 0;
  return r;
}

// Has two modes. When the range covers the full width, the strip background, the page cells and
// the warp are renewed through line_. A narrower range is the part drawn ahead: it uses a painter
// of its own and leaves the current line's cells and warp as they are.
void TStaffWindow::RenderLine(const TLineState& line, int fromX, int toX) {
  if (!setUp_ || width() <= 0 || height() <= 0) return;
  // A new image starts with undefined pixels, so a partial request is widened to a full draw.
  if (backing_.size() != size()) {
    backing_ = QImage(size(), QImage::Format_RGB32);
    fromX = 0;
    toX = width();
  }
  const bool whole = fromX <= 0 && toX >= width();
  QPainter p(&backing_);
  if (whole) {
    ++fullRenders_;
    p.fillRect(QRect(0, 0, width(), kTopMargin), QColor(0xC0, 0xC0, 0xC0));
    p.setPen(Qt::black);
    // One pixel above the top of CursorStrip, so the cursor does not paint over this rule. With a
    // top margin of 35 it lies at 35 - 10 - 1 = 24 and the strip starts at 25.
    const int y = kTopMargin - R(kTopMargin / 3.5L) - 1;
    p.drawLine(0, y, width(), y);
    obj2_->ClearPage();
  }
  const QRect area(fromX, kTopMargin, std::max(0, toX - fromX), height() - kTopMargin);
  // Keeps the music out of the tool strip, even when the vertical scroll moves staves above the
  // top margin.
  p.setClipRect(area);
  p.fillRect(area, Qt::white);
  p.setRenderHint(QPainter::Antialiasing, true);
  TPainterCanvas canvas(p, obj2_->fonts());
  TLineRequest r = RequestFor(line);
  if (!whole) {
    // The part drawn ahead records nothing: the cells are the current line's.
    TStaffLine ahead(obj2_->fonts(), nullptr, &gatherer_, &bars_);
    ahead.Draw(canvas, &p, r);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(area.adjusted(0, 0, 1, 0));  // the line stands on the part's right edge
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
    p.drawLine(toX, kTopMargin, toX, height());
    return;
  }
  line_->Draw(canvas, &p, r);
  // obj2_ has backing_ as its canvas, and Qt allows only one active painter on an image, so this
  // one ends before obj2_ is called.
  p.end();
  obj2_->SetAheadRight(0);
  obj2_->KeepCleanCanvas();
  // The cursor, the mouse and the follow map ticks as the line was laid out
  // (a bar with a signature inside the line is wider).
  geometry_.Warp = line_->Warp();
  // Held notes are red again.
  for (int key = 0; key < 128; ++key) {
    const EventHandle h = obj2_->HeldNote(shownTrack_, key);
    if (h.index != kNilNode) obj2_->StaffNote(shownTrack_, false, h);
  }
}

// Four pixels wide, from x - 2 to x + 1. paintEvent fills this rectangle and UpdateStrip
// invalidates it, so both must get it from here or traces of the cursor stay behind.
QRect TStaffWindow::CursorStrip(int x) const {
  const int top = kTopMargin - R(kTopMargin / 3.5L);
  return QRect(x - 2, top, 4, kTopMargin - top);
}

// An x of 0 means no cursor. The two strips are joined into one bounding rectangle: from 100 to
// 110 the update covers 98 to 111, 14 pixels wide.
void TStaffWindow::UpdateStrip(int oldX, int newX) {
  QRect r;
  if (oldX) r |= CursorStrip(oldX);
  if (newX) r |= CursorStrip(newX);
  if (r.isEmpty()) return;
  lastUpdate_ = r;
  update(r);
}

// follow_ decides what the heard tick calls for, and this method carries it out on the image and
// the scroll bar. Without Switches, tempo tracking counts as on.
void TStaffWindow::FollowPlayback(int32_t heard, bool playing) {
  if (!setUp_ || !isVisible()) return;
  const TFollowSettings f = FollowSettingsFromUser(playing, false, Switches ? Switches->TempoTracking != 0 : true);
  const TFollowStep step = follow_.Follow(heard, bars_, &track_, LayoutSettings(playing, false), geometry_, f);
  switch (step.action) {
    case TFollowAction::None: break;
    case TFollowAction::MoveCursor: UpdateStrip(step.oldCursorX, step.cursorX); break;
    case TFollowAction::PageTurn:
      // follow_.Line is already the new line here, so its room, the host's first tick and the
      // scroll bar are brought in line before it is drawn.
      SetLineGeometry(follow_.Line.ScreenFirstTick);
      host_.screenFirstTick = follow_.Line.ScreenFirstTick;
      inScroll_ = true;
      hbar_->setValue(follow_.Line.ScrollQuarter);
      inScroll_ = false;
      RenderLine(follow_.Line, 0, width());
      // At the new line's layout, known once it is drawn.
      follow_.Line.CursorX = CursorXAt(follow_.Line, geometry_, heard);
      lastUpdate_ = rect();
      update();
      break;
    case TFollowAction::DrawAhead: {
      UpdateStrip(step.oldCursorX, step.cursorX);
      const TLineState next =
          follow_.BeginDrawAhead(step.screenTick, bars_, &track_, LayoutSettings(playing, false), geometry_);
      // The clef, key and time stay unless the next line starts otherwise
      // (a new key, a time signature shown on one line and not the other):
      // then they are drawn ahead with its notes.
      const bool newStart = !(LineKeyAt(next.ScreenFirstTick) == LineKeyAt(follow_.Line.ScreenFirstTick)) ||
                            RequestFor(next).timeSignature != RequestFor(follow_.Line).timeSignature;
      // In the next line's own room (the same as this line's in the same key).
      const TLineGeometry current = geometry_;
      SetLineGeometry(next.ScreenFirstTick);
      // Starting at 0 also redraws the clef and key; otherwise the draw starts one head width left
      // of the notes, and what stands further left remains. aheadRight is where the dotted divider
      // goes.
      RenderLine(next, newStart ? 0 : current.NoteAreaLeft - obj2_->metrics().headWidth, step.aheadRight);
      // RenderLine renews the warp if it had to widen to a full draw, so the warp is taken after
      // the draw and carried over when the geometry is put back.
      const TLineWarp warp = geometry_.Warp;
      // The cursor still moves on the current line to the right of the divider, so later calls
      // need that line's geometry again.
      geometry_ = current;
      geometry_.Warp = warp;
      // The heads there are the next line's: the highlight leaves them.
      obj2_->SetAheadRight(step.aheadRight + 1);
      follow_.EndDrawAhead();
      // The extra pixel takes in the divider at aheadRight.
      update(QRect(0, kTopMargin, step.aheadRight + 1, height() - kTopMargin));
      break;
    }
  }
}

// The loop does not stop at the first match, as more than one cell can carry the same event. With
// a staff height of 40 and heads 10 wide, each area is 14 wide and 20 high, starting 10 above the
// cell's y.
void TStaffWindow::StaffNote(int track, bool noteOff, EventHandle event) {
  if (!setUp_) return;
  obj2_->StaffNote(track, noteOff, event);
  const int h = obj2_->metrics().staffHeight;
  for (int i = 0; i < obj2_->PageNoteCount(); ++i) {
    const TPageNoteCell& c = obj2_->PageNote(i);
    if (c.event == event) update(QRect(c.x - 2, c.y - h / 4, obj2_->metrics().headWidth + 4, h / 2));
  }
}

void TStaffWindow::ClearNotes() {
  if (!setUp_) return;
  obj2_->ClearNotes();
  update();
}

// obj2_ works on host_, so the new percentage is read back from host_.fonts. The line is laid out
// again from the same first tick, so the music on the left stays in place.
void TStaffWindow::Zoom(bool zoomIn) {
  if (!setUp_) return;
  obj2_->Zoom(zoomIn);
  // The zoom is the options' screen font size: kept when the window is
  // resized or opened again, and saved.
  Options.ScreenFontPercent = uint16_t(host_.fonts.screenFontPercent);
  if (hooks_.settingsChanged) hooks_.settingsChanged();
  line_->ResetSpelling();
  Relayout(follow_.Line.ScreenFirstTick);
  RenderLine(follow_.Line, 0, width());
  update();
}

// Before the set-up only the flag is stored. Afterwards no new layout is needed: RequestFor passes
// the mode on, and the same ticks are drawn the other way.
void TStaffWindow::SetStandardNotation(bool on) {
  standardNotation_ = on;
  if (!setUp_) return;
  line_->ResetSpelling();
  RenderLine(follow_.Line, 0, width());
  update();
}

// Quarters become ticks through Ppq: quarter 8 at 480 ticks per quarter is tick 3840. The upper
// limit is the same as the scroll bar's.
void TStaffWindow::SetHorzPosition(int quarters) {
  if (!setUp_) return;
  quarters = std::clamp(quarters, 0, 32766);
  Relayout(int32_t(quarters) * Ppq());
  RenderLine(follow_.Line, 0, width());
  update();
  // When stopped, the play position is pulled along only if it has left the screen. The end is
  // exclusive: for a line from 3840 with a span of 3840, position 5000 stays, while 7680 is moved
  // to 3840.
  if (!Playing() && hooks_.position && hooks_.moveTo) {
    const int32_t at = hooks_.position();
    if (at < follow_.Line.ScreenFirstTick || at >= follow_.Line.ScreenFirstTick + follow_.Line.ScreenTickSpan)
      hooks_.moveTo(follow_.Line.ScreenFirstTick);
  }
}

// Takes the staff positions from the same request the line is drawn with, so vertical scroll and
// lyric room are already counted. Gives -1 before the set-up, in the tool strip and outside 0 to
// 127; name is then left untouched.
int TStaffWindow::PitchUnderY(int y, std::string* name) const {
  if (!setUp_) return -1;
  const TNotationMetrics& m = obj2_->metrics();
  const TLineRequest r = RequestFor(follow_.Line);
  // The floor of 0.5 keeps the divisions below away from zero.
  const long double step = std::max(0.5, m.stepHeight);
  const int upperBottom = r.upperTop + m.staffHeight - 1;
  const int lowerBottom = r.lowerTop + m.staffHeight - 1;
  // The gap between the staves is wider than the four steps from E4 down to
  // A3: it is shared out evenly, so the reading only falls as y grows.
  int fromC = 0;
  // fromC counts staff steps from middle C: the upper staff's bottom line is 2, the lower one's is
  // -10. With a step of 5 and the upper bottom at 140, y 130 gives 2 + 2 = 4. In the gap, with the
  // lower top at 200, y 170 gives 2 - 4 * 30 / 60 = 0, middle C.
  if (r.upper && (y <= upperBottom || !r.lower)) fromC = R((upperBottom - y) / step) + 2;
  else if (y >= r.lowerTop || !r.upper) fromC = R((lowerBottom - y) / step) - 12 + 2;
  else fromC = R(2 - 4.0L * (y - upperBottom) / std::max(1, r.lowerTop - upperBottom));
  if (y < kTopMargin) return -1;
  const int pitch = StaffStepToPitch(fromC);
  if (pitch < 0 || pitch > 127) return -1;
  if (name) *name = NoteNameText(pitch);
  return pitch;
}

// Posted program messages arrive as Qt events and are taken out first; only the rest goes to
// QWidget.
bool TStaffWindow::event(QEvent* e) {
  if (DeliverPostedMessage(this, e)) return true;
  return QWidget::event(e);
}

// A print cancel is handled alone and sets cancelled_ only if the cancel box accepts it. A reprint
// with 0 redraws the preview while there is one; with 1 it prints again with the stored print
// options.
intptr_t TStaffWindow::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_CANCELPRINT) {
    if (cancelBox_.HandleCancelPrint(wParam, lParam)) cancelled_ = true;
    return 0;
  }
  if (msg == kMsgStaffRefresh) Refresh();
  if (msg == WM_STAFF_REPRINT) {
    if (wParam == 0 && preview_) RenderPreview();
    if (wParam == 1) PrintWithChooser(printOptions_);
  }
  return 0;
}

// The cursor is painted over the copied image and is never part of backing_, so moving it needs no
// redraw of the line. If the image is missing or has another size, the area is filled with white.
void TStaffWindow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (backing_.isNull() || backing_.size() != size()) {
    p.fillRect(e->rect(), Qt::white);
    return;
  }
  p.drawImage(e->rect(), backing_, e->rect());
  if (follow_.Line.CursorX) p.fillRect(CursorStrip(follow_.Line.CursorX), Qt::black);
}

void TStaffWindow::resizeEvent(QResizeEvent*) {
  hbar_->setGeometry(0, height() - 16, width(), 16);
  if (isVisible()) SavePlacement();
  if (!setUp_) return;
  // Read before ApplyFonts overwrites it; the fonts are made again only when the height has
  // changed, as a new width alone leaves the staff size as it is.
  const int oldHeight = host_.fonts.windowHeight;
  ApplyFonts();
  obj2_->Resize(width(), height() - kTopMargin);
  // The staff size follows the window's height.
  if (host_.fonts.windowHeight != oldHeight) obj2_->CreateNotationFonts();
  // An empty image never matches the window's size, so the RenderLine below allocates a new one
  // and draws everything.
  backing_ = QImage();
  line_->ResetSpelling();
  Relayout(follow_.Line.ScreenFirstTick);
  RenderLine(follow_.Line, 0, width());
  update();
}

// The hook's value is limited to -128 to 127; without a hook the bars keep their own numbers.
int TStaffWindow::SongBarOffset() const {
  return hooks_.barNumberOffset ? std::clamp(hooks_.barNumberOffset(), -128, 127) : 0;
}

