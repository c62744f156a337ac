// The main window's start-up: creation (still hidden), the first show, the
// first activation and the finishing step that enables the event pump.
#include <unistd.h>

#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "audio/WaveFile.h"
#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/ContentDrive.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/ReadOnlyFlags.h"
#include "mainwindow/ui/TCDLetterForm.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/ui/EngineWake.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/SingleInstance.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SynthPort.h"
#include "platform/media/MediaPlayer.h"
#include "shared/ContentPath.h"
#include "shared/Language.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "shared/ui/PrinterChoice.h"
#include "shared/ui/QtMessageSink.h"
#include "shared/ui/TXQForm.h"
#include "shared/ui/UiHelpers.h"
#include "song/MidiDevices.h"
#include "song/SongModel.h"
#include "song/Transport.h"
#include "song/ui/TDRIVERS.h"

namespace {
constexpr uint16_t kStrDefineUnreadable = 376;
constexpr uint16_t kStrChaptersMissing = 377;
constexpr uint16_t kStrContentsMissing = 378;
constexpr uint16_t kStrIdleTimer = 394;
constexpr uint16_t kStrToolbarOnBottom = 9897;
constexpr uint16_t kStrOtherCopySilent = 9931;
}  // namespace

namespace {
void InstallMessageLog(const std::string& path) {
  SetMessageSink([path](WindowHandle, const std::string& text, const std::string& caption, unsigned type) {
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::Append | QIODevice::Text)) {
      std::string line = caption + "\t" + text;
      for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
      f.write(QByteArray::fromStdString(line + "\n"));
    }
    unsigned buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? int(IDYES) : int(IDOK);
  });
  SetAlertSink([path](const std::string& text, int) {
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::Append | QIODevice::Text)) f.write(QByteArray::fromStdString("alert\t" + text + "\n"));
  });
}
}  // namespace

namespace {
int ScreenWidthPixels() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 1024;
}
int ScreenHeightPixels() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 768;
}
}  // namespace

namespace {
std::string ReadProcMounts() {
  QFile file("/proc/mounts");
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}
}  // namespace

bool TKeyfolio::AskContentDrive(bool warn) {
  // A test run cannot answer a dialog: the log says why it ended.
  if (!automation_.messageLog.empty() || !automation_.printPdf.empty()) {
    LogEvent(warn ? "drive warning" : "no drive");
    return false;
  }
  return ShowCDLetterDialog(warn);
}

void TKeyfolio::FailStart() {
  exitStatus_ = 1;
  PostMessage(this, WM_CLOSE);
}

void TKeyfolio::FormCreate(const EnvironmentOptions& options) {
  setEnabled(false);
  CurrentSong = -1;
  MainForm = this;
  MainWindowHandle = this;
  // A command-line print asks nothing: without a log its boxes go to
  // stderr and each question takes its first answer.
  if (!automation_.messageLog.empty()) InstallMessageLog(automation_.messageLog);
  else if (automation_.printPdf.empty()) InstallQtMessageBoxes();
  SetApplicationMainForm(this);
  BuildControls();

  if (!InitProgramEnvironment(options)) return FailStart();
  if (!DLLCompatibleWithProgram(kEngineIdentity)) {
    ShowErrorBox(LoadStringById(60));
    return FailStart();
  }
  if (GetMIDIDLLVersion() < kMinEngineVersion) {
    ShowErrorBox(LoadStringById(61));
    return FailStart();
  }
  if (!LoadGMPatchNames()) return FailStart();
  ContentFolders = {ProgramFolder, DataFolder, SettingsFolder, CacheFolder, CdRomMountPath};
  // The song-type index learns each wave's format from the audio layer's reader.
  SongWaveHeaderReader = [](const std::string& path) -> std::optional<WaveFormatInfo> {
    TWaveFileInfo info;
    std::string error;
    if (!ReadWaveFileInfo(path, &info, &error)) return std::nullopt;
    return WaveFormatInfo{info.channels, info.rate, info.bits};
  };
  // The content definition in two passes: the prefix names the language
  // file, and the language chooses the definition file's variant.
  DefineReadOptions define{DataFolder, true, ScreenWidthPixels()};
  if (!ReadDefineFile(define)) {
    ShowErrorBox(LoadStringById(kStrDefineUnreadable));
    return FailStart();
  }
  SettingsPaths paths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix};
  BuildLanguageNameTable();
  LanguageIndex = 0;
  InitLanguage(paths);
  // A chosen language localises the forms as the translator aids do.
  if (LanguageIndex != 0) LocalizeCaptions = LocalizeDialogButtons = true;
  define.stopAfterPrefix = false;
  if (!ReadDefineFile(define)) {
    ShowErrorBox(LoadStringById(kStrDefineUnreadable));
    return FailStart();
  }
  MULTICD = MultiDiscContent;
  // A second copy on this content brings the first one forward and ends.
  if (FindOtherInstance()) {
    if (instance_->Unreachable()) {
      ShowErrorBox(LoadStringById(kStrOtherCopySilent));
      return FailStart();
    }
    otherInstance_ = true;
    PostMessage(this, WM_CLOSE);
    return;
  }
  ClearStaleSaveFiles(SettingsFolder, SongFilePrefix);
  if (CacheFolder != SettingsFolder) ClearStaleSaveFiles(CacheFolder, SongFilePrefix);
  SetPrintNoteFolder(CacheFolder);
  ClearStalePrintFiles();
  ReadBinarySettings(paths, SongCount, ShowBusyCursor);
  Options.JazzFont = 0;
  // "Tool bar captions": under the large buttons, on screens taller than 768.
  if (newToolBar_) newToolBar_->SetCaptions(Options.ShowToolbarCaptions != 0 && ScreenHeightPixels() > 768);
  // Copied from a disc, the program's own files arrive read-only.
  ClearReadOnlyFlags({DataFolder, SettingsFolder});
  std::string title = ProgramTitle.empty() ? std::string("Keyfolio") : ContentText(ProgramTitle);
  setWindowTitle(QString::fromStdString(title));
  SetMessageBoxTitle(title);
  DeviceSettingsPorts ports(ProgramMidiDevices());
  // A drive the settings name is checked with the drive step below.
  bool namedDrive = false;
  CdRomSettingCheck = [&namedDrive](char) { namedDrive = true; };
  settingsRead_ = ReadSettingsFile(paths, &ports, {Switches, TrackVars});
  CdRomSettingCheck = nullptr;
  if (!FindContentDrive(ReadProcMounts(), [this](bool warn) { return AskContentDrive(warn); }, namedDrive)) {
    ShowErrorBox(NoDriveText(SongFilesMissingFromDataFolder(5)));
    return FailStart();
  }
  if (CurrentTrack > PartCount) CurrentTrack = 1;
  TrackVars->CurrentTrack = CurrentTrack;
  SeekAllTracks(0);
  setEnabled(true);
  createCompleted_ = true;
}

bool TKeyfolio::FindOtherInstance() {
  std::string user = std::to_string(::getuid());
  instance_ = std::make_unique<SingleInstance>(SingleInstance::KeyFor(user, ProgramTitle, DataFolder), [this] {
    int reply = int(HandleMessage(WM_INSTANCE_QUERY, 0, 0));
    if (reply == int(INSTANCE_REPLY)) {
      showNormal();
      raise();
      activateWindow();
      // A question the window waits on comes forward too, above it: else
      // the window that came forward takes no input.
      if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
      }
    }
    return reply;
  });
  return !instance_->Claim();
}

void TKeyfolio::BuildControls() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column_ = column;
  column->setContentsMargins(4, 4, 4, 4);
  listsCombo_ = new QComboBox(central);
  listsCombo_->setObjectName("ListsCombo");
  listsCombo_->setMinimumContentsLength(12);
  songCombo_ = new QComboBox(central);
  songCombo_->setObjectName("SongCombo");
  songCombo_->setMinimumContentsLength(24);
  songCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  playTypeCombo_ = new QComboBox(central);
  playTypeCombo_->setObjectName("PlayTypeCombo");
  for (uint16_t id : {389, 387, 392, 393}) playTypeCombo_->addItem(QString::fromStdString(LoadStringById(id)));
  tempoLabel_ = new QLabel(central);
  tempoLabel_->setObjectName("TempoBox");
  positionLabel_ = new QLabel(central);
  positionLabel_->setObjectName("PositionText");
  BuildTopArea(central, column);
  auto* panes = new QSplitter(Qt::Horizontal, central);
  panes_ = panes;
  contentsPane_ = new ContentBrowser(panes);
  contentsPane_->setObjectName("ContentsHTML");
  chapterPane_ = new ContentBrowser(panes);
  chapterPane_->setObjectName("ChapterHeadingsHTML");
  panes->addWidget(contentsPane_);
  panes->addWidget(chapterPane_);
  panes->setStretchFactor(0, 3);
  panes->setStretchFactor(1, 1);
  column->addWidget(panes, 1);
  setCentralWidget(central);

  connect(listsCombo_, &QComboBox::activated, this, [this](int) { FillSongCombo(); });
  connect(songCombo_, &QComboBox::activated, this, [this](int i) { SongComboChange(i); });
  connect(playTypeCombo_, &QComboBox::activated, this, [this](int i) {
    if (playTypeHandler_) return playTypeHandler_(i);
    PreferredPlayMediaType = uint8_t(i);
    if (!SongPlaying) LoadQueuedSong();
  });
}

void TKeyfolio::SetTempoDisplay(std::function<void(int bpm)> show) {
  tempoDisplay_ = std::move(show);
  if (tempoLabel_) tempoLabel_->setVisible(!tempoDisplay_);
}

void TKeyfolio::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  FormShow();
}

void TKeyfolio::FormShow() {
  if (!createCompleted_) return;
  // The engine wakes the pump when it has ring entries worth draining now;
  // its timing thread must not allocate, so no event is posted from there.
  if (!engineWake_) {
    engineWake_ = std::make_unique<EngineWake>([this] { PumpTick(); }, this);
    PassHandles(engineWake_->Notifier());
    // The first show: the keys are the window's even where no window
    // manager hands out the focus.
    activateWindow();
    if (QWidget* c = centralWidget()) c->setFocus();
  }
  FormActivate();
}

void TKeyfolio::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TKeyfolio::FormActivate() {
  if (!initFinished_ && createCompleted_ && !finishPosted_) {
    finishPosted_ = true;
    PostMessage(this, WM_FINISH_INIT);
  }
}

void TKeyfolio::FillListsCombo() {
  fillingBoxes_ = true;
  FillListBoxOf(*this);
  fillingBoxes_ = false;
}

int TKeyfolio::SelectedList() const {
  int list = listsCombo_->currentData().toInt();
  return list >= 1 ? list : 1;
}

void TKeyfolio::FillSongCombo() {
  fillingBoxes_ = true;
  FillSongBoxOf(*this, false);
  fillingBoxes_ = false;
}

void TKeyfolio::LoadStartPages() {
  struct Pane {
    QTextBrowser* pane;
    const char* name;
    uint16_t missing;
  } panes[] = {{chapterPane_, "Chapters.htm", kStrChaptersMissing}, {contentsPane_, "Contents.htm", kStrContentsMissing}};
  // With "reopen last pages" the stored page of each pane comes back when it still exists.
  std::string stored[] = {PageNameText(Options.LastChapterPage), PageNameText(Options.LastContentsPage)};
  int k = 0;
  for (const Pane& p : panes) {
    std::string last = stored[k++];
    if (Options.ReopenLastSession && !last.empty()) {
      std::string folder = GetDataFileFolder(last);
      auto file = folder.empty() ? std::nullopt : FindContentFile(folder, last);
      if (file) {
        p.pane->setSearchPaths({QString::fromStdString(DataFolder)});
        p.pane->setSource(QUrl::fromLocalFile(QString::fromStdString(file->string())));
        // The start page is the first the Previous Page button comes back to.
        if (p.pane == contentsPane_) pageHistory_.Add(last);
        continue;
      }
    }
    auto file = FindContentFile(DataFolder, p.name);
    if (!file) {
      ShowErrorBox(LoadStringById(p.missing));
      continue;
    }
    p.pane->setSearchPaths({QString::fromStdString(DataFolder)});
    p.pane->setSource(QUrl::fromLocalFile(QString::fromStdString(file->string())));
    if (p.pane == contentsPane_) pageHistory_.Add(p.name);
  }
}

void TKeyfolio::WMFinishInit() {
  if (initFinished_ || !createCompleted_) return;
  initFinished_ = true;
  if (!AllocSongTables(ProgramFolder, SettingsFolder)) {
    exitStatus_ = 1;
    close();
    return;
  }
  LoadOrBuildSongTypes();
  SongMidiFileName.clear();
  SongWaveFileName.clear();
  LoopStartTick = 0;
  LoopEndTick = TimeVars->SongEnd;
  if (ToolBarOnBottom) ShowErrorBox(LoadStringById(kStrToolbarOnBottom));
  LoadStartPages();
  FillListsCombo();
  FillSongCombo();
  int startSong = Options.ReopenLastSession && Options.LastSong > 0 ? Options.LastSong : StartingSongNumber;
  int start = std::max(0, songCombo_->findData(startSong));
  songCombo_->setCurrentIndex(start);
  playTypeCombo_->setCurrentIndex(PreferredPlayMediaType);
  // MIDI output: the settings file's ports, else a recommendation, else the
  // dialog. The question is asked once the window shows what it will show
  // (its view, the start song and its tempo), not over one half laid out:
  // the song's load needs no output, its playing does.
  SettingsPaths paths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix};
  const bool chooseOutput = !settingsRead_ || PortVars->OpenOutputs == 0;
  if (!settingsRead_) CloseAllMidiPorts();
  if (!StartIdleClock()) ShowErrorBox(LoadStringById(kStrIdleTimer));
  InstallPumpAndHooks();
  SetSongServices(&songs_);
  LoadSelectedSongAtStart(CurrentListSongs(), start);
  PlayAllMode = 0;
  UpdateCaption();
  RunFinishInitHooks();
  if (chooseOutput) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    repaint();
    if (PortVars->OpenOutputs == 0 && !RecommendMidiOutput(ProgramMidiDevices()) && automation_.printPdf.empty())
      RunMidiDriverDialog(true, ProgramMidiDevices(), paths, {Switches, TrackVars});
    // The answer is kept at once: a run that does not end in a clean exit
    // must not ask again. Failures wait for the exit save's one message.
    if (PortVars->OpenOutputs > 0) {
      HeldMessageBoxes quiet;
      DeviceSettingsPorts ports(ProgramMidiDevices());
      WriteSettingsFile(paths, &ports, {Switches, TrackVars});
    }
  }
  if (PortVars->OpenOutputs > 0) CheckSynthLatencyForOutput(ProgramMidiDevices(), false);
  SynthPort::DropPrepared();  // left untaken: the outputs are other devices
  pump_.SetEnabled(true);
  StartAutomation();
}

void TKeyfolio::LogEvent(const std::string& text) {
  if (automation_.messageLog.empty()) return;
  QFile f(QString::fromStdString(automation_.messageLog));
  if (f.open(QIODevice::Append | QIODevice::Text)) f.write(QByteArray::fromStdString("event\t" + text + "\n"));
}

void TKeyfolio::StartAutomation() {
  LogEvent("started");
  if (!automation_.screenshot.empty())
    QTimer::singleShot(300, this, [this] {
      grab().save(QString::fromStdString(automation_.screenshot));
      LogEvent("screenshot");
    });
  if (automation_.quitAfterMs > 0) QTimer::singleShot(automation_.quitAfterMs, this, [this] { close(); });
  if (automation_.playAllOnce) {
    QTimer::singleShot(0, this, [this] { AllSongsButtonClick(); });
  } else if (automation_.playSong > 0) {
    // Played even when it is the song the last session left loaded.
    QTimer::singleShot(0, this, [this] { PlaySongAlone(*this, automation_.playSong); });
  }
}

void TKeyfolio::RestartProgram() {
  // This copy ends first, its settings written and its hold on the content
  // let go; the program block starts the new copy after the message loop
  // (Restarting()). A hidden window's close would not end the loop: the
  // window closes as it is, and the loop is told to end.
  restarting_ = true;
  QTimer::singleShot(0, this, [this] {
    close();
    QCoreApplication::exit(0);
  });
}
