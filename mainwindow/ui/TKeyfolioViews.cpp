// The main window's panes, views and caption, and the menu commands and
// messages that are neither transport nor song choice. The hosts the page
// buttons and the panes' links run against are in WindowHosts.cpp.
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/TKeyfolioNotation.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>

#include <signal.h>

#include "audio/Pitch.h"
#include "audio/ui/TMediaForm.h"
#include "content/ContentDefinition.h"
#include "content/PageButtons.h"
#include "content/RecordText.h"
#include "content/SongLibrary.h"
#include "mainwindow/Caption.h"
#include "mainwindow/HelpPages.h"
#include "mainwindow/Histories.h"
#include "mainwindow/HtmlLinkDispatch.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PaneLayout.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ReadOnlyFlags.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/SystemMixer.h"
#include "mainwindow/TransportCommands.h"
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/HtmlFontChoice.h"
#include "content/ui/TTRIVIADIALOG.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "mainwindow/ui/TCDLetterForm.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioInstruments.h"
#include "instruments/ui/TGuitarWindow.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "mainwindow/ui/WindowHosts.h"
#include "platform/engine/Engine.h"
#include "shared/ContentPath.h"
#include "shared/Language.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "shared/ui/TLanguageDialog.h"
#include "shared/ui/TTextDialog.h"
#include "shared/ui/TXQForm.h"
#include "song/MidiDevices.h"
#include "song/MusicalTime.h"
#include "song/Transport.h"
#include "song/ui/TEventList.h"

uint8_t ViewMode = 1;
int StartViewRequest = -1;

namespace {
constexpr uint16_t kStrHideToolBar = 780;
constexpr uint16_t kStrShowToolBar = 781;
constexpr uint32_t kMsgMixerClosed = WM_USER + 25;

ContentBrowser* Pane(QTextBrowser* pane) { return qobject_cast<ContentBrowser*>(pane); }

// The widgets this file adds around the panes.
struct ViewWidgets {
  QSplitter* text = nullptr;     // the text-and-graphics view: contents column and chapter pane
  QWidget* contentsColumn = nullptr;
  QWidget* pictureRow = nullptr;  // song picture and memo above the contents pane
  QLabel* picture = nullptr;
  QPlainTextEdit* memo = nullptr;
  CaptionCache caption;
};

ViewWidgets& Views() {
  static ViewWidgets views;
  return views;
}

// ---- memo and picture ----

std::string FindPicture(const std::string& name) {
  std::string folder = FindDataFileFolderQuietly(name);
  if (folder.empty()) return {};
  auto found = FindContentFile(folder, name);
  return found ? found->string() : std::string();
}

// The song's own picture, else the content's default one.
std::string SongPicturePath(int song) {
  std::string own = song >= 1 ? FindPicture(SongFileBaseName(song) + ".BMP") : std::string();
  return own.empty() ? FindPicture(SongFilePrefix + "DEFAUL.BMP") : own;
}

// The song's memo and picture beside the chapter pane (when the content uses them).
void LoadSongMemoAndBitmap(int song) {
  ViewWidgets& v = Views();
  if (!v.pictureRow) return;
  if (UsingSongMemos) {
    // The memo's line breaks are CR LF pairs.
    QString text = QString::fromStdString(ContentText(FormatSongMemo(song)));
    v.memo->setPlainText(text.replace("\r\n", "\n"));
  }
  if (ContentLayout.UsingSongBitmaps) {
    QImage image;
    std::string path = SongPicturePath(song);
    if (!path.empty() && image.load(QString::fromStdString(path)))
      v.picture->setPixmap(QPixmap::fromImage(image).scaled(v.picture->size(), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation));
    else v.picture->clear();
  }
}

// The options' memo switch turns both off.
bool MemoRowWanted() { return Options.ShowSongMemos && (UsingSongMemos || ContentLayout.UsingSongBitmaps != 0); }

// ---- layout ----

void BuildTextView(TKeyfolio& window) {
  ViewWidgets& v = Views();
  QSplitter* panes = window.PaneSplitter();
  v.text = new QSplitter(Qt::Horizontal);
  v.text->setObjectName("TextView");
  v.text->setChildrenCollapsible(false);
  v.contentsColumn = new QWidget(v.text);
  auto* column = new QVBoxLayout(v.contentsColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  v.pictureRow = new QWidget(v.contentsColumn);
  v.pictureRow->setObjectName("SongMemoRow");
  auto* row = new QHBoxLayout(v.pictureRow);
  row->setContentsMargins(0, 0, 0, 0);
  v.picture = new QLabel(v.pictureRow);
  v.picture->setObjectName("BMPPaintBox");
  v.picture->setAlignment(Qt::AlignCenter);
  v.memo = new QPlainTextEdit(v.pictureRow);
  v.memo->setObjectName("MemoWindow");
  v.memo->setReadOnly(true);
  row->addWidget(v.picture);
  row->addWidget(v.memo, 1);
  column->addWidget(v.pictureRow);
  column->addWidget(window.ContentsPane(), 1);  // moves it out of the splitter
  v.text->addWidget(v.contentsColumn);
  v.text->addWidget(window.ChapterPane());
  panes->addWidget(v.text);
  panes->setStretchFactor(panes->indexOf(v.text), 4);
}

QScreen* WindowScreen(TKeyfolio& window) {
  QScreen* screen = window.screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

void ApplyPaneLayout(TKeyfolio& window) {
  ViewWidgets& v = Views();
  if (!v.text) return;
  int position = ChapterFramePosition >= 0 && ChapterFramePosition <= 3 ? ChapterFramePosition : 0;
  bool stacked = position >= 2;
  v.text->setOrientation(stacked ? Qt::Vertical : Qt::Horizontal);
  // Left or above: the chapter pane first.
  bool chapterFirst = position == 0 || position == 2;
  v.text->insertWidget(chapterFirst ? 0 : 1, window.ChapterPane());

  PaneLayoutInput in;
  in.chapterSize = ChapterFrameSize;
  in.contentWidth = v.text->width() > 0 ? v.text->width() : window.width();
  in.availableHeight = v.text->height() > 0 ? v.text->height() : window.height();
  in.pictureHeight = MemoRowWanted() ? ContentLayout.SongBmpAndMemoHeight : 0;
  in.pictureWidth = ContentLayout.SongBmpWidth;
  in.screenWidth = in.contentWidth;
  in.chapterPosition = position;
  in.usingSongMemos = UsingSongMemos;
  PaneLayout layout = LayoutHtmlPanes(in);
  v.pictureRow->setVisible(MemoRowWanted() && in.pictureHeight > 0);
  v.pictureRow->setFixedHeight(std::max(0, in.pictureHeight));
  v.picture->setVisible(ContentLayout.UsingSongBitmaps != 0);
  v.picture->setFixedWidth(std::max(0, layout.picture.width));
  v.memo->setVisible(UsingSongMemos);
  int total = (stacked ? in.availableHeight : in.contentWidth) - v.text->handleWidth();
  int chapter = stacked ? layout.chapter.height : layout.chapter.width;
  chapter = std::clamp(chapter, 0, std::max(0, total - 40));
  QList<int> sizes = chapterFirst ? QList<int>{chapter, total - chapter} : QList<int>{total - chapter, chapter};
  v.text->setSizes(sizes);
}

QWidget* PageArea(TKeyfolio& window) { return window.findChild<QWidget*>("PageArea"); }

QAction* MenuAction(TKeyfolio& window, MenuCommand command) {
  return window.MenuActions() ? window.MenuActions()->Action(command) : nullptr;
}

void SetViewButtons(TKeyfolio& window) {
  TNewToolBar* bar = window.NewToolBar();
  if (!bar) return;
  for (auto [role, down] : {std::pair{ToolbarRole::NView, ViewMode == 0}, std::pair{ToolbarRole::HView, ViewMode == 1}})
    if (QAction* a = bar->Action(role)) {
      QSignalBlocker quiet(a);
      a->setChecked(down);
    }
}

void ChooseView(TKeyfolio& window, int mode) {
  ViewMode = uint8_t(mode);
  SwitchView(window);
}

// F1 inside an open menu of the window opens the menu help page.
class MenuHelpFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 &&
        qobject_cast<QMenu*>(watched)) {
      if (auto* menu = qobject_cast<QMenu*>(watched)) menu->close();
      ShowHelpContext(kHelpContextMenu);
      return true;
    }
    return false;
  }
};

// Resizes relay the panes out; with IgnoreTaskBar the window stays on top
// while it is active.
class WindowEventsFilter : public QObject {
public:
  explicit WindowEventsFilter(TKeyfolio& window) : QObject(&window), window_(window) {}

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == Views().text && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
      ApplyPaneLayout(window_);
      return false;
    }
    if (watched != &window_) return false;
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
      LimitToScreen();
    } else if (e->type() == QEvent::ActivationChange && UserSettings.IgnoreTaskBar) {
      if (QWindow* handle = window_.windowHandle()) handle->setFlag(Qt::WindowStaysOnTopHint, window_.isActiveWindow());
    }
    return false;
  }

private:
  // Never larger than the screen (its whole area when the task bar is covered).
  void LimitToScreen() {
    QScreen* screen = WindowScreen(window_);
    if (!screen) return;
    QSize full = screen->geometry().size();
    int taskbar = TaskbarHeight(full.height(), screen->availableGeometry().height());
    QSize most(full.width(), UserSettings.IgnoreTaskBar ? full.height() : full.height() - taskbar);
    if (window_.maximumSize() != most) window_.setMaximumSize(most);
  }
  TKeyfolio& window_;
};

// F8 and the Video Mode button: the next of the four video layouts, for a video song only.
void NextVideoMode(TKeyfolio& window) {
  if (!LoadedSongIsVideo) return;
  UserSettings.CurrentVideoMode = uint8_t((UserSettings.CurrentVideoMode + 1) % 4);
  RelayoutAll(window);
  window.SongDisplaysChanged();
}

void ShowSystemMenu(TKeyfolio& window) {
  QMenu menu(&window);
  menu.addAction(QObject::tr("Restore"), &window, [&window] { window.showNormal(); });
  menu.addAction(QObject::tr("Minimize"), &window, [&window] { window.showMinimized(); });
  menu.addAction(QObject::tr("Maximize"), &window, [&window] { window.showMaximized(); });
  menu.addSeparator();
  menu.addAction(QObject::tr("Close"), &window, [&window] { window.close(); });
  menu.exec(window.mapToGlobal(QPoint(1, 1)));
}

void InstallCommands(TKeyfolio& window) {
  using C = MenuCommand;
  window.SetMenuHandler(C::ToggleNotationContent, [&window] { ChooseView(window, ViewMode == 0 ? 1 : 0); });
  window.SetMenuHandler(C::NotationWindow, [&window] { ChooseView(window, 0); });
  window.SetMenuHandler(C::ContentWindow, [&window] { ChooseView(window, 1); });
  window.SetMenuHandler(C::ToggleVideoMode, [&window] { NextVideoMode(window); });
  window.SetMenuHandler(C::HideToolBar, [&window] {
    ToggleToolBar(window);
    QWidget* bar = WindowToolBarWidget(window);
    UserSettings.ToolBarHidden = bar && bar->isVisible() ? 0 : 1;
  });
  window.SetMenuHandler(C::Language, [] {
    ShowLanguageDialog(SettingsPaths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix});
  });
  window.SetMenuHandler(C::SendGmOn, [] { SendGMSystemOn(); });
  window.SetMenuHandler(C::SendXgOn, [] { SendSysExToAllPorts(kXGSystemOn); });
  window.SetMenuHandler(C::SystemMenu, [&window] { ShowSystemMenu(window); });
  window.SetMenuHandler(C::ConnectToWeb, [&window] {
    if (!WebPageAddress.empty() && window.ButtonHost()) OpenWebAddress(WebPageAddress, *window.ButtonHost());
  });
  window.SetMenuHandler(C::CdRomDrive, [] {
    SettingsPaths paths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix};
    ShowCDLetterDialog(false, InitFinished ? std::function<void()>([paths] {
      DeviceSettingsPorts ports(ProgramMidiDevices());
      WriteSettingsFile(paths, &ports, {Switches, TrackVars});
    })
                                           : std::function<void()>());
  });
  // The system menu only matters where the caption may be off the screen.
  if (QAction* a = MenuAction(window, C::SystemMenu))
    if (QScreen* s = WindowScreen(window); s && s->geometry().height() > 480) a->setVisible(false);

  ToolbarCommandTable& bar = window.ToolbarTable();
  bar.Set(ToolbarRole::NView, [&window](bool down) {
    if (down) ChooseView(window, 0);
    else SetViewButtons(window);
  });
  bar.Set(ToolbarRole::HView, [&window](bool down) {
    if (down) ChooseView(window, 1);
    else SetViewButtons(window);
  });
  bar.Set(ToolbarRole::VideoMode, [&window](bool) { NextVideoMode(window); });
  bar.Set(ToolbarRole::Help, [](bool) { ShowHelpContext(kHelpContextMainWindow); });
  bar.Set(ToolbarRole::About, [](bool) { ShowAboutBox(); });
  bar.Set(ToolbarRole::Trivia, [&window](bool) { RunTriviaQuiz(&window); });
  // "Activate Main Menu": the File menu at the screen's top left corner.
  bar.Set(ToolbarRole::Menu, [&window](bool) {
    if (window.menuBar()->actions().isEmpty()) return;
    if (QMenu* file = window.menuBar()->actions().first()->menu()) file->popup(QPoint(1, 1));
  });
  bar.Set(ToolbarRole::HtmlFont, [&window](bool) {
    ChooseHtmlFont({Pane(window.ChapterPane()), Pane(window.ContentsPane())});
  });

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &window);
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, &window, [] { ShowHelpContext(kHelpContextMainWindow); });
  auto* menuHelp = new MenuHelpFilter(&window);
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) menu->installEventFilter(menuHelp);

  window.SetMessageHandler(WM_NOTIFY_VIEWS, [](uintptr_t wParam, intptr_t sender) -> intptr_t {
    if (EventListOpen && EventListWindow()) EventListWindow()->HandleMessage(WM_USER + uint32_t(wParam), 0, 0);
    NotifyNotationWindow(wParam, sender);
    return 0;
  });
  window.SetMessageHandler(kMsgMixerClosed, [](uintptr_t, intptr_t) -> intptr_t { return 0; });
  window.SetMessageHandler(WM_INSTANCE_QUERY, [&window](uintptr_t, intptr_t) -> intptr_t {
    return window.Restarting() ? 0 : INSTANCE_REPLY;
  });
}

// The hosts the window's content runs against: page buttons, hot spots
// and "=" links, and the panes' links. The window owns it.
class ViewHosts : public QObject {
public:
  explicit ViewHosts(TKeyfolio& window) : window_(window), links(window) {
    buttons.Attach(&window);
    window.SetButtonHost(&buttons);
  }
  ~ViewHosts() override {
    SetPageLinkHandler({});
    SetWebAddressHandler({});
    window_.SetButtonHost(nullptr);
  }
  TKeyfolio& window_;
  WindowButtonHostImpl buttons;
  WindowLinkHost links;
};

void InstallPanes(TKeyfolio& window, WindowLinkHost* links) {
  for (auto [pane, side] : {std::pair{window.ChapterPane(), LinkPane::Chapter},
                            std::pair{window.ContentsPane(), LinkPane::Contents}}) {
    ContentBrowser* browser = Pane(pane);
    if (!browser) continue;
    browser->SetDefaultFont(UserSettings.HTMLFontName, UserSettings.HTMLFontSize);
    QObject::connect(browser, &ContentBrowser::linkClickedRaw, &window, [&window, side, links](const QString& href) {
      HandleHtmlLink(href.toStdString(), side, *links);
      // The click gave the pane the keys: Space and the page keys are the window's.
      if (QWidget* c = window.centralWidget(); c && c->isVisible()) c->setFocus();
    });
  }
  // Links in the page window go where the contents pane's go; its Print is a later addition.
  SetPageLinkHandler([links](const std::string& href) { HandleHtmlLink(href, LinkPane::Contents, *links); });
  SetWebAddressHandler([&window](const std::string& address) {
    if (window.ButtonHost()) OpenWebAddress(address, *window.ButtonHost());
  });
}

void Create(TKeyfolio& window) {
  ClearReadOnlyFlags({DataFolder, SettingsFolder});
  // The volume chosen in the drive dialog last time, while it is mounted.
  std::error_code error;
  if (CdRomMountPath.empty() && !UserSettings.CDROMPath.empty() &&
      std::filesystem::is_directory(UserSettings.CDROMPath, error)) {
    CdRomMountPath = UserSettings.CDROMPath;
    ContentFolders.CdRomMount = CdRomMountPath;
  }
  auto hosts = std::make_unique<ViewHosts>(window);
  WindowLinkHost* links = &hosts->links;
  window.AdoptPart(std::move(hosts));
  BuildTextView(window);
  InstallPanes(window, links);
  InstallCommands(window);
  QObject::connect(&window, &QObject::destroyed, [] { Views() = {}; });
  auto* events = new WindowEventsFilter(window);
  window.installEventFilter(events);
  Views().text->installEventFilter(events);
}

void FinishInit(TKeyfolio& window) {
  // The text view, or the stored one when the last session stored its pages.
  ViewMode = !PageNameText(Options.LastChapterPage).empty() && Options.LastViewMode == 0 ? 0 : 1;
  if (StartViewRequest == 0 || StartViewRequest == 1) ViewMode = uint8_t(StartViewRequest);
  if (QWidget* bar = WindowToolBarWidget(window); UserSettings.ToolBarHidden && bar && bar->isVisible())
    ToggleToolBar(window);
  // The memo, the picture and the caption follow each newly loaded song.
  TKeyfolio* w = &window;
  window.AddSongShownListener([w] {
    Views().caption = {};
    LoadSongMemoAndBitmap(CurrentSong);
    UpdateWindowCaption(*w);
  });
  // The memos once the prefix, the language and the disc are settled.
  if (UsingSongMemos) LoadSongMemos();
  LoadSongMemoAndBitmap(CurrentSong);
  RelayoutAll(window);
  UpdateWindowCaption(window);
}

}  // namespace

bool StartSystemMixer() {
  // One copy: the mixer we started last is left alone while it runs.
  static pid_t started = 0;
  if (started > 0 && ::kill(started, 0) == 0) return true;
  std::vector<std::string> words = SplitMixerCommand(SystemMixerCommand);
  std::string name = words.empty() ? SystemMixerCommand : words.front();
  qint64 pid = 0;
  if (!words.empty()) {
    QStringList args;
    for (auto it = words.begin() + 1; it != words.end(); ++it) args << QString::fromStdString(*it);
    if (!QProcess::startDetached(QString::fromStdString(words.front()), args, QString(), &pid)) pid = 0;
  }
  if (pid <= 0) {
    ShowErrorBox(LoadStringById(kStrProgramNotStarted) + " " + name);
    return false;
  }
  started = pid_t(pid);
  RememberViewerProcess(pid_t(pid), std::filesystem::path(name).filename().string());
  return true;
}

void ShowPaneFile(QTextBrowser* pane, const std::string& path) {
  if (!pane) return;
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(StripAnchor(path)));
  std::string anchor = AnchorOf(path);
  if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
  pane->setSource(url);
}

void SwitchView(TKeyfolio& window) {
  ViewWidgets& v = Views();
  QWidget* pages = PageArea(window);
  bool text = ViewMode == 1;
  if (v.text) v.text->setVisible(text);
  if (pages) pages->setVisible(!text || !v.text);
  if (QAction* a = MenuAction(window, MenuCommand::PageDown)) a->setEnabled(!text);
  if (QAction* a = MenuAction(window, MenuCommand::PageUp)) a->setEnabled(!text);
  SetViewButtons(window);
  if (text) ApplyPaneLayout(window);
}

void RelayoutAll(TKeyfolio& window) {
  ApplyPaneLayout(window);
  SwitchView(window);
  window.update();
}

void ToggleToolBar(TKeyfolio& window) {
  QWidget* bar = WindowToolBarWidget(window);
  if (!bar) return;
  bar->setVisible(!bar->isVisible());
  if (QAction* a = MenuAction(window, MenuCommand::HideToolBar))
    a->setText(QString::fromStdString(LoadStringById(bar->isVisible() ? kStrHideToolBar : kStrShowToolBar)));
  RelayoutAll(window);
}

void UpdateWindowCaption(TKeyfolio& window) {
  CaptionInput in;
  in.programTitle = ProgramTitle.empty() ? std::string("Keyfolio") : ContentText(ProgramTitle);
  in.currentSong = CurrentSong;
  if (CurrentSong > 0 && size_t(CurrentSong) < SongTitleTable.size()) in.songTitle = SongTitleTable[size_t(CurrentSong)].Title;
  if (CurrentSong > 0 && TimeVars) {
    uint16_t bar = 0;
    uint8_t beat = 0;
    int32_t inBeat = 0;
    TickToBarBeatTick(GetHeardPositionTick(), bar, beat, inBeat);
    in.bar = bar;
    if (size_t(CurrentSong) < BarNumberOffsetTable.size()) in.barNumberOffset = BarNumberOffsetTable[size_t(CurrentSong)];
    uint8_t h = 0, m = 0, s = 0, f = 0;
    TickToSmpte(std::max<int32_t>(TimeVars->SongEnd, TimeVars->AudioEndTick), h, m, s, f);
    in.lengthText = SongLengthText(h, m, s);
  }
  in.showCurrentBar = ShowCurrentBarInTitleBar;
  in.developerMode = DeveloperMode != 0;
  if (auto text = ::UpdateCaption(in, Views().caption, window.windowTitle().toStdString()))
    window.setWindowTitle(QString::fromStdString(*text));
}

void InstallViews() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) { Create(window); });
  TKeyfolio::AddFinishInitHook([](TKeyfolio& window) { FinishInit(window); });
}
