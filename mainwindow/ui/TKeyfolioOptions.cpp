#include "mainwindow/ui/TKeyfolioOptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>

#include "audio/Pitch.h"
#include "audio/WaveOutProbe.h"
#include "audio/ui/MediaClipPlayer.h"
#include "audio/ui/SoundCardAnalysisCommand.h"
#include "audio/ui/TDMADialog.h"
#include "audio/ui/TMediaForm.h"
#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SystemMixer.h"
#include "mainwindow/ui/LocalizedCaptions.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/audio/AudioOutput.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "song/MidiDevices.h"
#include "song/Transport.h"
#include "song/ui/TDRIVERS.h"

namespace {

inline constexpr uint16_t kStrZipNotLoaded = 386;
inline constexpr uint16_t kStrBigPianoNotice = 891;
inline constexpr uint16_t kStrBrushesNotice = 892;
inline constexpr uint16_t kStrMemoNotice = 968;
inline constexpr uint16_t kStrToolbarCaptionsRestart = 9384;

QPointer<TAudioControls> gMixer;

SettingsPaths ProgramSettingsPaths() { return {SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix}; }

void SaveBothSettingsFiles() {
  const SettingsPaths paths = ProgramSettingsPaths();
  WriteBinarySettings(paths);
  DeviceSettingsPorts ports(ProgramMidiDevices());
  WriteSettingsFile(paths, &ports, {Switches, TrackVars});
}

// The main window's boxes of the control row; null without them.
TTransportControls* Controls(TKeyfolio* window) { return window ? window->TransportControls() : nullptr; }
QComboBox* TrackBox(TKeyfolio* window) { return Controls(window) ? Controls(window)->TrackBox() : nullptr; }

// The Mute and Solo buttons show a state without running their commands.
void ShowMainButton(TKeyfolio* window, ToolbarRole role, bool down) {
  if (!window) return;
  if (TNewToolBar* bar = window->NewToolBar())
    if (QAction* a = bar->Action(role)) {
      const QSignalBlocker block(a);
      a->setChecked(down);
    }
}

// The archive of the preferred bitmap set for the current song: its screen
// pages, else its full pages. "" when the song has neither.
std::string BitmapArchiveFor(TKeyfolio& window, int song, int set) {
  const TSongTypeRecord& r = SongTypeOf(song);
  const bool screen[] = {bool(r.ScreenZip1), bool(r.ScreenZip2), bool(r.ScreenZip3)};
  const bool page[] = {bool(r.PageZip1), bool(r.PageZip2), bool(r.PageZip3)};
  const int i = std::clamp(set, 1, 3) - 1;
  const std::string n = i == 0 ? "" : std::to_string(i + 1);
  if (screen[i]) return window.Songs().SongFile(song, "B" + n + ".ZIP");
  if (page[i]) return window.Songs().SongFile(song, "P" + n + ".ZIP");
  return {};
}

void ReloadBitmaps(TKeyfolio& window) {
  if (CurrentSong <= 0) return;
  const std::string path = BitmapArchiveFor(window, CurrentSong, UserSettings.PreferredBitmapSet);
  MemoryZipObj* archive = window.Songs().PageArchive();
  const bool loaded = archive && !path.empty() && archive->LoadIntoMemory(path) > 0;
  if (!loaded && ShowErrorMessages) ShowErrorBox(LoadStringById(kStrZipNotLoaded));
  window.update();
}

// The usable height follows the task bar setting.
void RelayoutForTaskBar(TKeyfolio& window) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  if (UserSettings.IgnoreTaskBar) {
    window.showNormal();
    const QRect full = screen->geometry();
    window.setGeometry(full.x(), full.y(), window.width(), full.height() - (window.frameGeometry().height() - window.height()));
  } else {
    window.showMaximized();
  }
}

void FollowOptionsChanges(TKeyfolio& window, const OptionsChanges& c) {
  if (c.hints) SetToolbarHints(window, window.InitFinished() && LoadedSongIsVideo);
  if (c.bitmapSet) ReloadBitmaps(window);
  if (c.ignoreTaskBar) RelayoutForTaskBar(window);
  if (c.expandedBitmaps || c.ignoreTaskBar || c.videoMode) RelayoutAll(window);
  if (c.videoMode || c.pianoMode) window.SongDisplaysChanged();
  if (c.bigPiano) ShowMessageOk(LoadStringById(kStrBigPianoNotice));
  if (c.brushes) ShowMessageOk(LoadStringById(kStrBrushesNotice));
  if (c.memos) ShowMessageOk(LoadStringById(kStrMemoNotice));
  if (c.toolbarCaptions && AskYesNo(LoadStringById(kStrToolbarCaptionsRestart))) window.RestartProgram();
}

bool ContentHasVideo() {
  for (int s = 1; s <= SongCount; ++s)
    if (SongTypeOf(s).Video) return true;
  return false;
}

bool SongHasAudio() { return CurrentSong > 0 && SongTypeOf(CurrentSong).AudioTracks > 0; }

void OpenOptionsOn(TKeyfolio& window, int page) {
  ShowOptionsDialog(&window, page, OptionsHooksFor(&window, window.Transport().host));
}

void OpenMixer(TKeyfolio& window) { ShowAudioControls(&window, MixerHooksFor(&window, window.Transport().host)); }

// Closing the main window closes the mixer first, so that its position is
// in the settings the window writes as it closes.
class MixerCloser : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close && gMixer) gMixer->close();
    return false;
  }
};

void WireOptions(TKeyfolio& window) {
  SetClipPlayerFactory(MakeDefaultClipPlayer);
  if (const QByteArray mixer = qgetenv("KEYFOLIO_SYSTEM_MIXER"); !mixer.isEmpty())
    SystemMixerCommand = mixer.toStdString();
  window.installEventFilter(new MixerCloser(&window));
  // A newly loaded song brings its own levels, mutes and part names: the open
  // mixer shows them.
  window.AddSongShownListener([] {
    if (gMixer) gMixer->UpdateControls();
  });

  TKeyfolio* w = &window;
  window.SetMenuHandler(MenuCommand::Options, [w] { OpenOptionsOn(*w, -1); });
  window.SetMenuHandler(MenuCommand::AnalyzeSoundCard,
                        [w] { AnalyzeSoundCardFromWindow(w->Transport().host, true); });
  ToolbarCommandTable& table = window.ToolbarTable();
  const std::pair<ToolbarRole, int> pages[] = {{ToolbarRole::MidiOptions, kOptionsMidi},
                                               {ToolbarRole::AudioOptions, kOptionsAudio},
                                               {ToolbarRole::GeneralOptions, kOptionsGeneral},
                                               {ToolbarRole::VideoOptions, kOptionsVideo}};
  for (auto [role, page] : pages) table.Set(role, [w, page = page](bool) { OpenOptionsOn(*w, page); });
  table.Set(ToolbarRole::AudioControls, [w](bool) { OpenMixer(*w); });
  table.Set(ToolbarRole::WinMixer, [](bool) { StartSystemMixer(); });
}

}  // namespace

void InstallOptionsWindows() { TKeyfolio::AddCreateHook(WireOptions); }

// The clip window's owner is the application's main form, not `window`.
void PlayClipFromWindow(TKeyfolio& window,
                        const std::string& path, const std::string& caption,
                        const std::string& htmlPage, int htmlHeight, int htmlWidth, bool closeMidiOut1) {
  if (MediaClipOpen()) return;
  if (SongPlaying) window.Transport().host.StopCurrentSong();
  // The clip's MIDI plays on a synthesizer of its own; the port is freed as
  // the content expects and reopened by the next play.
  if (closeMidiOut1 && PortVars && PortVars->OutputHandle[1] != 0) CloseMidiOut(1);
  PlayMediaClip({path, caption, htmlPage, htmlHeight, htmlWidth});
}

void RestartPlayingSong(TransportHost& host) { RunWithRestart(host, false, false, [] {}); }

OptionsDialogHooks OptionsHooksFor(TKeyfolio* window, TransportHost& host) {
  OptionsDialogHooks h;
  TransportHost* t = &host;
  h.selectTrack = [window](int part) {
    // The box's own handler follows (current track, Mute and Solo states).
    if (QComboBox* box = TrackBox(window); box && box->count() >= part)
      box->setCurrentIndex(part - 1);
  };
  h.restartSong = [t] { RestartPlayingSong(*t); };
  h.semitones = [window, t](int semitones) {
    if (QSpinBox* box = Controls(window) ? Controls(window)->TransposeSpin() : nullptr) {
      // The box takes a value over when its editing ends, as when typed into.
      box->setValue(semitones);
      emit box->editingFinished();
    } else {
      CommitTransposition(*t, semitones);
    }
  };
  h.cents = [window, t](int cents) {
    if (QSpinBox* box = Controls(window) ? Controls(window)->CentsSpin() : nullptr) {
      box->setValue(cents);
      return;
    }
    RunWithRestart(*t, false, true, [&] {
      PitchCents = int16_t(cents);
      if (PlayMediaType != 1) ApplyPitchSetting();
      t->ShowPitchSetting();
    });
  };
  h.dmaSettings = [window] {
    ShowAudioSettingsDialog(window ? std::function<void()>(SaveBothSettingsFiles) : std::function<void()>());
  };
  h.analyzeSoundCard = [t, window] { AnalyzeSoundCardFromWindow(*t, window != nullptr); };
  h.systemMixer = [] { StartSystemMixer(); };
  h.audioControls = [window, t] { ShowAudioControls(window, MixerHooksFor(window, *t)); };
  h.driverSetup = [t] {
    if (t->SongPlaying()) t->StopCurrentSong();
    QWidget* options = QApplication::activeModalWidget();
    RunMidiDriverDialog(false, ProgramMidiDevices(), ProgramSettingsPaths(), {Switches, TrackVars});
    if (options) {
      options->raise();
      options->activateWindow();
    }
  };
  h.help = [] { ShowHelpContext(kHelpContextOptions); };
  if (window) {
    h.saveSettings = SaveBothSettingsFiles;
    h.applied = [window](const OptionsChanges& c) { FollowOptionsChanges(*window, c); };
  }
  return h;
}

AudioControlsHooks MixerHooksFor(TKeyfolio* window, TransportHost& host) {
  AudioControlsHooks h;
  TransportHost* t = &host;
  h.apply = [t] { RestartPlayingSong(*t); };
  h.currentTrack = [window](int track) {
    // Only the box's selection: the mixer has done the rest.
    if (QComboBox* box = TrackBox(window); box && box->count() >= track) {
      const QSignalBlocker block(box);
      box->setCurrentIndex(track - 1);
    }
  };
  h.mainMute = [window](bool down) { ShowMainButton(window, ToolbarRole::Mute, down); };
  h.mainSolo = [window](bool down) { ShowMainButton(window, ToolbarRole::Solo, down); };
  // One solo: the mixer's Solo buttons run the main window's Solo on their
  // track, so both windows show (and release) the same solo.
  h.soloedTrack = [] { return Solo.SoloedTrack(); };
  h.soloLevels = [] { return Solo.AudioLevels(); };
  h.solo = [t, window, select = h.currentTrack](int track, bool down) {
    // Tracks 2 and 3 become the current track on release too.
    if ((down || track == 2 || track == 3) && TrackVars && TrackVars->CurrentTrack != track) {
      TrackVars->CurrentTrack = track;
      select(track);
    }
    SoloButtonClick(*t, track, down, false);
    ShowMainButton(window, ToolbarRole::Solo, Solo.SoloedTrack() != 0);
  };
  h.soloStrengthChanged = [t, window] {
    // The main window's solo (parts and mix-down) follows the new strength.
    if (Solo.SoloedTrack() == 0) return;
    SoloButtonClick(*t, Solo.SoloedTrack(), true, false);
    ShowMainButton(window, ToolbarRole::Solo, Solo.SoloedTrack() != 0);
  };
  return h;
}

namespace {
// The open mixer becomes a window of `parent`, where it stood.
void MoveMixerTo(QWidget* parent) {
  if (!gMixer || gMixer->parentWidget() == parent) return;
  const QPoint at = gMixer->pos();
  const bool shown = gMixer->isVisible();
  gMixer->setParent(parent, gMixer->windowFlags());
  gMixer->move(at);
  if (shown) gMixer->show();
}
}  // namespace

void ShowOptionsDialog(QWidget* owner, int page, const OptionsDialogHooks& hooks) {
  if (page >= 0) TQJMIDISETTINGS::RememberedPage = page;
  {
    TQJMIDISETTINGS dialog(hooks, ContentHasVideo(), SongHasAudio(), owner);
    dialog.exec();
    // A mixer opened from the dialog outlives it.
    if (gMixer && gMixer->parentWidget() == &dialog) MoveMixerTo(owner);
  }
  if (gMixer) gMixer->UpdateControls();
}

TAudioControls* ShowAudioControls(QWidget* owner, const AudioControlsHooks& hooks) {
  // A modal dialog (Options) blocks every window but its own: the mixer
  // opened from it is one of its windows while it is open.
  QWidget* modal = QApplication::activeModalWidget();
  QWidget* parent = modal ? modal : owner;
  if (!gMixer) {
    std::vector<std::string> names(MultiTrackNames.begin() + 1, MultiTrackNames.end());
    gMixer = new TAudioControls(std::move(names), hooks, parent);
    gMixer->UpdateControls();
  } else if (modal) {
    MoveMixerTo(modal);
  }
  gMixer->show();
  gMixer->raise();
  gMixer->activateWindow();
  return gMixer;
}

TAudioControls* OpenAudioControls() { return gMixer; }

int AnalyzeSoundCardFromWindow(TransportHost& host, bool save) {
  if (host.SongPlaying()) host.StopCurrentSong();
  WaveOutProbe probe(AudioOutput::Shared());
  const int measured = RunSoundCardAnalysis(probe, DmaTable);
  if (save) WriteBinarySettings(ProgramSettingsPaths());
  return measured;
}
