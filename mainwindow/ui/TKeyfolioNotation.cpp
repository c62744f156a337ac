// The notation window in the main window: one TStaffWindow, made once at
// start, laid over the view area when shown, fed by the event pump (played
// notes, position updates, the stop) and refreshed whenever a song is shown.
// It shows in the page view when the song's pages cannot be: the MIDI
// notation button (or --view 2) takes their place, and a song without pages
// has none to show (so Play > Notation Window reaches it too).
//
// Everything it uses of the main window is named here, so the window's
// parts can be re-pointed in this one file.
#include "mainwindow/ui/TKeyfolioNotation.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPrinter>

#include "shared/ui/PrinterChoice.h"

#include <algorithm>
#include <array>
#include <memory>

#include "audio/AudioTime.h"
#include "content/ContentDefinition.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SongLoader.h"
#include "instruments/ui/TGuitarWindow.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioInstruments.h"
#include "mainwindow/ui/TKeyfolioTimeline.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "notation/ui/TStaffWindow.h"
#include "mainwindow/ui/SongMedia.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/ui/Messages.h"
#include "shared/SettingsText.h"
#include "song/MidiDevices.h"
#include "song/MusicalTime.h"
#include "song/Transport.h"

namespace {

// Keeps the notation window over whichever view widget the window shows.
class NotationView : public QObject, public PumpListener {
public:
  explicit NotationView(TKeyfolio& window) : window_(window) {
    staff_ = new TStaffWindow(&window);
    staff_->setObjectName("StaffWindow");
    staff_->hide();
    TStaffWindow::THooks hooks;
    hooks.playing = [] { return Switches && Switches->Playing != 0; };
    hooks.position = [] { return GetHeardPositionTick(); };
    TKeyfolio* w = &window;
    hooks.moveTo = [w](int32_t tick) {
      MoveSongPositionToSample(TickToSamplePosition(std::max<int32_t>(0, tick)));
      PostMessage(w, WM_POSITION_CHANGED, 0, 0);
    };
    hooks.toMain = [w, this](uint32_t msg, uintptr_t wParam) {
      PostMessage(w, msg, wParam, msg == WM_NOTIFY_VIEWS ? reinterpret_cast<intptr_t>(staff_) : 0);
    };
    hooks.passKey = [w](QKeyEvent* e) { QCoreApplication::sendEvent(w, e); };
    SongMedia* songs = &window.Songs();
    hooks.songPath = [songs] { return CurrentSong > 0 ? songs->SongFile(CurrentSong, ".MID") : std::string(); };
    hooks.songTitle = [] {
      return CurrentSong > 0 && size_t(CurrentSong) < SongTitleTable.size()
                 ? ContentText(SongTitleTable[size_t(CurrentSong)].Title)
                 : std::string();
    };
    hooks.settingsChanged = [] {
      DeviceSettingsPorts ports(ProgramMidiDevices());
      WriteSettingsFile(SettingsPaths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix}, &ports,
                        {Switches, TrackVars});
    };
    // The tablature writes each note where the open fretboard shows it.
    hooks.tabPositions = [](int channel, int pitch, std::vector<std::pair<int, int>>& out) {
      TGuitarWindow* guitar = InstrumentsGuitar();
      if (!guitar || !guitar->isVisible()) return false;
      for (const FretPos& p : guitar->Model().Positions(channel, pitch)) out.emplace_back(p.string, p.fret);
      return true;
    };
    hooks.barNumberOffset = [] { return int(SongBarNumberOffset); };
    staff_->SetHooks(std::move(hooks));
    staff_->SetNoteOutput(&sound_);
    for (QWidget* v : ViewAreas())
      if (v) v->installEventFilter(this);
    // Choosing one of the other views leaves the MIDI notation mode.
    if (TNewToolBar* bar = window.NewToolBar())
      for (ToolbarRole role : {ToolbarRole::NView, ToolbarRole::HView})
        if (QAction* a = bar->Action(role)) connect(a, &QAction::triggered, this, [this] {
          SetMidiMode(false);
          FollowView();
        });
    // The track chosen in the track box is the one shown (MIDI parts play
    // in every type but audio alone).
    if (TTransportControls* controls = window.TransportControls()) {
      connect(controls, &TTransportControls::TrackChanged, this, [this](int track) {
        UserSettings.ShowTablature = IsGuitarPart(CurrentSong, track) ? 1 : 0;
        if (PlayMediaType == 1 || MaxAudioTracks != 0) staff_->SetShownTrack(track);
        SyncTransposition();
      });
      // A key change, a tempo step that moves the pitch, Alternate tempo:
      // each ends by showing the pitch setting.
      connect(controls, &TTransportControls::PitchShown, this, [this] { SyncTransposition(); });
    }
    window_.Pump().AddListener(this);
    window.AddSongShownListener([this] {
      // A new song shows the tablature when its shown track is a guitar
      // part, as picking that track does (the track box keeps its track).
      if (CurrentSong != tablatureSong_) {
        tablatureSong_ = CurrentSong;
        UserSettings.ShowTablature = IsGuitarPart(CurrentSong, CurrentTrack) ? 1 : 0;
      }
      SyncTransposition(false);
      FollowView();
      if (staff_->IsSetUp() && shown_) staff_->Refresh();
    });
    window_.SetNotationPart(this);
  }

  // The window destroys its parts first: the staff window goes here, while
  // the sound it plays through still exists.
  ~NotationView() override {
    window_.Pump().RemoveListener(this);
    if (window_.NotationPart() == this) window_.SetNotationPart(nullptr);
    delete staff_;
  }

  NotationPrint PrintWithDialog() {
    if (!staff_->IsSetUp()) {
      Place();
      if (!staff_->SetUp()) return NotationPrint::NotPrinted;  // no music font: its message was shown
    }
    // As the tool strip's Print: the refusals, the print options (bar range,
    // title, margins, preview), then the system print dialog.
    return staff_->PrintWithOptions() ? NotationPrint::Printed : NotationPrint::NotPrinted;
  }

  // The notation's print preview (File menu): the same job as Print.
  void Preview() {
    if (!staff_->IsSetUp()) {
      Place();
      if (!staff_->SetUp()) return;  // no music font: its message was shown
    }
    staff_->PrintToPreview();
  }

  void Show(bool on) {
    shown_ = on;
    Place();
    if (on && !staff_->IsSetUp() && !staff_->SetUp()) {  // no music font: its message was shown
      shown_ = false;
      return;
    }
    staff_->setVisible(on);
    if (on) {
      staff_->raise();
      staff_->Refresh();
      staff_->setFocus();
    }
  }
  bool Shown() const { return shown_; }

  // The MIDI notation button: the notation takes the pages' place (from the
  // text view too), or gives it back.
  void ToggleMidiMode() {
    SetMidiMode(!midiMode_);
    if (midiMode_ && ViewModeOf(window_) != 0) ChooseView(window_, 0);
    FollowView();
  }

  // Shown in the page view when the pages are not: in MIDI notation mode,
  // or for a song without pages (unless its video takes the page area).
  void FollowView() {
    const bool videoTakesPage = LoadedSongIsVideo && (UserSettings.CurrentVideoMode == 1 || UserSettings.CurrentVideoMode == 2);
    const bool want = ViewModeOf(window_) == 0 && (midiMode_ || !SongHasPages()) && !videoTakesPage;
    if (want != shown_) Show(want);
  }
  void Notify(uintptr_t subMessage, intptr_t sender) {
    if (staff_->IsSetUp() && sender != reinterpret_cast<intptr_t>(staff_))
      staff_->HandleMessage(WM_USER + uint32_t(subMessage), 0, 0);
  }

  void StaffNote(uint16_t word, EventHandle event) override {
    if (shown_) staff_->StaffNote(word & 0xFF, (word >> 8) & 1, event);
  }
  void FollowPosition(bool playing) override {
    SyncTransposition();
    if (!shown_) return;
    // Inside a loop the heard position runs on past the loop's end while the
    // start comes round again: the notation follows it only up to 100 ticks
    // before the end, so it does not turn to the next line and back.
    const int32_t heard = GetHeardPositionTick();
    if (!playing || !LoopEnabled || (heard >= LoopStartTick && heard < LoopEndTick - 100))
      staff_->FollowPlayback(heard, playing);
  }

  // The notation shows what sounds: the current part's own notation offset
  // plus the key transposition (a part on channel 10 is never moved). Set
  // when what it is made of changes, so the notation options' Transpose
  // holds until then; the shown staves are laid out again (unless
  // `refresh` is false: the caller refreshes).
  void SyncTransposition(bool refresh = true) {
    const int track = TrackVars ? int(TrackVars->CurrentTrack) : 0;
    if (track < 1 || track > 10) return;
    const bool drums = TrackVars->TrackChannel[size_t(track)] == 10;
    const std::array<int, 3> made = {track, PartNotationTranspose[size_t(track)], drums ? 0 : SemitoneShift};
    if (made == transposeMadeOf_) return;
    transposeMadeOf_ = made;
    const int want = std::clamp(made[1] + made[2], -24, 24);
    if (want == UserSettings.NotationTranspose) return;
    UserSettings.NotationTranspose = int8_t(want);
    if (refresh && staff_->IsSetUp() && shown_) staff_->Refresh();
  }
  void ClearInstruments() override {
    if (shown_) staff_->ClearNotes();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (shown_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::Show))
      Place();
    return QObject::eventFilter(watched, e);
  }

private:
  // The view widgets it lies over (either may be missing).
  std::array<QWidget*, 2> ViewAreas() const { return {window_.PageArea(), TextViewOf(window_)}; }

  void Place() {
    QRect area;
    for (QWidget* v : ViewAreas())
      if (v && v->isVisible()) area |= QRect(v->mapTo(&window_, QPoint(0, 0)), v->size());
    if (area.isEmpty()) area = window_.rect();
    staff_->setGeometry(area);
  }

  // The button shows the mode, also when another view ended it.
  void SetMidiMode(bool on) {
    midiMode_ = on;
    if (TNewToolBar* bar = window_.NewToolBar())
      if (QAction* a = bar->Action(ToolbarRole::MidiNotation)) {
        const QSignalBlocker block(a);
        a->setChecked(on);
      }
  }

  bool SongHasPages() const {
    const MemoryZipObj* archive = window_.Songs().PageArchive();
    return CurrentSong > 0 && archive && archive->IsOpen() && !window_.Songs().RoadState().noPageBitmaps;
  }

  TKeyfolio& window_;
  TStaffWindow* staff_ = nullptr;
  bool midiMode_ = false;
  EngineNoteOutput sound_;  // scrubbing and dragged notes sound through the engine's port 1
  bool shown_ = false;
  int tablatureSong_ = -1;  // the song whose tablature choice was made
  std::array<int, 3> transposeMadeOf_ = {-1, 0, 0};  // track, its offset, the key shift
};

NotationView* ViewOf(const TKeyfolio& window) { return static_cast<NotationView*>(window.NotationPart()); }

}  // namespace

void NotifyNotationWindow(TKeyfolio& window, uintptr_t subMessage, intptr_t sender) {
  if (NotationView* view = ViewOf(window)) view->Notify(subMessage, sender);
}

NotationPrint PrintNotationWithDialog(TKeyfolio& window) {
  NotationView* view = ViewOf(window);
  return view ? view->PrintWithDialog() : NotationPrint::NoNotation;
}

void InstallNotationWindow() {
  TKeyfolio::AddFinishInitHook([](TKeyfolio& window) {
    if (ViewOf(window)) return;
    auto made = std::make_unique<NotationView>(window);
    NotationView* view = made.get();
    window.AdoptPart(std::move(made));
    window.ToolbarTable().Set(ToolbarRole::MidiNotation, [view](bool) { view->ToggleMidiMode(); });
    window.SetMenuHandler(MenuCommand::NotationPrintPreview, [view] { view->Preview(); });
    // The view commands choose the page view or the text view; the
    // notation follows what they chose.
    TKeyfolio* w = &window;
    window.SetMenuHandler(MenuCommand::NotationWindow, [w, view] {
      ChooseView(*w, 0);
      view->FollowView();
    });
    window.SetMenuHandler(MenuCommand::ContentWindow, [w, view] {
      ChooseView(*w, 1);
      view->FollowView();
    });
    window.SetMenuHandler(MenuCommand::ToggleNotationContent, [w, view] {
      ChooseView(*w, ViewModeOf(*w) == 0 ? 1 : 0);
      view->FollowView();
    });
    if (window.Automation().startView == 2) view->ToggleMidiMode();
    else view->FollowView();
  });
}
