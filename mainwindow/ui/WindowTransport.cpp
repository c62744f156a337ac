// The transport inside the running window: the window's parts of the
// transport host, the commands by menu entry and tool bar role, the page
// scroll bar, and the boxes following each load. The boxes themselves are
// TTransportControls (TKeyfolioTransport.cpp).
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

constexpr uint16_t kStrNoMidiOutput = 825;

QString Text(uint16_t id) { return QString::fromStdString(LoadStringById(id)); }

int CurrentPart() { return TrackVars ? std::clamp<int>(TrackVars->CurrentTrack, 1, kPartCount) : 1; }

}  // namespace

namespace {

// The controls inside the running window: the window's parts of the
// transport host, the commands by menu entry and tool bar role, the page
// scroll bar, and the boxes following each load.
class WindowTransport : public QObject, public PumpListener {
public:
  explicit WindowTransport(TKeyfolio& window) : w_(window) {
    controls_ = new TTransportControls(MainTransport().host, w_.ControlRowWidget(), w_.ControlRow());
    connect(controls_, &TTransportControls::TrackChanged, this, [this](int track) {
      SetPressed(ToolbarRole::Mute, TrackSettings.PartMute[size_t(track)] != 0);
      RefreshMixer();
    });
    InstallHostParts();
    InstallCommands();
    w_.SetTempoDisplay([this](int bpm) {
      controls_->ShowTempo(bpm);
      FollowLoad();
    });
    // The media-type box runs the restart rule instead of a reload.
    w_.SetPlayTypeHandler([this](int i) {
      playTypeBeforeHalfSpeed_ = 255;  // the user's choice ends the half-speed memory
      PlayTypeChange(i);
    });
    if (QWidget* c = w_.centralWidget()) c->setFocusPolicy(Qt::ClickFocus);
    MainPump().AddListener(this);
  }
  ~WindowTransport() override {
    MainPump().RemoveListener(this);
    MainTransport().host.SetWindowParts({});
    w_.SetPlayTypeHandler({});
    w_.SetTempoDisplay({});
  }

  void FinishInit() {
    ConnectScrollBar();
    if (MainMenuActions* menus = w_.MenuActions()) menus->SetDeveloperMode(DeveloperMode);
    controls_->FillLoopTypes();
    FollowLoad();
    ApplyAutomation(qEnvironmentVariable("KEYFOLIO_TRANSPORT"));
  }

  // Test automation: "type=0;tempo=150;transpose=2;cents=10;halfmidi=0;half=1;loop=2;marks=200-400;play=1"
  // sets what the boxes and buttons would, in that order, on the song
  // loaded at start-up, and plays it.
  void ApplyAutomation(const QString& settings) {
    for (const QString& item : settings.split(QRegularExpression("[;,]"), Qt::SkipEmptyParts)) {
      const QString key = item.section('=', 0, 0).trimmed();
      if (key == "marks") {  // "marks=200-400": the timeline's loop marks, then the loop again
        TimelineState& marks = Marks();
        marks.startMark = std::clamp(item.section('=', 1).section('-', 0, 0).toInt(), 1, kTimelineLastColumn);
        marks.endMark = std::clamp(item.section('=', 1).section('-', 1, 1).toInt(), 1, kTimelineLastColumn);
        RecomputeLoop(false);
        continue;
      }
      bool ok = false;
      const int value = item.section('=', 1).trimmed().toInt(&ok);
      if (!ok) continue;
      if (key == "type") {
        PlayTypeChange(value);
      } else if (key == "play" && value) {
        QTimer::singleShot(0, this, [this] { Play(); });
      } else if (key == "tempo") {
        controls_->CommitTempo(QString::number(value));
      } else if (key == "transpose") {
        controls_->CommitTransposition(value);
      } else if (key == "cents") {
        controls_->CommitCents(value);
      } else if (key == "halfmidi") {
        UserSettings.HalfSpeedSwitchesToMIDI = uint8_t(value != 0);
      } else if (key == "half") {
        HalfSpeedClick(value != 0);
      } else if (key == "loop") {
        controls_->LoopTypeBox()->setCurrentIndex(value);
        controls_->ChooseLoopType(value);
      }
    }
  }

  void FollowPosition(bool) override {
    FollowLoad();
    controls_->FollowSection();
    controls_->RefreshPitchSetting();
    // The loader and page buttons set these too.
    if ((LoopEnabled != 0) != loopDown_) {
      loopDown_ = LoopEnabled != 0;
      SetPressed(ToolbarRole::Loop, loopDown_);
    }
    if ((PitchOctaves < 0) != halfDown_) {
      halfDown_ = PitchOctaves < 0;
      SetPressed(ToolbarRole::HalfSpeed, halfDown_);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == scroll_ && scroll_) {
      // Qt sends no end of scrolling after an arrow or page click: the
      // release ends it, once the bar has handled the release itself.
      if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::KeyRelease) {
        QPointer<QScrollBar> bar(scroll_);
        QTimer::singleShot(0, this, [bar] {
          if (bar) MainTransport().scroll.Release(MainTransport().host, bar->value());
        });
      } else if (e->type() == QEvent::FocusOut) {
        MainTransport().scroll.Exit();
      }
    }
    return false;
  }

private:
  TransportCommands& Commands() { return MainTransport().commands; }
  TransportHost& Host() { return MainTransport().host; }

  void SetPressed(ToolbarRole role, bool on) {
    if (TNewToolBar* bar = w_.NewToolBar())
      if (QAction* a = bar->Action(role)) {
        QSignalBlocker block(a);
        a->setChecked(on);
      }
  }

  TTimelinePanel* Timeline() const { return w_.Timeline(); }
  TPageView* PageView() const { return w_.PageView(); }

  int CurrentBar() const {
    if (TPageView* v = PageView(); v && v->State().currentBar >= 1) return v->State().currentBar;
    return BarCount > 0 ? BarAtPosition(AudioSamplePosition) : -1;
  }

  void InstallHostParts() {
    TransportWindowParts parts;
    parts.refreshDisplays = [this] {
      controls_->ShowTempo(TempoBoxValue(0));
      controls_->FollowSection();
      // Timeline, page follower and caption follow through the position update.
      PostMessage(&w_, WM_POSITION_CHANGED, 0, 0);
    };
    parts.loopButtonDown = [this] { return loopDown_; };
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
      int64_t ms = int64_t(MsAtTick(GetHeardPositionTick()));
      marks.startMark = LoopMarkAtMs(int32_t(ms), SongLengthMs);
      if (TTimelinePanel* t = Timeline()) t->SetMarks(marks.startMark, marks.endMark);
    };
    MainTransport().host.SetWindowParts(std::move(parts));
  }

  TimelineState& Marks() {
    if (TTimelinePanel* t = Timeline()) return t->State();
    return marks_;
  }

  void RecomputeLoop(bool keepLength) {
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
    const TemporaryLoopBars& temporary = MainTransport().temporaryLoop;
    in.temporaryLoop = TemporarySettingsActive && temporary.on;
    in.temporaryStartBar = temporary.startBar;
    in.temporaryEndBar = temporary.endBar;
    in.songHasWave = !SongWaveFileName.empty();
    in.audioDataSize = WaveEvent.dataSize;
    ComputeLoopPoints(in);
    marks.startMark = in.timelineStartMark;
    marks.endMark = in.timelineEndMark;
    if (TTimelinePanel* t = Timeline()) t->SetMarks(in.timelineStartMark, in.timelineEndMark);
  }

  // ---- commands ----

  void Play() {
    if (SongPlaying) {
      SetPressed(ToolbarRole::Play, true);
      return;
    }
    if ((PlayMediaType == 1 || PlayMediaType == 2) && PortVars && PortVars->OpenOutputs == 0)
      ShowMessageOk(LoadStringById(kStrNoMidiOutput));
    if (TemporarySettingsActive) TransportResetTemporarySettings();
    w_.PlayButtonClick();
    SetPressed(ToolbarRole::Play, SongPlaying != 0);
  }

  void Stop() {
    TransportStop();
    w_.RaisePlayButton();
    SetPressed(ToolbarRole::Play, false);
  }

  void ToggleLoop(bool down) {
    loopDown_ = down;
    Commands().LoopButtonClick();
    SetPressed(ToolbarRole::Loop, loopDown_);
    PostMessage(&w_, WM_POSITION_CHANGED, 0, 0);
  }

  bool MediaOnly() const {
    return PlayMediaType != 1 && (LoadedSongIsVideo || MultiChannelCount == 0);
  }

  void Mute(bool down) {
    MuteButtonClick(Host(), CurrentPart(), down, MediaOnly());
    SetPressed(ToolbarRole::Solo, Solo.SoloedTrack() != 0);
    SetPressed(ToolbarRole::Mute, TrackSettings.PartMute[size_t(CurrentPart())] != 0);
    RefreshMixer();
  }

  void SoloClick(bool down) {
    SoloButtonClick(Host(), CurrentPart(), down, MediaOnly());
    SetPressed(ToolbarRole::Solo, Solo.SoloedTrack() != 0);
    SetPressed(ToolbarRole::Mute, TrackSettings.PartMute[size_t(CurrentPart())] != 0);
    RefreshMixer();
  }

  // An open mixer shows the solo and mutes the main window has just changed.
  static void RefreshMixer() {
    if (TAudioControls* mixer = OpenAudioControls()) mixer->UpdateControls();
  }

  // The media-type box's choice: what plays changes under the restart rule.
  void PlayTypeChange(int index) {
    QComboBox* box = w_.PlayTypeCombo();
    if (!box || box->count() < 2 || index < 0 || index > 3) return;
    bool wasPlaying = SongPlaying != 0;
    if (wasPlaying) Host().StopCurrentSong();
    PlayMediaType = uint8_t(index);
    PreferredPlayMediaType = uint8_t(index);
    {
      QSignalBlocker block(box);
      box->setCurrentIndex(index);
    }
    // The tempo map for what plays now; the position stays where it is heard.
    int64_t samples = AudioSamplePosition;
    RestoreMidiTempo();
    if (TimeVars) {
      TimeVars->PlayPosition = SamplePositionToTick(samples, false);
      SeekAllTracks(TimeVars->PlayPosition);
    }
    AudioSamplePosition = samples;
    controls_->FillTrackBox();
    controls_->ShowTempo(TempoBoxValue(0));
    if (wasPlaying) Host().PlayCurrentSong(false, true);
    Host().GiveFocusBack();
  }

  void HalfSpeedClick(bool down) {
    halfDown_ = down;
    QComboBox* box = w_.PlayTypeCombo();
    const bool choices = box && box->count() > 1;
    bool wasPlaying = SongPlaying != 0;
    if (wasPlaying) Host().StopCurrentSong();
    if (down && choices && PlayMediaType != 1 && UserSettings.HalfSpeedSwitchesToMIDI) {
      playTypeBeforeHalfSpeed_ = PlayMediaType;
      PlayTypeChange(1);
    } else if (!down && playTypeBeforeHalfSpeed_ != 255 && choices) {
      PlayTypeChange(playTypeBeforeHalfSpeed_);
      playTypeBeforeHalfSpeed_ = 255;
    }
    // A video plays at the player's rate, which follows PlaybackRatio.
    SetHalfSpeed(Host(), down);
    controls_->ShowTempo(TempoBoxValue(0));
    SetPressed(ToolbarRole::HalfSpeed, halfDown_);
    if (wasPlaying) Host().PlayCurrentSong(false, true);
  }

  // "Alternate/Normal Tempo": half speed on or off; off on a song with
  // audio also undoes the tempo and transposition.
  void AlternateTempo() {
    const bool down = !halfDown_;
    const bool audio = CurrentSong > 0 && !SongWaveFileName.empty();
    if (!down && audio) {
      PlaybackRatio = 1.0;
      PitchSemitones = 0;
      PitchCents = 0;
      SemitoneShift = 0;
      ApplyPartTranspositions(0);
    }
    HalfSpeedClick(down);
    if (audio) controls_->ShowPitchSetting();
  }

  // Keypad 0 and ".": a chord step in the current track; a video alone
  // without MIDI moves by a second.
  void ChordStep(bool forward) {
    HandleTransportMessage(forward ? WM_CHORD_FORWARD : WM_CHORD_BACK, uintptr_t(CurrentPart()), 0);
    if (!(LoadedSongIsVideo && PlayMediaType == 0 && SongChangeCount == 0)) return;
    if (SongPlaying) Host().StopCurrentSong();
    int32_t ms = VideoStepMs(int32_t(MsAtTick(GetHeardPositionTick())), forward, SongLengthMs);
    if (TimeVars) TimeVars->PlayPosition = TickAtMs(ms);
    AudioSamplePosition = TickToSamplePosition(GetHeardPositionTick());
    PostMessage(&w_, WM_POSITION_CHANGED, 0, 0);
    controls_->ShowTempo(TempoBoxValue(0));
    controls_->FollowSection();
    if (MediaPlayer* player = w_.Media())
      player->SetPositionMs(MediaPositionFromMs(int64_t(MsAtTick(GetHeardPositionTick())), 1000));
  }

  void InstallCommands() {
    using M = MenuCommand;
    auto on = [this](M c, std::function<void()> f) { w_.SetMenuHandler(c, std::move(f)); };
    on(M::PlaySong, [this] { Play(); });
    on(M::PlayOrStop, [this] {
      if (SongPlaying) Stop();
      else Play();
    });
    on(M::Stop, [this] { Stop(); });
    on(M::Pause, [this] { Commands().Pause(); });
    on(M::ReturnToStart, [this] { Commands().Return(); });
    on(M::PageUp, [this] { Commands().MovePage(CurrentBar(), false); });
    on(M::PageDown, [this] { Commands().MovePage(CurrentBar(), true); });
    on(M::IncreaseTempo, [this] { controls_->StepTempo(true); });
    on(M::DecreaseTempo, [this] { controls_->StepTempo(false); });
    on(M::BackupTime, [this] { Commands().MoveByTime(false); });
    on(M::AdvanceTime, [this] { Commands().MoveByTime(true); });
    on(M::AdvanceOneBar, [this] { Commands().MoveOneBar(true); });
    on(M::BackupOneBar, [this] { Commands().MoveOneBar(false); });
    on(M::AdvanceOneSection, [this] { controls_->StepSection(true); });
    on(M::BackupOneSection, [this] { controls_->StepSection(false); });
    on(M::ChordForward, [this] { ChordStep(true); });
    on(M::ChordBack, [this] { ChordStep(false); });
    on(M::ToggleLoop, [this] { ToggleLoop(!loopDown_); });
    on(M::ChooseLoopType, [this] { controls_->DropLoopTypes(); });
    on(M::TransposeUp, [this] { controls_->StepTransposition(true); });
    on(M::TransposeDown, [this] { controls_->StepTransposition(false); });
    on(M::AlternateTempo, [this] { AlternateTempo(); });
    on(M::HalfSpeed, [this] { HalfSpeedClick(!halfDown_); });
    on(M::ToggleAudioMidi, [this] {
      if (QComboBox* box = w_.PlayTypeCombo(); box && box->count() >= 2) PlayTypeChange(ToggleAudioMidiIndex(box->currentIndex()));
    });
    on(M::TogglePlaybackMode, [this] {
      if (QComboBox* box = w_.PlayTypeCombo(); box && box->count() >= 2)
        PlayTypeChange(TogglePlaybackModeIndex(box->currentIndex()));
    });
    on(M::MuteTrack, [this] { Mute(TrackSettings.PartMute[size_t(CurrentPart())] == 0); });
    on(M::SoloTrack, [this] { SoloClick(Solo.SoloedTrack() == 0); });

    ToolbarCommandTable& table = w_.ToolbarTable();
    table.Set(ToolbarRole::Play, [this](bool) { Play(); });
    table.Set(ToolbarRole::Stop, [this](bool) { Stop(); });
    table.Set(ToolbarRole::Rewind, [this](bool) { Commands().Return(); });
    table.Set(ToolbarRole::Loop, [this](bool checked) { ToggleLoop(checked); });
    table.Set(ToolbarRole::HalfSpeed, [this](bool checked) { HalfSpeedClick(checked); });
    table.Set(ToolbarRole::Mute, [this](bool checked) { Mute(checked); });
    table.Set(ToolbarRole::Solo, [this](bool checked) { SoloClick(checked); });
  }

  // ---- the page scroll bar ----

  void ConnectScrollBar() {
    QScrollBar* bar = w_.PageScrollBar();
    if (!bar || bar == scroll_) return;
    scroll_ = bar;
    bar->installEventFilter(this);
    connect(bar, &QAbstractSlider::actionTriggered, this, [bar](int action) {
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
      int position = fromValue ? bar->value() : bar->sliderPosition();
      int shown = MainTransport().scroll.Scroll(MainTransport().host, code, position);
      if (code != kScrollThumbTrack) bar->setSliderPosition(shown);
    });
  }

  // ---- after a load ----

  // The boxes follow what the loader made current (it reports a new song
  // through the tempo display and the position updates).
  void FollowLoad() {
    Loaded now{CurrentSong, SongMidiFileName, SongWaveFileName, BarCount, PlayMediaType};
    if (now == loaded_) return;
    const bool newSong = now.song != loaded_.song || now.midi != loaded_.midi || now.wave != loaded_.wave;
    loaded_ = now;
    FillPlayTypes();
    controls_->FillSectionBox();
    controls_->FillTrackBox();
    int key = CurrentSong > 0 && size_t(CurrentSong) < SongKeyTable.size() ? SongKeyTable[size_t(CurrentSong)] : 0;
    controls_->SetSongKey(key);
    controls_->ShowPitchSetting();
    if (newSong) {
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

  // The media-type box: one item for a song with one kind of media, else
  // the four ways of playing it (the index is PlayMediaType).
  void FillPlayTypes() {
    QComboBox* box = w_.PlayTypeCombo();
    if (!box || CurrentSong <= 0) return;
    const bool video = LoadedSongIsVideo != 0;
    const bool both = !SongMidiFileName.empty() && !SongWaveFileName.empty();
    QSignalBlocker block(box);
    box->clear();
    if (!both) {
      box->addItem(Text(PlayMediaType == 1 ? 387 : video ? 388 : 389));
      box->setCurrentIndex(0);
      return;
    }
    for (uint16_t id : {uint16_t(video ? 388 : 389), uint16_t(387), uint16_t(video ? 390 : 392), uint16_t(video ? 391 : 393)})
      box->addItem(Text(id));
    box->setCurrentIndex(std::min<int>(PlayMediaType, 3));
  }

  struct Loaded {
    int song = -2;
    std::string midi, wave;
    int32_t bars = -1;
    uint8_t type = 255;
    bool operator==(const Loaded&) const = default;
  };

  TKeyfolio& w_;
  TTransportControls* controls_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  TimelineState marks_;  // while the window has no timeline panel
  bool loopDown_ = false;
  bool halfDown_ = false;
  uint8_t playTypeBeforeHalfSpeed_ = 255;
  Loaded loaded_;
};

}  // namespace

void InstallTransportControls() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    auto transport = std::make_unique<WindowTransport>(window);
    WindowTransport* t = transport.get();
    window.AdoptPart(std::move(transport), [t] { t->FinishInit(); });
  });
}
