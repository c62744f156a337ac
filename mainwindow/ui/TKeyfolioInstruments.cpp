#include "mainwindow/ui/TKeyfolioInstruments.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QTextBrowser>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include "audio/Pitch.h"
#include "content/ContentDefinition.h"
#include "instruments/GuitarModel.h"
#include "instruments/ui/TGuitarWindow.h"
#include "instruments/ui/TKeyboards.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/ui/Messages.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "song/ChordCodes.h"
#include "song/MidiDevices.h"
#include "song/SongModel.h"
#include "song/Transport.h"


namespace {

// Which keyboard the screen and the settings ask for.
enum class KeyboardKind { None, Strip, Bitmap, Sizeable };

KeyboardKind ChooseKeyboard(int screenWidth, int screenHeight) {
  if (!PianoVisible) return KeyboardKind::None;
  if (UsingBigPiano && UserSettings.UserSelectedBigPiano && screenWidth >= 1024 && screenHeight >= 768)
    return screenWidth > 1024 ? KeyboardKind::Sizeable : KeyboardKind::Bitmap;
  return KeyboardKind::Strip;
}

// The fretboard's row under the tool bar: the board takes the row's width
// through its size step on every resize of the window, centred, and the row
// asks no width of the window (it never keeps the window from shrinking).
class FretboardRow : public QWidget {
public:
  FretboardRow(TGuitarWindow* guitar, int boardHeight) : guitar_(guitar), boardHeight_(boardHeight) {
    setObjectName("GuitarHolder");
    guitar_->setParent(this);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Fit();
  }
  QSize sizeHint() const override { return guitar_ ? QSize(guitar_->width(), guitar_->height()) : QSize(); }
  QSize minimumSizeHint() const override { return {0, guitar_ ? guitar_->height() : 0}; }

protected:
  void resizeEvent(QResizeEvent*) override { Fit(); }

private:
  void Fit() {
    if (!guitar_) return;
    if (width() > 0 && width() != fittedWidth_) {
      fittedWidth_ = width();
      guitar_->SaveFretboardSize(width(), boardHeight_);
    }
    if (height() != guitar_->height()) setFixedHeight(guitar_->height());
    guitar_->move(std::max(0, (width() - guitar_->width()) / 2), 0);
  }
  QPointer<TGuitarWindow> guitar_;
  int boardHeight_ = 0;
  int fittedWidth_ = -1;
};

// The window's side of the instruments.
class WindowInstruments : public QObject, public PumpListener {
public:
  explicit WindowInstruments(TKeyfolio& window) : QObject(&window), window_(window) {
    const QSize screen = ScreenSize();
    MakeKeyboard(ChooseKeyboard(screen.width(), screen.height()), screen.width());
    MakeGuitar(screen);
    // Every fill of the track box (a load, a media-type change) swaps the
    // strip and the timeline for what plays.
    if (TTransportControls* controls = window.TransportControls())
      connect(controls, &TTransportControls::TrackBoxFilled, this, [this] { ShowForPlayType(); });
    window_.Pump().AddListener(this);
    window.AddSongShownListener([this] { SongShown(); });
    // The chapter pane shows with the text view and hides with the pages: the
    // fretboard follows a view change at once, playing or not.
    if (QWidget* chapters = window.ChapterPane()) chapters->installEventFilter(this);
    window.SetMenuHandler(MenuCommand::GuitarOptions, [this] {
      if (guitar_) SendMessage(guitar_, WM_GUITAR_SETTINGS, 0, 0);
    });
  }
  ~WindowInstruments() override { window_.Pump().RemoveListener(this); }

  KeyboardView* Keyboard() const { return keyboard_; }
  TGuitarWindow* Guitar() const { return guitar_; }

  // ---- PumpListener ----
  void KeyboardNote(int key, int velocity, bool red, int number) override {
    if (keyboard_) keyboard_->KeyboardNote(key, velocity, red, number);
  }
  void GuitarNote(int track, int channel, int note, int velocity) override {
    if (guitar_ && GuitarWindowActive && GuitarTrack(track)) guitar_->ShowNote(channel, note, velocity);
  }
  void ClearInstruments() override {
    if (keyboard_) keyboard_->ClearKeys();
    if (guitar_ && GuitarWindowActive) SendMessage(guitar_, WM_GUITAR_CLEAR, 0, 0);
  }
  void FollowPosition(bool) override {
    if (CurrentSong != song_) SongShown();
    if (ViewModeOf(window_) != viewMode_) ShowGuitar();
    // A new transposition moves the key: the positions and marks follow it.
    if (PitchSemitones != semitones_) {
      semitones_ = PitchSemitones;
      if (guitar_ && GuitarWindowActive) SendMessage(guitar_, WM_GUITAR_RELAYOUT, 0, 0);
    }
  }

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide) ShowGuitar();
    return false;
  }

private:
  QSize ScreenSize() const {
    QScreen* s = window_.screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
  }

  // The keyboard the settings and the window's screen ask for now; a song
  // load changes it ("takes effect when the next song is loaded").
  void ChooseKeyboardAgain() {
    const QSize screen = ScreenSize();
    const KeyboardKind kind = ChooseKeyboard(screen.width(), screen.height());
    if (kind == kind_) {
      if (auto* strip = qobject_cast<TPIANO*>(keyboard_.data()))
        strip->SetPreferredWidth(std::min(screen.width(), int(StripKeyboardModel::kMaxWidth)));
      return;
    }
    if (kind_ == KeyboardKind::Bitmap)
      if (QVBoxLayout* column = window_.Column()) column->setContentsMargins(columnMargins_);
    delete keyboard_.data();
    MakeKeyboard(kind, screen.width());
  }

  // With a big keyboard the keyboard and the timeline always show. Else
  // Audio and Au/MIDI show the timeline, MIDI and Au/SMIDI the strip in its
  // place. Before the first song the box reads the preferred type.
  void ShowForPlayType() {
    const bool big = kind_ == KeyboardKind::Bitmap || kind_ == KeyboardKind::Sizeable;
    const int type = CurrentSong < 0 ? PreferredPlayMediaType : PlayMediaType;
    const bool midi = type == 1 || type == 3;
    if (TTimelinePanel* timeline = window_.Timeline()) timeline->setVisible(big || !midi);
    if (keyboard_) keyboard_->setVisible(big || midi);
  }

  void MakeKeyboard(KeyboardKind kind, int screenWidth) {
    kind_ = kind;
    switch (kind) {
      case KeyboardKind::None:
        ShowForPlayType();
        return;
      case KeyboardKind::Strip: {
        // As wide as the screen (the Width setter's limit at most) where the
        // window is that wide, else as wide as its row: the shown notes follow
        // the width, so every note lights its own key. Its place is kept
        // while the timeline shows, so the rows stay put when they swap.
        auto* strip = new TPIANO;
        strip->setFixedHeight(StripKeyboardModel::kBuiltInHeight);
        strip->setMinimumWidth(20);
        strip->setMaximumWidth(StripKeyboardModel::kMaxWidth);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setRetainSizeWhenHidden(true);
        strip->setSizePolicy(policy);
        strip->SetPreferredWidth(std::min(screenWidth, int(StripKeyboardModel::kMaxWidth)));
        keyboard_ = strip;
        break;
      }
      case KeyboardKind::Bitmap: {
        auto* big = new TBIGPIANO;
        big->setFixedSize(kBigWidth, kBigHeight);
        keyboard_ = big;
        // The picture is as wide as the screen: the column gives up its side
        // margins, or the window would be wider than the screen.
        if (QVBoxLayout* column = window_.Column()) {
          const QMargins m = columnMargins_ = column->contentsMargins();
          column->setContentsMargins(0, m.top(), 0, m.bottom());
        }
        break;
      }
      case KeyboardKind::Sizeable: {
        auto* piano = new TBigSizeablePiano;
        const int height = Options.KeyboardHeight >= 40 && Options.KeyboardHeight <= 400 ? Options.KeyboardHeight : 200;
        piano->setFixedHeight(height);
        piano->setMaximumWidth(screenWidth - 10);
        keyboard_ = piano;
        break;
      }
    }
    // The strip in the timeline's place, a big keyboard in a row of its own
    // at the bottom of the tool bar (the resizable one as wide as the row).
    if (kind == KeyboardKind::Strip) window_.PutInTimelinePlace(keyboard_);
    else window_.AddToolBarBottomRow(keyboard_, kind == KeyboardKind::Sizeable);
    ShowForPlayType();
  }

  void MakeGuitar(QSize screen) {
    guitar_ = new TGuitarWindow;
    GuitarWindowHost host;
    host.enginePlaying = [] { return Switches && Switches->Playing; };
    host.trackNotes = [] { return ReadTrackNotes(TrackVars ? int(TrackVars->CurrentTrack) : 0); };
    host.pitchSemitones = [] { return int(PitchSemitones); };
    host.settingsChanged = [] {
      const SettingsPaths paths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix};
      DeviceSettingsPorts ports(ProgramMidiDevices());
      WriteSettingsFile(paths, &ports, {Switches, TrackVars});
    };
    host.currentTrack = [] { return TrackVars ? int(TrackVars->CurrentTrack) : 0; };
    host.step = [this](uint32_t step, int track) { Step(step, track); };
    // A new position moves the tablature's numbers: the notation redraws.
    host.positionChanged = [this] {
      if (UserSettings.ShowTablature) PostMessage(&window_, WM_NOTIFY_VIEWS, 1, reinterpret_cast<intptr_t>(guitar_.data()));
    };
    guitar_->SetHost(std::move(host));
    // The strip's height for the screen class, as wide as the screen allows.
    const int height = screen.height() > 767   ? ContentLayout.GuitarHeight1024
                       : screen.height() > 599 ? ContentLayout.GuitarHeight800
                                               : ContentLayout.GuitarHeight640;
    guitar_->SaveFretboardSize(screen.width(), height);
    guitar_->ReloadSettings();
    holder_ = new FretboardRow(guitar_, height);
    if (QVBoxLayout* column = window_.Column()) {
      const int at = window_.PaneSplitter() ? column->indexOf(window_.PaneSplitter()) : -1;
      column->insertWidget(at < 0 ? column->count() : at, holder_);
    }
    holder_->hide();
  }

  // The fretboard's steps are the window's note and chord steps through the
  // track; a forward note step onto a note marked to flash (controller 85
  // value 35 right after it) flashes that string once the note is lit.
  void Step(uint32_t step, int track) {
    const uint32_t msg = step == WM_GUITAR_STEP_FORWARD  ? WM_STEP_FORWARD
                         : step == WM_GUITAR_STEP_BACK    ? WM_STEP_BACK
                         : step == WM_GUITAR_CHORD_FORWARD ? WM_CHORD_FORWARD
                                                           : WM_CHORD_BACK;
    HandleTransportMessage(window_.Transport(), msg, uintptr_t(track), 0);
    if (step != WM_GUITAR_STEP_FORWARD || track < 1 || track > kTrackCount || !guitar_) return;
    const NodeIndex at = TrackCursor[size_t(track)];
    if (at == kNilNode || (Node(at).status & 0xF0) != 0x90) return;
    const NodeIndex next = Node(at).next;
    if (next == kNilNode) return;
    const TEventNode& e = Node(next);
    if ((e.status & 0xF0) != 0xB0 || e.Data1 != 85 || e.Data2 != 35) return;
    // The channel the note sounded on: the track's own channel wins, as in the engine.
    const int own = TrackVars ? int(TrackVars->TrackChannel[size_t(track)]) : 0;
    const int channel = own >= 1 && own <= 16 ? own : (e.status & 0x0F) + 1;
    WaitForBufferToEmpty();
    window_.Pump().Pump();
    SendMessage(guitar_, WM_GUITAR_FLASH, uintptr_t(channel), 0);
  }

  bool GuitarTrack(int track) const { return IsGuitarPart(CurrentSong, track); }

  void SongShown() {
    song_ = CurrentSong;
    ChooseKeyboardAgain();
    semitones_ = PitchSemitones;
    GuitarWindowActive =
        CurrentSong >= 0 && size_t(CurrentSong) < GuitarWindowTable.size() && GuitarWindowTable[size_t(CurrentSong)] == 1;
    if (auto* piano = qobject_cast<TBigSizeablePiano*>(keyboard_))
      piano->SetTonicPitchClass(SpellingPitch(KeyTonicSpelling(KeySignature)));
    if (keyboard_) keyboard_->ClearKeys();
    if (guitar_ && GuitarWindowActive) SendMessage(guitar_, WM_GUITAR_RELAYOUT, 0, 0);
    ShowGuitar();
  }

  void ShowGuitar() {
    viewMode_ = ViewModeOf(window_);
    if (!holder_) return;
    holder_->setVisible(GuitarWindowActive && (ViewModeOf(window_) == 0 || AlwaysShowGuitar));
  }

  TKeyfolio& window_;
  QPointer<KeyboardView> keyboard_;
  KeyboardKind kind_ = KeyboardKind::None;
  QMargins columnMargins_;
  QPointer<TGuitarWindow> guitar_;
  QPointer<QWidget> holder_;
  int song_ = -2;
  int viewMode_ = -1;
  int semitones_ = 0;
};

QPointer<WindowInstruments>& Instruments() {
  static QPointer<WindowInstruments> parts;
  return parts;
}

}  // namespace

KeyboardView* InstrumentsKeyboard() { return Instruments() ? Instruments()->Keyboard() : nullptr; }
TGuitarWindow* InstrumentsGuitar() { return Instruments() ? Instruments()->Guitar() : nullptr; }

void InstallInstruments() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) { Instruments() = new WindowInstruments(window); });
}
