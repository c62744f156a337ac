// The main window. It owns start-up and shutdown of the program environment,
// receives the program's private messages, runs the 10 ms event pump and
// offers the song road (load, play, stop) to its controls.
//
// The handlers are spread over one source file per group: TKeyfolio.cpp
// (messages, close), TKeyfolioStartup.cpp (creation, show, finishing
// start-up, single instance), TKeyfolioPump.cpp (the timer, the transport's
// hooks, tempo and position updates), TKeyfolioSongs.cpp (the window's side
// of the song road and the Play, Stop and song box handlers). The song's
// files and media are its SongMedia (SongMedia.h), the song road's services.
//
// Windows of later parts (notation, keyboards, fretboard, event list) attach
// to the window's Pump() as PumpListeners; the start-up hooks below let them build
// themselves at their place in the start-up order.
#pragma once
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/EventPump.h"
#include "mainwindow/Histories.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MenuCommands.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/TNewToolBar.h"
#include "mainwindow/ui/SongMedia.h"
#include "audio/WaveOutput.h"
#include "platform/ui/Messages.h"

class QComboBox;
class QHBoxLayout;
class QVBoxLayout;
class QSplitter;
class MainMenuActions;
class PageButtonHost;
class QPushButton;
class QLabel;
class QTextBrowser;
class QTimer;
class SingleInstance;
class MediaPlayer;
class TTimelinePanel;
class TopAreaLayout;
class TTransportControls;
class TPageView;
class QScrollBar;

class EngineWake;
class WindowSelection;
class WindowViews;

inline constexpr uint32_t INSTANCE_REPLY = 259;

// What the test automation asks of a run (command-line options).
struct AutomationOptions {
  bool playAllOnce = false;  // play every song of the list once, then close
  int playSong = 0;          // play this song after start-up (0: none)
  int quitAfterMs = 0;       // close this long after start-up (0: never)
  bool quitAtSongEnd = false;  // close when a song has played to its end
  // Every message box goes to this file, one line each, answered with its
  // first button instead of being shown (empty: real boxes).
  std::string messageLog;
  // Saves a picture of the window here once start-up has finished.
  std::string screenshot;
  // Prints what File > Print prints for the loaded song into this PDF file
  // once start-up has finished, with the dialogs' defaults, then closes.
  std::string printPdf;
  // The view to start in: 0 pages, 1 text and graphics, 2 notation; -1 the
  // last session's.
  int startView = -1;
  // ---- sync checks (TKeyfolioSync.cpp) ----
  double playbackRatio = 0;             // > 0: every play starts at this pitch-and-speed ratio
  int loopStartMs = -1, loopEndMs = -1;  // both >= 0: every play loops this range
};

// Applies the sync options of `automation` before each play start.
void InstallSyncAutomation(const AutomationOptions& automation);

class TKeyfolio : public QMainWindow, public MessageTarget, public SongWindowControls {
  Q_OBJECT
public:
  explicit TKeyfolio(const EnvironmentOptions& options, const AutomationOptions& automation = {},
                     QWidget* parent = nullptr);
  ~TKeyfolio() override;

  intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  QObject* MessageObject() override { return this; }

  // False when start-up failed and the window is closing.
  bool CreateCompleted() const { return createCompleted_; }
  // Set first thing of the finishing step (WM_FINISH_INIT): from then on the
  // user's state is written at close.
  bool InitFinished() const { return initFinished_; }
  // What the test automation asked of this run.
  const AutomationOptions& Automation() const { return automation_; }
  // True when another copy of the program runs on this content and was brought forward.
  bool OtherInstanceFound() const { return otherInstance_; }
  // The exit status the program block should return.
  int ExitStatus() const { return exitStatus_; }
  void SetExitStatus(int status) { exitStatus_ = status; }

  // Start-up hooks for windows of later parts, run in the start-up order.
  static void AddCreateHook(std::function<void(TKeyfolio&)> hook);
  static void AddFinishInitHook(std::function<void(TKeyfolio&)> hook);
  // A part a create hook made: the window owns it and destroys it, the last
  // adopted first, before anything of its own goes (so a part may use the
  // window in its destructor). `finishInit` runs once start-up has finished,
  // after the finish hooks, in the order the parts were adopted.
  void AdoptPart(std::unique_ptr<QObject> part, std::function<void()> finishInit = {});
  // The notation window's part, which joins once start-up has finished; it
  // sets and clears itself.
  QObject* NotationPart() const { return notation_; }
  void SetNotationPart(QObject* part) { notation_ = part; }

  // The window's event pump (listeners attach here; commands defer here) and
  // its transport (play, stop, loop, steps); both live as long as the window.
  EventPump& Pump() { return pump_; }
  MainTransportState& Transport() { return transport_; }

  // The song road for the controls.
  void PlayButtonClick();
  void StopButtonClick();
  void SongComboChange(int index);
  void AllSongsButtonClick();
  void RestartProgram();

  // ---- Plug-in points for the window's parts (each wires itself from its own file) ----
  // Menu and shortcut commands: a part registers the handler of the commands
  // it owns; RunMenuCommand is false when none is registered.
  void SetMenuHandler(MenuCommand command, std::function<void()> handler);
  bool RunMenuCommand(MenuCommand command);
  // The new tool bar's handlers by role (the tool bar runs them).
  ToolbarCommandTable& ToolbarTable() { return toolbarTable_; }
  // The new tool bar once made (its actions' pressed states); null before.
  TNewToolBar* NewToolBar() const { return newToolBar_; }
  void SetNewToolBar(TNewToolBar* bar) { newToolBar_ = bar; }
  // The menu actions (checked states, developer mode); null before the menus exist.
  MainMenuActions* MenuActions() const { return menuActions_; }
  void SetMenuActions(MainMenuActions* actions) { menuActions_ = actions; }
  // What page buttons, hot spots and "=" links run against; null until installed.
  PageButtonHost* ButtonHost() const { return buttonHost_; }
  void SetButtonHost(PageButtonHost* host) { buttonHost_ = host; }
  // The window's column (tool bar area at the top, the panes' splitter below),
  // the row of boxes and buttons, the splitter and the two HTML panes.
  QVBoxLayout* Column() const { return column_; }
  QHBoxLayout* ControlRow() const { return controlRow_; }
  QWidget* ControlRowWidget() const { return toolBar_; }
  QSplitter* PaneSplitter() const { return panes_; }
  QTextBrowser* ChapterPane() const { return chapterPane_; }
  QTextBrowser* ContentsPane() const { return contentsPane_; }
  QComboBox* ListsCombo() const { return listsCombo_; }
  QComboBox* SongCombo() const { return songCombo_; }
  QComboBox* PlayTypeCombo() const { return playTypeCombo_; }
  // The song's files, media, page archive and overview (the song road's services).
  SongMedia& Songs() { return songs_; }

  // ---- Layout, pages and histories (TKeyfolioToolbar.cpp, TKeyfolioTimeline.cpp) ----
  // The Play action's pressed state; setting it runs no command.
  bool PlayPressed() const;
  void SetPlayPressed(bool pressed);
  // The timeline panel of the top area.
  TTimelinePanel* Timeline() const { return timeline_; }
  // The timeline's place in the tool bar: the keyboard strip stands there
  // (centred, the place keeps the timeline's size) when the timeline hides.
  QWidget* TimelinePlace() const { return timelinePlace_; }
  void PutInTimelinePlace(QWidget* widget);
  // A row of its own at the bottom of the tool bar (the big keyboards);
  // `stretch`: as wide as the row.
  void AddToolBarBottomRow(QWidget* widget, bool stretch);
  // The position text beside the timeline ("m:ss / m:ss").
  QLabel* PositionText() const { return positionLabel_; }
  // The pages the contents pane showed (previous/next page actions).
  THistoryClass& PageHistory() { return pageHistory_; }
  // Run after each load that changed the song's files, once the song's
  // length, bars and page archive are known (its displays start afresh).
  void AddSongShownListener(std::function<void()> listener) { songShownListeners_.push_back(std::move(listener)); }
  // A tool changed the bar array (bars added, removed, moved): the parts
  // that show bars follow.
  void AddBarsChangedListener(std::function<void()> listener) { barsChangedListeners_.push_back(std::move(listener)); }
  void NotifyBarsChanged() {
    for (auto& listener : barsChangedListeners_) listener();
  }
  // The song's media player (Songs().Media()).
  MediaPlayer* Media() const { return songs_.Media(); }

  // ---- Song selection, panes and views ----
  // The song choice and the views, given by the parts that make them; null
  // without them.
  WindowSelection* Selection() const { return selection_; }
  void SetSelection(WindowSelection* selection) { selection_ = selection; }
  WindowViews* Views() const { return views_; }
  void SetViews(WindowViews* views) { views_ = views; }
  // A window message a part handles (before the built-in handling).
  void SetMessageHandler(uint32_t msg, std::function<intptr_t(uintptr_t, intptr_t)> handler);
  // True while the program restarts itself (the instance query answers 0).
  bool Restarting() const { return restarting_; }

  // ---- Transport controls ----
  // Shows the tempo (bpm) on every tempo update in place of the tempo label
  // (which the window then hides).
  void SetTempoDisplay(std::function<void(int bpm)> show);
  // What a choice in the play-type box runs in place of the window's own
  // (the preferred type, and a reload when nothing plays).
  void SetPlayTypeHandler(std::function<void(int index)> handler) { playTypeHandler_ = std::move(handler); }
  // The page view and its scroll bar, given by the part that makes them;
  // null without one.
  void SetPageView(TPageView* view, QScrollBar* scrollBar);
  TPageView* PageView() const;
  QScrollBar* PageScrollBar() const;
  // The page area (page view, scroll bar, a video's picture), given by the
  // same part; null without one.
  void SetPageArea(QWidget* area) { pageArea_ = area; }
  QWidget* PageArea() const { return pageArea_.data(); }
  // The boxes of the control row (tempo, transposition, cents, loop type,
  // section, track), given by the part that makes them; null without one.
  void SetTransportControls(TTransportControls* controls);
  TTransportControls* TransportControls() const;

  // ---- SongWindowControls: the window's side of the song road ----
  void SongEndedInPlayAll() override;
  void SelectLoadedSongInBox() override;
  void SongNotLoaded(int song) override;
  void ShowPlayType() override;
  void SongDisplaysChanged() override;
  void RaisePlayButton() override;
  void PressPlayButton() override;
  void LoadSongHtmlPages(int song) override;
  void ResetSongControls(bool keepTemporary) override;

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  // Start-up (TKeyfolioStartup.cpp).
  void FormCreate(const EnvironmentOptions& options);
  void FormShow();
  void FormActivate();
  void WMFinishInit();
  void BuildControls();
  // The top area: tool bar, song boxes, the control row, the timeline (TKeyfolioToolbar.cpp).
  void BuildTopArea(QWidget* central, QVBoxLayout* column);
  void FillListsCombo();
  void FillSongCombo();
  int SelectedList() const;
  void LoadStartPages();
  bool FindOtherInstance();
  // The drive dialog for multi-disc content without a disc; true on OK.
  bool AskContentDrive(bool warn);
  void StartAutomation();
  void FailStart();
  // A line "event<TAB>text" in the message log (test automation).
  void LogEvent(const std::string& text);
  void RunFinishInitHooks();
  // Pump (TKeyfolioPump.cpp).
  void InstallPumpAndHooks();
  // The pump's turn (its timer, or the engine's wake-up); then the timer's
  // pace for what is going on.
  void PumpTick();
  void WMShowTempo(intptr_t lParam);
  void WMPositionChanged(intptr_t lParam);
  void UpdateCaption();
  // A song stopped by itself (its end, or its audio's): the Play button
  // rises; the automation may end the run.
  void SongStoppedByItself();
  // Shutdown (TKeyfolio.cpp).
  void FormClose();
  void FormDestroy();

  std::vector<uint16_t> CurrentListSongs() const;

  AutomationOptions automation_;
  // Before the parts, which attach to them, and gone after them.
  EventPump pump_;
  MainTransportState transport_{pump_};
  bool createCompleted_ = false;
  bool initFinished_ = false;
  bool otherInstance_ = false;
  bool restarting_ = false;
  bool closed_ = false;
  int exitStatus_ = 0;
  bool finishPosted_ = false;
  bool settingsRead_ = false;
  int automationSongsPlayed_ = 0;

  std::unique_ptr<SingleInstance> instance_;
  SongMedia songs_{*this, pump_, transport_};
  QTimer* pumpTimer_ = nullptr;

  std::map<MenuCommand, std::function<void()>> menuHandlers_;
  std::map<uint32_t, std::function<intptr_t(uintptr_t, intptr_t)>> messageHandlers_;
  ToolbarCommandTable toolbarTable_;
  TNewToolBar* newToolBar_ = nullptr;
  MainMenuActions* menuActions_ = nullptr;
  PageButtonHost* buttonHost_ = nullptr;
  WindowSelection* selection_ = nullptr;
  WindowViews* views_ = nullptr;
  QObject* notation_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QHBoxLayout* controlRow_ = nullptr;
  QSplitter* panes_ = nullptr;
  QWidget* toolBar_ = nullptr;
  QComboBox* listsCombo_ = nullptr;
  QComboBox* songCombo_ = nullptr;
  QComboBox* playTypeCombo_ = nullptr;
  QLabel* tempoLabel_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  QTextBrowser* chapterPane_ = nullptr;
  QTextBrowser* contentsPane_ = nullptr;
  bool fillingBoxes_ = false;
  // Layout, pages and histories.
  TTimelinePanel* timeline_ = nullptr;
  QWidget* timelinePlace_ = nullptr;
  TopAreaLayout* topFlow_ = nullptr;
  bool playPressed_ = false;  // before the tool bar exists
  THistoryClass pageHistory_;

  std::unique_ptr<EngineWake> engineWake_;  // the engine thread's wake-up of the pump

  // The parts, in the order they were adopted, and their finishing steps.
  std::vector<std::unique_ptr<QObject>> parts_;
  std::vector<std::function<void()>> partFinishSteps_;

  std::vector<std::function<void()>> songShownListeners_;
  std::vector<std::function<void()>> barsChangedListeners_;

  // Transport controls.
  std::function<void(int)> tempoDisplay_;
  std::function<void(int)> playTypeHandler_;
  QPointer<TPageView> pageView_;
  QPointer<QScrollBar> pageScrollBar_;
  QPointer<QWidget> pageArea_;
  QPointer<TTransportControls> transportControls_;
};

// The main window object and its handle, the target of all notifications.
extern TKeyfolio* MainForm;
extern MessageTarget* MainWindowHandle;
