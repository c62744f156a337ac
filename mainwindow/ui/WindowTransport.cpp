// The transport part of the running window: its place among the window's
// parts, the transport host's window parts, the loop, the page scroll bar
// and the boxes following each load.
#include "mainwindow/ui/WindowTransport.h"

#include "mainwindow/ui/TKeyfolioTransport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>

#include "audio/AudioTime.h"
#include "audio/Pitch.h"
#include "audio/SongWave.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "mainwindow/ChordSteps.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/TransportCommands.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "audio/ui/TAudioControls.h"
#include "mainwindow/ui/TPageView.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/media/MediaPlayer.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {
QString Text(uint16_t id) { return QString::fromStdString(LoadStringById(id)); }
}  // namespace

// The result is kept within 1 and kPartCount so that it can index the part tables; without
// TrackVars it is part 1.
int WindowTransport::CurrentPart() { return TrackVars ? std::clamp<int>(TrackVars->CurrentTrack, 1, kPartCount) : 1; }

// The controls come first, because the host parts and callbacks installed below use them. Filling
// the boxes waits for FinishInit.
WindowTransport::WindowTransport(TKeyfolio& window) : w_(window), t_(window.Transport()) {
  controls_ = new TTransportControls(t_.host, w_.ControlRowWidget(), w_.ControlRow());
  w_.SetTransportControls(controls_);
  // SHOWTEMPOCONTROL=FALSE: the box is out of sight; the tempo keys still
  // step the value it keeps.
  if (!ShowTempoControl) controls_->TempoSpin()->hide();
  connect(controls_, &TTransportControls::SectionShown, this, [this](int section) { ScrollContentsToSection(section); });
  // Mute belongs to a part, so the button has to show the state of the part just chosen.
  connect(controls_, &TTransportControls::TrackChanged, this, [this](int track) {
    SetPressed(ToolbarRole::Mute, TrackSettings.PartMute[size_t(track)] != 0);
    RefreshMixer();
  });
  InstallHostParts();
  InstallCommands();
  // A tempo display also checks for a new load, so the other boxes follow without waiting for the
  // next position update.
  w_.SetTempoDisplay([this](int bpm) {
    controls_->ShowTempo(bpm);
    FollowLoad();
  });
  // The media-type box runs the restart rule instead of a reload.
  w_.SetPlayTypeHandler([this](int i) {
    playTypeBeforeHalfSpeed_ = 255;  // the user's choice ends the half-speed memory
    PlayTypeChange(i);
  });
  // The central widget takes the keyboard when clicked but is not a stop for the Tab key.
  if (QWidget* c = w_.centralWidget()) c->setFocusPolicy(Qt::ClickFocus);
  w_.Pump().AddListener(this);
}

// Takes back every callback that holds this object. The window, its pump and the transport host
// keep them, and could otherwise call into a destroyed object.
WindowTransport::~WindowTransport() {
  w_.Pump().RemoveListener(this);
  t_.host.SetWindowParts({});
  w_.SetTransportControls(nullptr);
  w_.SetPlayTypeHandler({});
  w_.SetTempoDisplay({});
}

// The song's contents page, when the contents pane shows it and the content
// asks for it (AUTOSCROLLHTMLPAGESWITHSECTIONS=, "Scroll text pages" on),
// moves to the section's anchor: the section's number.
void WindowTransport::ScrollContentsToSection(int section) {
  if (!Options.AutoScrollTextPages || CurrentSong < 1) return;
  const size_t song = size_t(CurrentSong);
  // The tables can be shorter than the song number, so both sizes are checked before indexing.
  // Only the value 1 turns scrolling on.
  if (song >= AutoScrollHTMLTable.size() || AutoScrollHTMLTable[song] != 1 || song >= HTMLLoadTable.size()) return;
  QTextBrowser* pane = w_.ContentsPane();
  if (!pane) return;
  const auto page = SectionAnchorPage(pane->source().fileName().toStdString(), HTMLLoadTable[song].ContentsPage, section);
  if (!page) return;
  // scrollToAnchor wants the bare name, so the part after the # is passed: "song3.htm#4" gives
  // "4".
  pane->scrollToAnchor(QString::fromStdString(page->substr(page->find('#') + 1)));
}

// The second stage of the setup, handed to AdoptPart as a callback. FollowLoad fills the boxes
// here for a song that may already be loaded.
void WindowTransport::FinishInit() {
  ConnectScrollBar();
  if (MainMenuActions* menus = w_.MenuActions()) menus->SetDeveloperMode(DeveloperMode);
  controls_->FillLoopTypes();
  FollowLoad();
  ApplyAutomation(qEnvironmentVariable("KEYFOLIO_TRANSPORT"));
}

// Compares the program's state with what the controls last showed and touches a button only when
// they differ. FollowLoad goes first, so that the section box is filled for the current song
// before FollowSection uses it.
void WindowTransport::FollowPosition(bool) {
  FollowLoad();
  controls_->FollowSection();
  controls_->RefreshPitchSetting();
  // The loader and page buttons set these too.
  if ((LoopEnabled != 0) != loopDown_) {
    loopDown_ = LoopEnabled != 0;
    SetPressed(ToolbarRole::Loop, loopDown_);
  }
  // A negative PitchOctaves is what counts as half speed here.
  if ((PitchOctaves < 0) != halfDown_) {
    halfDown_ = PitchOctaves < 0;
    SetPressed(ToolbarRole::HalfSpeed, halfDown_);
  }
}

bool WindowTransport::eventFilter(QObject* watched, QEvent* e) {
  if (watched == scroll_ && scroll_) {
    // Qt sends no end of scrolling after an arrow or page click: the
    // release ends it, once the bar has handled the release itself.
    if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::KeyRelease) {
      // The bar could be destroyed before the timer fires. QPointer then turns null, and having
      // this object as context cancels the call if the transport goes first.
      QPointer<QScrollBar> bar(scroll_);
      QTimer::singleShot(0, this, [this, bar] {
        if (bar) t_.scroll.Release(t_.host, bar->value());
      });
    } else if (e->type() == QEvent::FocusOut) {
      t_.scroll.Exit();
    }
  }
  // The filter only watches: returning false lets the bar handle every event as usual.
  return false;
}

// Does nothing without the new tool bar or without an action for the role. The blocker keeps
// setChecked from emitting its signals, so showing a state isn't taken for a choice by the user.
void WindowTransport::SetPressed(ToolbarRole role, bool on) {
  if (TNewToolBar* bar = w_.NewToolBar())
    if (QAction* a = bar->Action(role)) {
      QSignalBlocker block(a);
      a->setChecked(on);
    }
}

// The bar marked in the page view wins if it is at least 1. Otherwise the bar is worked out from
// the audio position, or is -1 when the song has no bars.
int WindowTransport::CurrentBar() const {
  if (TPageView* v = PageView(); v && v->State().currentBar >= 1) return v->State().currentBar;
  return BarCount > 0 ? BarAtPosition(AudioSamplePosition) : -1;
}

// Gives the transport host its way into the window as a set of callbacks. They capture this
// object, so the destructor replaces them with an empty set.
void WindowTransport::InstallHostParts() {
  TransportWindowParts parts;
  parts.refreshDisplays = [this] {
    controls_->ShowTempo(TempoBoxValue(0));
    controls_->FollowSection();
    // Timeline, page follower and caption follow through the position update.
    PostMessage(&w_, WM_POSITION_CHANGED, 0, 0);
  };
  parts.loopButtonDown = [this] { return loopDown_; };
  // The state is kept in loopDown_ as well as in the button, so loopButtonDown can answer even
  // when there is no new tool bar.
  parts.setLoopButtonDown = [this](bool down) {
    loopDown_ = down;
    SetPressed(ToolbarRole::Loop, down);
  };
  parts.recomputeLoopPoints = [this](bool keep) { RecomputeLoop(keep); };
  parts.giveFocusBack = [this] {
    if (QWidget* c = w_.centralWidget()) c->setFocus();
  };
  parts.showPitchSetting = [this] { controls_->ShowPitchSetting(); };
  parts.moveLoopStartToPosition = [this] {
    TimelineState& marks = Marks();
    // The heard tick is turned into milliseconds and then into a timeline mark. Only the start
    // mark moves; the end mark is passed on unchanged.
    int64_t ms = int64_t(MsAtTick(GetHeardPositionTick()));
    marks.startMark = LoopMarkAtMs(int32_t(ms), SongLengthMs);
    if (TTimelinePanel* t = Timeline()) t->SetMarks(marks.startMark, marks.endMark);
  };
  t_.host.SetWindowParts(std::move(parts));
}

// While a timeline exists, its state holds the marks; marks_ stands in when there is none. Callers
// fetch the reference anew each time, since the choice can change between calls.
TimelineState& WindowTransport::Marks() {
  if (TTimelinePanel* t = Timeline()) return t->State();
  return marks_;
}

// Gathers everything the loop calculation needs into one structure, lets ComputeLoopPoints work on
// it, and then takes the marks back out. Missing TimeVars count as tick 0, and without a page view
// shownPage keeps its default.
void WindowTransport::RecomputeLoop(bool keepLength) {
  LoopInputs in;
  in.loopType = UserSettings.LoopType;
  in.keepLength = keepLength;
  in.loopEnabled = LoopEnabled != 0;
  in.loopTypeChanging = controls_->LoopTypeChanging();
  TimelineState& marks = Marks();
  in.timelineStartMark = marks.startMark;
  in.timelineEndMark = marks.endMark;
  in.songLengthMs = SongLengthMs;
  in.songEndTick = TimeVars ? int32_t(TimeVars->SongEnd) : 0;
  in.heardTick = GetHeardPositionTick();
  in.playTick = TimeVars ? int32_t(TimeVars->PlayPosition) : 0;
  in.sectionCursor = controls_->SectionCursor();
  if (TPageView* v = PageView()) in.shownPage = v->State().shownPage;
  const TemporaryLoopBars& temporary = t_.temporaryLoop;
  // The temporary bars count only while the temporary settings are active and their loop is on.
  in.temporaryLoop = TemporarySettingsActive && temporary.on;
  in.temporaryStartBar = temporary.startBar;
  in.temporaryEndBar = temporary.endBar;
  in.songHasWave = !SongWaveFileName.empty();
  in.audioDataSize = WaveEvent.dataSize;
  ComputeLoopPoints(in);
  // The marks are stored before the timeline is told, so they are kept for the next calculation
  // even when there is no timeline.
  marks.startMark = in.timelineStartMark;
  marks.endMark = in.timelineEndMark;
  if (TTimelinePanel* t = Timeline()) t->SetMarks(in.timelineStartMark, in.timelineEndMark);
}

void WindowTransport::ConnectScrollBar() {
  QScrollBar* bar = w_.PageScrollBar();
  // A bar that is already connected is left alone; connecting it twice would run each scroll
  // action twice.
  if (!bar || bar == scroll_) return;
  scroll_ = bar;
  bar->installEventFilter(this);
  // Qt emits this signal after it has set the slider position but before the value follows. In the
  // slot, value() is therefore still the old position and sliderPosition() the new one, and
  // setSliderPosition can still change where the bar ends up.
  connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = kScrollLineDown; break;
      case QAbstractSlider::SliderSingleStepSub: code = kScrollLineUp; break;
      case QAbstractSlider::SliderPageStepAdd: code = kScrollPageDown; break;
      case QAbstractSlider::SliderPageStepSub: code = kScrollPageUp; break;
      case QAbstractSlider::SliderToMinimum: code = kScrollTop; break;
      case QAbstractSlider::SliderToMaximum: code = kScrollBottom; break;
      case QAbstractSlider::SliderMove: code = kScrollThumbTrack; break;
      default: return;
    }
    // Line and page moves count from the bar shown before the action.
    const bool fromValue = code <= kScrollPageDown;
    // With the bar at 10 and a step of 1, a click on the down arrow passes 10, not 11, and Scroll
    // does the stepping itself. Drags and jumps to either end pass the new position.
    int position = fromValue ? bar->value() : bar->sliderPosition();
    int shown = t_.scroll.Scroll(t_.host, code, position);
    // During a drag the thumb stays under the mouse; after other actions it moves to the position
    // Scroll returned.
    if (code != kScrollThumbTrack) bar->setSliderPosition(shown);
  });
}

// Called on each position update and tempo display, so it returns at once unless the song, a file
// name, the bar count or the media type has changed since the last call.
void WindowTransport::FollowLoad() {
  Loaded now{CurrentSong, SongMidiFileName, SongWaveFileName, BarCount, PlayMediaType};
  if (now == loaded_) return;
  // A change in only the bar count or media type refills the boxes but leaves solo and the four
  // buttons below as they are.
  const bool newSong = now.song != loaded_.song || now.midi != loaded_.midi || now.wave != loaded_.wave;
  // Stored before the boxes are filled, so a call that comes back here during the filling finds
  // nothing new and returns.
  loaded_ = now;
  FillPlayTypes();
  controls_->FillSectionBox();
  controls_->FillTrackBox();
  // Key 0 is used when no song is loaded or the table is too short for its number.
  int key = CurrentSong > 0 && size_t(CurrentSong) < SongKeyTable.size() ? SongKeyTable[size_t(CurrentSong)] : 0;
  controls_->SetSongKey(key);
  controls_->ShowPitchSetting();
  if (newSong) {
    // A solo left over from the previous song is released before PartMute is read for the Mute
    // button.
    if (Solo.SoloedTrack() != 0) Solo.Release();
    SetPressed(ToolbarRole::Solo, false);
    SetPressed(ToolbarRole::Mute, TrackSettings.PartMute[size_t(CurrentPart())] != 0);
    // The loader undid the loop and half speed unless a page button set them.
    loopDown_ = LoopEnabled != 0;
    halfDown_ = PitchOctaves < 0;
    SetPressed(ToolbarRole::Loop, loopDown_);
    SetPressed(ToolbarRole::HalfSpeed, halfDown_);
  }
}

void WindowTransport::FillPlayTypes() {
  QComboBox* box = w_.PlayTypeCombo();
  if (!box || CurrentSong <= 0) return;
  const bool video = LoadedSongIsVideo != 0;
  const bool both = !SongMidiFileName.empty() && !SongWaveFileName.empty();
  // Clearing and filling the box changes its current index. With signals blocked, that doesn't
  // pass for the user choosing a media type.
  QSignalBlocker block(box);
  box->clear();
  // A song without both a MIDI and a wave file has nothing to choose from, so the box gets a
  // single entry naming what is played.
  if (!both) {
    box->addItem(Text(PlayMediaType == 1 ? 387 : video ? 388 : 389));
    box->setCurrentIndex(0);
    return;
  }
  // The entries stand in the order of PlayMediaType, so the type can serve as the index. A video
  // song lists strings 388, 387, 390 and 391; type 1 selects 387. Types above 3 select the last
  // entry.
  for (uint16_t id : {uint16_t(video ? 388 : 389), uint16_t(387), uint16_t(video ? 390 : 392), uint16_t(video ? 391 : 393)})
    box->addItem(Text(id));
  box->setCurrentIndex(std::min<int>(PlayMediaType, 3));
}

// The flag lets the create hook be added only once; a second hook would give each new window two
// transports.
void InstallTransportControls() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    auto transport = std::make_unique<WindowTransport>(window);
    // The plain pointer is taken before the move empties the unique_ptr. The window owns the
    // transport from then on, and the callback merely borrows it.
    WindowTransport* t = transport.get();
    window.AdoptPart(std::move(transport), [t] { t->FinishInit(); });
  });
}
