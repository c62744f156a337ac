// The developer tools of the main window (InstallDeveloperTools).
#include "mainwindow/ui/TKeyfolioDeveloper.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "content/ui/ContentSaveDialogs.h"
#include "content/ui/TBarEditWindow.h"
#include "content/ui/TZBButtonDlg.h"
#include "audio/SongWave.h"
#include "audio/WaveFile.h"
#include "mainwindow/BarTools.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TPageView.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Messages.h"
#include "shared/BufferedFile.h"
#include "shared/FileNames.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/TINTEGEREDIT.h"
#include "song/ui/TEventList.h"

namespace {

constexpr uint16_t kStrSaveEditsOfSongBefore = 9768;

class DeveloperTools : public QObject, public PumpListener {
public:
  explicit DeveloperTools(TKeyfolio& window) : QObject(&window), window_(window), songs_(window.Songs()) {
    window_.Pump().AddListener(this);
    BuildMenu();
    window.SetMenuHandler(MenuCommand::RecordClickTrack, [this] {
      if (DeveloperMode) RecordClicks();
    });
    window.SetMenuHandler(MenuCommand::LaunchButtonDialog, [this] {
      if (DeveloperMode) EditButtonAt(-1, 0, 0);
    });
    // A right click on the page makes a button there; Ctrl+click on a hot
    // spot edits that one. A bar edge moved with the mouse shows in the bar
    // editor, whose changes a song change offers to save.
    if (TPageView* view = window.PageView())
      view->SetDeveloperHooks(
          [this](int index, int x, int y) {
            if (DeveloperMode) EditButtonAt(index, x, y);
          },
          [](int) { RefreshBarEditWindow(); });
  }
  ~DeveloperTools() override {
    window_.Pump().RemoveListener(this);
    if (TPageView* view = window_.PageView()) view->SetDeveloperHooks({}, {});
  }

  // The bar editor keeps the current bar's row selected during playback.
  void FollowPosition(bool) override {
    if (SongPlaying && OpenBarEditWindow()) SelectCurrentBarRow(BarAtPosition(AudioSamplePosition));
  }

private:
  QAction* Add(QMenu* menu, const char* name, const char* caption, std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [run = std::move(run)] {
      if (DeveloperMode) run();
    });
    return action;
  }

  void BuildMenu() {
    MainMenuActions* menus = window_.MenuActions();
    if (!menus || !menus->FileMenu()) return;
    menu_ = new QMenu(QStringLiteral("Developer"), menus->FileMenu());
    menu_->setObjectName("MenuDeveloper");
    // In the File menu right after Options, as authors know it.
    QAction* guitar = menus->Action(MenuCommand::GuitarOptions);
    if (guitar && menus->FileMenu()->actions().contains(guitar)) menus->FileMenu()->insertMenu(guitar, menu_);
    else menus->FileMenu()->addMenu(menu_);
    Add(menu_, "MenuEditBarArray", "Edit Bar Array...", [this] {
      if (!OpenBarEditWindow()) editorSong_ = CurrentSong;
      ShowBarEditWindow(EditorHooks(), &window_);
    });
    Add(menu_, "MenuNewBarArray", "New Bar Array...", [this] { NewBarArray(); });
    Add(menu_, "MenuSaveBarArrayAs", "Save Bar Array As...", [this] {
      if (SaveBarArrayAs(ContentFolders.Data, songs_.SongFile(CurrentSong, ".MID")))
        if (TBarEditWindow* editor = OpenBarEditWindow()) editor->NoteSaved();
    });
    Add(menu_, "MenuSaveZBCFileAs", "Save ZBC File As...",
        [this] { SaveButtonFileAs(ContentFolders.Data, songs_.SongFile(CurrentSong, ".MID")); });
    if (QAction* a = menus->Action(MenuCommand::LaunchButtonDialog)) menu_->addAction(a);
    menu_->addSeparator();
    if (QAction* a = menus->Action(MenuCommand::RecordClickTrack)) menu_->addAction(a);
    Add(menu_, "MenuEditClickTrack", "Edit Click Track...", [this] { EditClickTrack(); });
    Add(menu_, "MenuTestClickTrack", "Test ClickTrack...", [this] {
      if (TestClickTrack(SongPlaying != 0)) BarsChanged();
    });
    Add(menu_, "MenuConvertClickToBarArray", "Convert Click Track to Bar Array...", [this] {
      if (ConvertClickTrackToBarArray(SongPlaying != 0)) BarsChanged();
    });
    Add(menu_, "MenuConvertToSampleFrameLocs", "Convert MIDI Bar Locations to Sample Frame Locs", [this] {
      BarArrayFromMidiBars(SongPlaying != 0);
      BarsChanged();
    });
    Add(menu_, "MenuShiftBarArray", "Shift Times of Bar Array...", [this] { ShiftBars(); });
    mute_ = Add(menu_, "MenuMuteMIDIMusicTracks", "Mute Midi Music Tracks", [this] {
      ToggleMuteMIDIMusicTracks();
      mute_->setChecked(MuteMIDIMusicTracks != 0);
    });
    mute_->setCheckable(true);
    // Shown, like its rows, only in developer mode.
    menu_->menuAction()->setVisible(DeveloperMode);
    menu_->menuAction()->setEnabled(DeveloperMode);
    window_.AddSongShownListener([this] {
      menu_->menuAction()->setVisible(DeveloperMode);
      EditorFollowsSong();
    });
  }

  // The bar editor works on the loaded song's bar array, which a song load
  // replaces: its changes to the song before are offered for saving into that
  // song's file, then it shows the new song's bars.
  void EditorFollowsSong() {
    TBarEditWindow* editor = OpenBarEditWindow();
    if (!editor || CurrentSong == editorSong_) return;
    const int before = editorSong_;
    editorSong_ = CurrentSong;
    // An array emptied to no bars is not written (as Save Bar Array As writes none).
    if (editor->Edited() && before > 0 && !editor->EditedBytes().empty()) {
      const std::string path =
          StoredSaveName(WithTrailingBackslash(ContentFolders.Data) + SongFileName(before, ".BRY"));
      if (AskYesNoText(LoadStringById(kStrSaveEditsOfSongBefore) + " " + path + "?", 0)) {
        const std::vector<uint8_t>& bytes = editor->EditedBytes();
        IoError = 0;
        if (WriteFileAtomically(path, bytes.data(), bytes.size())) NoteSongFileSaved(path);
        else ShowSaveFailed(path);
      }
    }
    editor->Reload();
  }

  BarEditHooks EditorHooks() {
    BarEditHooks hooks;
    hooks.barsChanged = [this] { BarsChanged(); };
    hooks.activeChanged = [this](bool active, bool textColumn) { EditorActive(active, textColumn); };
    return hooks;
  }

  void BarsChanged() {
    RefreshBarEditWindow();
    window_.NotifyBarsChanged();
    window_.update();
  }

  // While the editor is active the main window's keys that would fight its
  // grid are off: Play (in the text column), half speed, page up and down;
  // Return to start moves to Alt+Enter.
  void EditorActive(bool active, bool textColumn) {
    MainMenuActions* menus = window_.MenuActions();
    if (!menus) return;
    const MenuCommand held[] = {MenuCommand::HalfSpeed, MenuCommand::PageUp, MenuCommand::PageDown};
    if (active && !switched_) {
      switched_ = true;
      saved_.clear();
      for (MenuCommand c : held)
        if (QAction* a = menus->Action(c)) {
          saved_.push_back({a, a->isEnabled()});
          a->setEnabled(false);
        }
      if (QAction* play = menus->Action(MenuCommand::PlayOrStop)) saved_.push_back({play, play->isEnabled()});
      if (QAction* ret = menus->Action(MenuCommand::ReturnToStart)) {
        returnKeys_ = ret->shortcuts();  // Return and keypad Enter
        ret->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
      }
    } else if (!active && switched_) {
      switched_ = false;
      for (auto [action, enabled] : saved_) action->setEnabled(enabled);
      saved_.clear();
      if (QAction* ret = menus->Action(MenuCommand::ReturnToStart)) ret->setShortcuts(returnKeys_);
      return;
    }
    if (switched_)
      if (QAction* play = menus->Action(MenuCommand::PlayOrStop)) play->setEnabled(!textColumn);
  }

  // The button at `index` (-1: a new one at left, top in page-bitmap pixels)
  // on the page shown now; the page shows the result at once.
  void EditButtonAt(int index, int left, int top) {
    TPageView* view = window_.PageView();
    const int shown = view ? view->State().shownPage : -1;
    const int pages = std::max<int>({1, BarArrayHeader.PageCount(), shown + 1});
    EditPageButton(left, top, index, std::max(shown, 0), pages, [view] {
      if (!view) return;
      if (view->State().shownPage >= 0) view->PlaceHotSpots(view->State().shownPage);
      view->update();
    }, &window_);
  }

  void RecordClicks() {
    ClickRecordHost host;
    host.songPlaying = SongPlaying != 0;
    host.videoSong = LoadedSongIsVideo != 0;
    if (MediaPlayer* media = songs_.Media()) host.videoLengthMs = media->LengthMs();
    host.play = [this] { window_.Transport().host.PlayCurrentSong(false, true); };
    RecordClickTrack(host);
  }

  void EditClickTrack() {
    if (SongPlaying) return;
    ClickTrack = kClickTrack;
    if (TrackVars->TrackEventCount[kClickTrack] == 0) ClickTrackFromBarArray();
    // An open list shows the click track too, so its clicks can be edited.
    if (EventListOpen && EventListWindow()) {
      EventListWindow()->ShowTrack(kClickTrack);
      EventListWindow()->raise();
      return;
    }
    const int current = TrackVars->CurrentTrack;
    TrackVars->CurrentTrack = kClickTrack;
    // The list's moves and edits reach the window: its position, pages and notation follow.
    EventListHooks hooks;
    TKeyfolio* window = &window_;
    hooks.post = [window](uint32_t msg, uintptr_t w, intptr_t l) { PostMessage(window, msg, w, l); };
    OpenEventList(&window_, std::move(hooks));
    TrackVars->CurrentTrack = current;
  }

  void ShiftBars() {
    int32_t amount = BarShiftAmountMs;
    if (!InputIntegerDialog(amount, -500, 500, 0, LoadStringById(kStrShiftTitle), &window_)) return;
    BarShiftAmountMs = amount;
    ShiftBarArray(amount);
    BarsChanged();
  }

  void NewBarArray() {
    const std::string title =
        CurrentSong > 0 && size_t(CurrentSong) < SongTitleTable.size() ? SongTitleTable[size_t(CurrentSong)].Title : "";
    int64_t frames = 0;
    // The data size counts a file of 3 or 4 channels as stereo.
    const int frameBytes = std::min<int>(SongWaveInfo.channels, 2) * (SongWaveInfo.bits / 8);
    if (frameBytes > 0 && !SongWaveFileName.empty()) frames = WaveEvent.dataSize / frameBytes;
    if (GenerateBarArrayDialog(title, NotationBitmapWidth, NotationBitmapHeight, frames, &window_)) BarsChanged();
  }

  TKeyfolio& window_;
  SongMedia& songs_;
  QMenu* menu_ = nullptr;
  QAction* mute_ = nullptr;
  int editorSong_ = 0;  // the song whose bars the open bar editor shows
  bool switched_ = false;
  std::vector<std::pair<QAction*, bool>> saved_;
  QList<QKeySequence> returnKeys_;
};

}  // namespace

void InstallDeveloperTools() {
  TKeyfolio::AddCreateHook([](TKeyfolio& window) { new DeveloperTools(window); });
}
