// The main window: messages and shutdown.
#include "mainwindow/ui/TKeyfolio.h"

#include <QCloseEvent>
#include <QAction>
#include <QLayout>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/EngineWake.h"
#include "mainwindow/ui/LocalizedCaptions.h"
#include "mainwindow/ui/SingleInstance.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TPageView.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "platform/engine/Engine.h"
#include "shared/StringTable.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/media/MediaPlayer.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "song/MidiDevices.h"
#include "song/Transport.h"

TKeyfolio* MainForm = nullptr;
MessageTarget* MainWindowHandle = nullptr;

namespace {
constexpr uint16_t kStrSettingsNotSaved = 9477;

std::vector<std::function<void(TKeyfolio&)>>& CreateHooks() {
  static std::vector<std::function<void(TKeyfolio&)>> hooks;
  return hooks;
}
std::vector<std::function<void(TKeyfolio&)>>& FinishInitHooks() {
  static std::vector<std::function<void(TKeyfolio&)>> hooks;
  return hooks;
}
}  // namespace

void TKeyfolio::AddCreateHook(std::function<void(TKeyfolio&)> hook) { CreateHooks().push_back(std::move(hook)); }
void TKeyfolio::AddFinishInitHook(std::function<void(TKeyfolio&)> hook) {
  FinishInitHooks().push_back(std::move(hook));
}

void TKeyfolio::SetMenuHandler(MenuCommand command, std::function<void()> handler) {
  menuHandlers_[command] = std::move(handler);
}

bool TKeyfolio::RunMenuCommand(MenuCommand command) {
  auto it = menuHandlers_.find(command);
  if (it == menuHandlers_.end() || !it->second) return false;
  it->second();
  return true;
}

void TKeyfolio::RunFinishInitHooks() {
  for (auto& hook : FinishInitHooks()) hook(*this);
  for (auto& step : partFinishSteps_) step();
}

void TKeyfolio::SetPageView(TPageView* view, QScrollBar* scrollBar) {
  pageView_ = view;
  pageScrollBar_ = scrollBar;
}
TPageView* TKeyfolio::PageView() const { return pageView_.data(); }
void TKeyfolio::SetTransportControls(TTransportControls* controls) { transportControls_ = controls; }
TTransportControls* TKeyfolio::TransportControls() const { return transportControls_.data(); }
QScrollBar* TKeyfolio::PageScrollBar() const { return pageScrollBar_.data(); }

void TKeyfolio::AdoptPart(std::unique_ptr<QObject> part, std::function<void()> finishInit) {
  if (!part) return;
  parts_.push_back(std::move(part));
  if (finishInit) partFinishSteps_.push_back(std::move(finishInit));
}

TKeyfolio::TKeyfolio(const EnvironmentOptions& options, const AutomationOptions& automation, QWidget* parent)
    : QMainWindow(parent), automation_(automation) {
  setObjectName("TKeyfolio");
  setWindowTitle("Keyfolio");
  // The page area is 640 pixels wide; the window takes what the screen has.
  QSize size(1024, 700);
  if (QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableGeometry().size());
  resize(size);
  FormCreate(options);
  if (!createCompleted_) return;
  MakeSongSelection(*this);
  for (auto& hook : CreateHooks()) hook(*this);
  // Once every part has its widgets. The hints always, so that the hint
  // mode chosen in the options holds at the next start; the menus' captions
  // from the table with a language or a translator aid.
  SetToolbarHints(*this, false);
  if (LocalizeCaptions) LocalizeMenuCaptions(*this);
}

TKeyfolio::~TKeyfolio() {
  // A waiting command may point into the parts.
  pump_.DropDeferred();
  partFinishSteps_.clear();
  while (!parts_.empty()) parts_.pop_back();
  FormDestroy();
  // The parts that are plain objects (listeners, event filters) go while the
  // window is whole: their destructors and filters still ask it for its pump
  // and views. Widgets, layouts and actions stay for Qt's own order.
  std::vector<QPointer<QObject>> parts;
  for (QObject* child : children())
    if (!child->isWidgetType() && !qobject_cast<QLayout*>(child) && !qobject_cast<QAction*>(child)) parts.push_back(child);
  for (QPointer<QObject>& part : parts) delete part.data();
  if (MainForm == this) {
    MainForm = nullptr;
    MainWindowHandle = nullptr;
  }
}

void TKeyfolio::SetMessageHandler(uint32_t msg, std::function<intptr_t(uintptr_t, intptr_t)> handler) {
  messageHandlers_[msg] = std::move(handler);
}

intptr_t TKeyfolio::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (auto it = messageHandlers_.find(msg); it != messageHandlers_.end() && it->second) return it->second(wParam, lParam);
  switch (msg) {
    case WM_CLOSE: close(); return 0;
    case WM_INSTANCE_QUERY: return restarting_ ? 0 : INSTANCE_REPLY;
    case WM_FINISH_INIT: WMFinishInit(); return 0;
    case WM_ENGINE_EVENTS: pump_.Pump(); return 0;
    case WM_SHOW_TEMPO: WMShowTempo(lParam); return 0;
    case WM_POSITION_CHANGED: WMPositionChanged(lParam); return 0;
    case WM_PLAY_CURRENT_SONG: PlayButtonClick(); return 0;
    case MM_WOM_DONE: WMWaveOutDone(wParam, lParam); return 0;
    default: HandleTransportMessage(transport_, msg, wParam, lParam); return 0;
  }
}

bool TKeyfolio::event(QEvent* e) { return DeliverPostedMessage(this, e) || QMainWindow::event(e); }

void TKeyfolio::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();
}

// Stops playback, then writes the user's state (only after a finished
// start-up, so a failed or second start leaves the files alone).
void TKeyfolio::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (pumpTimer_) pumpTimer_->stop();
  pump_.SetEnabled(false);
  if (SongPlaying) StopCurrentSong();
  if (TimeVars && TimeVars->ClockRunning) StopClock();
  if (initFinished_) {
    // The shown pages, song and view come back at the next start.
    auto pageName = [](QTextBrowser* pane) { return pane->source().fileName().toStdString().substr(0, 255); };
    SetPageNameText(Options.LastChapterPage, pageName(chapterPane_));
    SetPageNameText(Options.LastContentsPage, pageName(contentsPane_));
    Options.LastSong = CurrentSong > 0 ? CurrentSong : 0;
    Options.LastViewMode = uint8_t(ViewModeOf(*this));
    SettingsPaths paths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix};
    // The three files fail together on a full or read-only disk: one
    // message names the folder and the first cause.
    HeldMessageBoxes held;
    WriteBinarySettings(paths);
    DeviceSettingsPorts ports(ProgramMidiDevices());
    WriteSettingsFile(paths, &ports, {Switches, TrackVars});
    // The favourites are the user's: written only after a finished start-up.
    if (!FavoritesFileName.empty()) WriteFavoritesFile(SettingsFolder + FavoritesFileName);
    held.Release();
    if (!held.held().empty())
      ShowErrorBox(LoadStringById(kStrSettingsNotSaved) + " " + SettingsFolder + " (" + held.held().front().text + ")");
  }
  CloseAllMidiPorts();
}

void TKeyfolio::FormDestroy() {
  // Written with the settings on close; a window gone without closing writes them here.
  if (initFinished_ && !closed_ && !FavoritesFileName.empty()) WriteFavoritesFile(SettingsFolder + FavoritesFileName);
  PassHandles({});
  engineWake_.reset();
  SetTransportHooks({});
  // The last buffer the audio thread returns still finds the poster.
  CloseWavePlayback();
  SetWaveOutPoster({});
  SetSongServices(nullptr);
  pump_.SetHost({});
  // A waiting command may point into the parts that go with the window.
  pump_.DropDeferred();
  songs_.Release();
  CloseViewerWindows();
}
