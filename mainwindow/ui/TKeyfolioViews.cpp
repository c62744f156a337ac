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
#include "content/BarArray.h"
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


namespace {
constexpr uint16_t kStrHideToolBar = 780;
constexpr uint16_t kStrShowToolBar = 781;
constexpr uint32_t kMsgMixerClosed = WM_USER + 25;

ContentBrowser* Pane(QTextBrowser* pane) { return qobject_cast<ContentBrowser*>(pane); }

}  // namespace

// The widgets the views add around the panes, and the caption last shown.
// A part the window owns; TKeyfolio::Views() reaches it.
class WindowViews : public QObject {
public:
  explicit WindowViews(TKeyfolio& window) : window_(window) { window.SetViews(this); }
  ~WindowViews() override { window_.SetViews(nullptr); }

  TKeyfolio& window_;
  QSplitter* text = nullptr;     // the text-and-graphics view: contents column and chapter pane
  QWidget* contentsColumn = nullptr;
  QWidget* pictureRow = nullptr;  // song picture and memo above the contents pane
  QLabel* picture = nullptr;
  QPlainTextEdit* memo = nullptr;
  CaptionCache caption;
  // 0: the notation page view, 1: the text-and-graphics view.
  uint8_t mode = 1;
};

namespace {
using ViewWidgets = WindowViews;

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
void LoadSongMemoAndBitmap(ViewWidgets& v, int song) {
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

void BuildTextView(TKeyfolio& window, ViewWidgets& v) {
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
  if (!window.Views()) return;
  ViewWidgets& v = *window.Views();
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

QAction* MenuAction(TKeyfolio& window, MenuCommand command) {
  return window.MenuActions() ? window.MenuActions()->Action(command) : nullptr;
}

// Resizes relay the panes out; with IgnoreTaskBar the window stays on top
// while it is active.
class WindowEventsFilter : public QObject {
public:
  explicit WindowEventsFilter(TKeyfolio& window) : QObject(&window), window_(window) {}

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // A move to another screen changes the size the window may take too.
    const bool sized =
        e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::ScreenChangeInternal;
    if (watched != &window_) {
      // Only a size event asks the window anything: the children it loses
      // while its QWidget part is destroyed come here too, when it is no
      // longer the whole window.
      if (sized && window_.Views() && watched == window_.Views()->text) ApplyPaneLayout(window_);
      return false;
    }
    if (sized) {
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

void Create(TKeyfolio& window) {
  ClearReadOnlyFlags({DataFolder, SettingsFolder});
  // The volume chosen in the drive dialog last time, while it is mounted.
  std::error_code error;
  if (CdRomMountPath.empty() && !UserSettings.CDROMPath.empty() &&
      std::filesystem::is_directory(UserSettings.CDROMPath, error)) {
    CdRomMountPath = UserSettings.CDROMPath;
    ContentFolders.CdRomMount = CdRomMountPath;
  }
  InstallPanes(window);
  auto views = std::make_unique<WindowViews>(window);
  ViewWidgets& v = *views;
  window.AdoptPart(std::move(views));
  BuildTextView(window, v);
  InstallWindowCommands(window);
  auto* events = new WindowEventsFilter(window);
  window.installEventFilter(events);
  v.text->installEventFilter(events);
}

void FinishInit(TKeyfolio& window) {
  // The text view, or the stored one when the last session stored its pages.
  uint8_t mode = !PageNameText(Options.LastChapterPage).empty() && Options.LastViewMode == 0 ? 0 : 1;
  const int start = window.Automation().startView;
  if (start == 0 || start == 1) mode = uint8_t(start);
  if (ViewWidgets* v = window.Views()) v->mode = mode;
  if (QWidget* bar = WindowToolBarWidget(window); UserSettings.ToolBarHidden && bar && bar->isVisible())
    ToggleToolBar(window);
  // The memo, the picture and the caption follow each newly loaded song.
  TKeyfolio* w = &window;
  window.AddSongShownListener([w] {
    if (ViewWidgets* v = w->Views()) {
      v->caption = {};
      LoadSongMemoAndBitmap(*v, CurrentSong);
    }
    UpdateWindowCaption(*w);
  });
  // The memos once the prefix, the language and the disc are settled.
  if (UsingSongMemos) LoadSongMemos();
  if (ViewWidgets* v = window.Views()) LoadSongMemoAndBitmap(*v, CurrentSong);
  RelayoutAll(window);
  UpdateWindowCaption(window);
}

}  // namespace

void ShowViewButtons(TKeyfolio& window) {
  TNewToolBar* bar = window.NewToolBar();
  if (!bar) return;
  const int mode = ViewModeOf(window);
  for (auto [role, down] : {std::pair{ToolbarRole::NView, mode == 0}, std::pair{ToolbarRole::HView, mode == 1}})
    if (QAction* a = bar->Action(role)) {
      QSignalBlocker quiet(a);
      a->setChecked(down);
    }
}

int ViewModeOf(const TKeyfolio& window) { return window.Views() ? window.Views()->mode : 1; }

QWidget* TextViewOf(const TKeyfolio& window) { return window.Views() ? window.Views()->text : nullptr; }

void ChooseView(TKeyfolio& window, int mode) {
  if (WindowViews* v = window.Views()) v->mode = uint8_t(mode);
  SwitchView(window);
}

// F8 and the Video Mode button: the next of the four video layouts, for a video song only.
void NextVideoMode(TKeyfolio& window) {
  if (!LoadedSongIsVideo) return;
  UserSettings.CurrentVideoMode = uint8_t((UserSettings.CurrentVideoMode + 1) % 4);
  RelayoutAll(window);
  window.SongDisplaysChanged();
}

void SwitchView(TKeyfolio& window) {
  QSplitter* textView = window.Views() ? window.Views()->text : nullptr;
  QWidget* pages = window.PageArea();
  bool text = ViewModeOf(window) == 1;
  if (textView) textView->setVisible(text);
  if (pages) pages->setVisible(!text || !textView);
  if (QAction* a = MenuAction(window, MenuCommand::PageDown)) a->setEnabled(!text);
  if (QAction* a = MenuAction(window, MenuCommand::PageUp)) a->setEnabled(!text);
  ShowViewButtons(window);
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
    // A wave's ring-out after the last bar of the bar array belongs to that
    // bar, as on the page: there is no bar after it to name.
    if (BarCount > 0 && bar > BarCount) bar = uint16_t(BarCount);
    in.bar = bar;
    if (size_t(CurrentSong) < BarNumberOffsetTable.size()) in.barNumberOffset = BarNumberOffsetTable[size_t(CurrentSong)];
    uint8_t h = 0, m = 0, s = 0, f = 0;
    TickToSmpte(std::max<int32_t>(TimeVars->SongEnd, TimeVars->AudioEndTick), h, m, s, f);
    in.lengthText = SongLengthText(h, m, s);
  }
  in.showCurrentBar = ShowCurrentBarInTitleBar;
  in.developerMode = DeveloperMode != 0;
  CaptionCache unkept;
  CaptionCache& cache = window.Views() ? window.Views()->caption : unkept;
  if (auto text = ::UpdateCaption(in, cache, window.windowTitle().toStdString()))
    window.setWindowTitle(QString::fromStdString(*text));
}

void InstallViews() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) { Create(window); });
  TKeyfolio::AddFinishInitHook([](TKeyfolio& window) { FinishInit(window); });
}
