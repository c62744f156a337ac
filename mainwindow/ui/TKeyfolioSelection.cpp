// The main window's song choice: list and song boxes, favourites, queues,
// next / previous, the song history and Play Song #.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSignalBlocker>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "content/ui/FavoritesDialogs.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/Histories.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/SongSelection.h"
#include "mainwindow/ui/PlaySongNumberPrompt.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "platform/engine/Engine.h"
#include "shared/MessageBox.h"
#include "mainwindow/ProgramEnvironment.h"
#include "content/BarArray.h"
#include "audio/AudioTime.h"
#include "song/SongModel.h"
#include "song/MusicalTime.h"
#include "audio/Pitch.h"
#include "audio/SongWave.h"
#include "content/PageButtons.h"
#include "mainwindow/LoopPoints.h"
#include "shared/SettingsKeys.h"
#include <optional>
#include "shared/StringTable.h"
#include "song/Transport.h"

namespace {
constexpr uint16_t kStrAddToFavorites = 9904;
constexpr uint16_t kStrListDefault = 9884;
constexpr uint16_t kStrNoMidiOutput = 825;

struct SelectionState {
  SongBoxContents box;
  TSongHistoryClass history;
  // The last loop-song button: its start bar and whether it switched looping on.
  int buttonStartBar = 0;
  bool buttonLooped = false;
  // Its loop and tempo, applied once the song has loaded.
  std::optional<LoopSongRequest> buttonPending;
  QCheckBox* favourites = nullptr;
};

SelectionState& State() {
  static SelectionState state;
  return state;
}

class CursorWait {
public:
  CursorWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorWait() { QApplication::restoreOverrideCursor(); }
};

void ShowFavouriteOf(int song) {
  if (!State().favourites) return;
  QSignalBlocker quiet(State().favourites);
  State().favourites->setChecked(song > 0 && size_t(song) < FavoriteFlags.size() && FavoriteFlags[size_t(song)] != 0);
}

int BoxSongAt(int index) {
  const auto& songs = State().box.songs;
  return index >= 0 && size_t(index) < songs.size() ? songs[size_t(index)] : 0;
}

void SelectBoxItem(TKeyfolio& window, int index) {
  QSignalBlocker quiet(window.SongCombo());
  window.SongCombo()->setCurrentIndex(index);
  State().box.selectedIndex = index;
  State().box.selectedSong = BoxSongAt(index);
  ShowFavouriteOf(State().box.selectedSong);
}

bool MidiOutputOpen() { return PortVars && PortVars->OpenOutputs > 0; }

// Lists that play MIDI without an open output play silently: say so, go on.
void WarnWhenSilent() {
  if ((PlayMediaType == 1 || PlayMediaType == 2) && !MidiOutputOpen()) ShowErrorBox(LoadStringById(kStrNoMidiOutput));
}

void AddToHistory(int song) {
  if (UsingSongHistory && song > 0) State().history.Add(song);
}

// Plays an installed queue from its first entry.
void PlayInstalledQueue(const QueuePlan& plan) {
  // While a load waits for its video the queue stays as it is.
  if (SongRoadBusy()) return;
  InstallQueuePlan(plan);
  PlayQueueIndex = 0;
  PlayAllMode = plan.playAll ? 1 : 0;
  if (plan.Count() == 0) return;
  MainPump().ClearInstruments();
  if (LoadQueuedSong()) AfterSongLoad([](bool loaded) {
      if (loaded) PlayCurrentSong(true, true);
    });
}

void StepSong(bool forward) {
  if (MainPump().DeferWhileBusy(StartingOrUpdating() || SongRoadBusy(), SongPlaying != 0, [forward] { StepSong(forward); }))
    return;
  if (PlayQueueCount <= 0) return;
  StartingPlayback = 1;
  StopCurrentSong();
  ResetTemporarySettingsIfActive();
  PlayQueueIndex = StepQueuePosition(PlayQueueIndex, PlayQueueCount, forward);
  MainPump().ClearInstruments();
  bool loaded = LoadQueuedSong();
  StartingPlayback = 0;
  if (!loaded) return;
  AfterSongLoad([](bool loaded) {
    if (!loaded) return;
    if (LoopEnabled) MainTransport().host.RecomputeLoopPoints(false);
    if (!PlayAllMode) AddToHistory(CurrentSong);
    PlayCurrentSong(true, true);
  });
}

void StepHistory(TKeyfolio& window, bool forward) {
  if (!UsingSongHistory) return;
  TKeyfolio* w = &window;
  if (MainPump().DeferWhileBusy(StartingOrUpdating() || SongRoadBusy(), SongPlaying != 0,
                                [w, forward] { StepHistory(*w, forward); }))
    return;
  int song = forward ? State().history.Forward() : State().history.Back();
  if (song <= 0) return;
  StopCurrentSong();
  MainPump().ClearInstruments();
  PlaySongAlone(window, song);
}

void PlayFavourites() {
  if (SongPlaying) return;
  WarnWhenSilent();
  ResetTemporarySettingsIfActive();
  PlayInstalledQueue(FavouritesQueue(State().box.songs));
}

void PlayWholeList() {
  StopCurrentSong();
  WarnWhenSilent();
  ResetTemporarySettingsIfActive();
  std::vector<uint16_t> songs = SongBoxSongs();
  PlaySongQueue(songs, false, 0);
}

void FavouriteBoxClicked(TKeyfolio& window, bool ticked) {
  if (SetFavouriteFromBox(State().box.selectedSong, ticked)) FillSongBoxOf(window, true);
}

void RefillKeeping(TKeyfolio& window) { FillSongBoxOf(window, true); }

void AskAndPlaySongNumber(TKeyfolio& window) {
  int song = AskPlaySongNumber(CurrentSong, &window);
  if (song <= 0) return;
  StopCurrentSong();
  ResetTemporarySettingsIfActive();
  PlaySongAlone(window, song);
  AddToHistory(song);
}

// WM_PLAY_CURRENT_SONG, posted by a page button that queued a song.
// A loop-song button's loop and tempo over the loaded song.
void ApplyButtonSettings(const LoopSongRequest& q) {
  if (q.ratio > 0) {
    PlaybackRatio = q.ratio;
    PitchSettingFromRatio();
    ApplyPitchSetting();
    TemporarySettingsActive = 1;
  }
  if (q.loop) {
    // The transport's loop computation takes the bars from here on, so the
    // play start, a stop and a later recompute all see the same loop.
    MainTransport().temporaryLoop = {true, q.firstBar, q.endBar};
    TemporarySettingsActive = 1;
    LoopEnabled = 1;
    MainTransport().host.SetLoopButtonDown(true);
    MainTransport().host.RecomputeLoopPoints(false);
  }
}

void PlayAfterButtonLoad(TKeyfolio& window);

void PlayCurrentAfterButton(TKeyfolio& window) {
  LoadQueuedSong();
  // A video song goes on once its video has opened.
  TKeyfolio* w = &window;
  AfterSongLoad([w](bool) { PlayAfterButtonLoad(*w); });
}

void PlayAfterButtonLoad(TKeyfolio& window) {
  if (State().buttonPending) {
    ApplyButtonSettings(*State().buttonPending);
    State().buttonPending.reset();
  }
  PlayCurrentSongSteps steps = PlayCurrentSongAfterButton(TemporarySettingsActive != 0, State().buttonLooped,
                                                          State().buttonStartBar, BarCount, StartingPlayback != 0);
  if (steps.seekBar > 0 && size_t(steps.seekBar) <= BarArray.size() && TimeVars) {
    int64_t sample = BarArray[size_t(steps.seekBar - 1)].SamplePosition;
    int32_t tick = SamplePositionToTick(sample, true);
    TimeVars->PlayPosition = tick;
    SeekAllTracks(tick);
    AudioSamplePosition = sample;
    SendMessage(&window, WM_POSITION_CHANGED, 0, 0);
  }
  if (steps.play) PlayCurrentSong(true, true);
}

// After a choice the keys go to the window again, so that the arrow keys do
// not go on choosing songs and the shortcuts reach their commands.
void FocusBackToWindow(TKeyfolio& window) {
  if (window.ControlRowWidget() && window.ControlRowWidget()->isVisible()) window.setFocus();
}

void OpenBoxPopup(TKeyfolio& window, QComboBox* box) {
  if (!window.ControlRowWidget() || !window.ControlRowWidget()->isVisible()) return;
  box->setFocus();
  box->showPopup();
}

void Install(TKeyfolio& window) {
  // On narrow screens the boxes give up width so the row fits the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->geometry().width() < 1024) {
    window.SongCombo()->setMinimumContentsLength(10);
    window.SongCombo()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  }
  auto* fav = new QCheckBox(QString::fromStdString(LoadStringById(kStrAddToFavorites)), window.ControlRowWidget());
  fav->setObjectName("FavoritesCheckbox");
  // Right after the song box.
  int at = window.ControlRow()->indexOf(window.SongCombo());
  window.ControlRow()->insertWidget(at < 0 ? -1 : at + 1, fav);
  State().favourites = fav;
  QObject::connect(fav, &QCheckBox::clicked, &window, [&window](bool on) { FavouriteBoxClicked(window, on); });
  QObject::connect(window.ListsCombo(), &QComboBox::activated, &window, [&window](int) { FocusBackToWindow(window); });
  // The favourites box follows every selection the loader or a command makes.
  QObject::connect(window.SongCombo(), &QComboBox::currentIndexChanged, &window, [](int index) {
    State().box.selectedIndex = index;
    State().box.selectedSong = BoxSongAt(index);
    ShowFavouriteOf(State().box.selectedSong);
  });

  using C = MenuCommand;
  window.SetMenuHandler(C::PlayNextSong, [] { StepSong(true); });
  window.SetMenuHandler(C::PlayPreviousSong, [] { StepSong(false); });
  window.SetMenuHandler(C::PlayNextSongHistory, [&window] { StepHistory(window, true); });
  window.SetMenuHandler(C::PlayPrevSongHistory, [&window] { StepHistory(window, false); });
  window.SetMenuHandler(C::PlaySongNumber, [&window] { AskAndPlaySongNumber(window); });
  window.SetMenuHandler(C::PlayFavorites, [] { PlayFavourites(); });
  window.SetMenuHandler(C::PlayAll, [] { PlayWholeList(); });
  window.SetMenuHandler(C::ChooseList, [&window] { OpenBoxPopup(window, window.ListsCombo()); });
  window.SetMenuHandler(C::ChooseSong, [&window] { OpenBoxPopup(window, window.SongCombo()); });
  window.SetMenuHandler(C::NewFavorites, [&window] {
    ClearFavourites();
    RefillKeeping(window);
  });
  window.SetMenuHandler(C::OpenFavorites, [&window] {
    if (LoadFavoritesFrom()) RefillKeeping(window);
  });
  window.SetMenuHandler(C::SaveFavorites, [] { SaveFavoritesAs(); });
  window.SetMenuHandler(C::SaveDefaultFavorites, [] {
    CursorWait wait;
    if (!FavoritesFileName.empty()) WriteFavoritesFile(SettingsFolder + FavoritesFileName);
  });

  ToolbarCommandTable& bar = window.ToolbarTable();
  bar.Set(ToolbarRole::NextSong, [](bool) { StepSong(true); });
  bar.Set(ToolbarRole::PrevSong, [](bool) { StepSong(false); });
  bar.Set(ToolbarRole::SongHistNext, [&window](bool) { StepHistory(window, true); });
  bar.Set(ToolbarRole::SongHistPrev, [&window](bool) { StepHistory(window, false); });
  bar.Set(ToolbarRole::Fav, [](bool) { PlayFavourites(); });
  bar.Set(ToolbarRole::AllSongs, [](bool) { PlayWholeList(); });

  window.SetMessageHandler(WM_PLAY_CURRENT_SONG, [&window](uintptr_t, intptr_t) -> intptr_t {
    PlayCurrentAfterButton(window);
    return 0;
  });
}

}  // namespace

TSongHistoryClass& SongHistory() { return State().history; }


void ResetTemporarySettingsIfActive() {
  if (TemporarySettingsActive) TransportResetTemporarySettings();
}

void FillListBoxOf(TKeyfolio& window) {
  QComboBox* lists = window.ListsCombo();
  QSignalBlocker quiet(lists);
  lists->clear();
  for (int list = 1; list <= ListCount && list <= int(SongListTable.size()); ++list) {
    std::string title = ContentText(SongListTable[size_t(list - 1)].Title);
    if (title.empty()) title = LoadStringById(kStrListDefault) + " " + std::to_string(list);
    lists->addItem(QString::fromStdString(title), list);
  }
  lists->setCurrentIndex(std::clamp(StartingListNumber - 1, 0, std::max(0, lists->count() - 1)));
}

void FillSongBoxOf(TKeyfolio& window, bool keepSelection) {
  CursorWait wait;
  QComboBox* songs = window.SongCombo();
  int keep = keepSelection ? songs->currentIndex() : -1;
  int list = std::max(0, window.ListsCombo()->currentIndex());
  State().box = FillSongBox(list, keep);
  {
    QSignalBlocker quiet(songs);
    songs->clear();
    for (size_t i = 0; i < State().box.items.size(); ++i)
      songs->addItem(QString::fromStdString(ContentText(State().box.items[i])), int(State().box.songs[i]));
  }
  SelectBoxItem(window, State().box.selectedIndex);
}

std::vector<uint16_t> SongBoxSongs() {
  std::vector<uint16_t> out;
  for (int32_t song : State().box.songs) out.push_back(uint16_t(song));
  return out;
}

void SongBoxChosen(TKeyfolio& window, int index) {
  int song = BoxSongAt(index);
  if (song <= 0) return;
  // A choice while a song starts, loads or the displays update is dropped:
  // the box goes back to the loaded song.
  if (StartingPlayback || DisplayUpdating || SongRoadBusy()) {
    int back = SongBoxIndexOf(State().box, CurrentSong);
    if (back >= 0) SelectBoxItem(window, back);
    return;
  }
  SelectBoxItem(window, index);
  if (song != CurrentSong) {
    StopCurrentSong();
    ResetTemporarySettingsIfActive();
    AddToHistory(song);
    std::vector<uint16_t> songs = SongBoxSongs();
    PlaySongQueue(songs, true, index);
  }
  if (SongComboLaunchesNotation && ViewMode != 0) {
    ViewMode = 0;
    SwitchView(window);
  }
  FocusBackToWindow(window);
}

void PlaySongAlone(TKeyfolio& window, int song) {
  // List 1's box, to find the song's item.
  if (window.ListsCombo()->count() > 0) {
    QSignalBlocker quiet(window.ListsCombo());
    window.ListsCombo()->setCurrentIndex(0);
  }
  FillSongBoxOf(window, false);
  PlaySongNumberPlan plan = PlaySongNumber(song, State().box);
  if (!plan.valid) return;
  if (plan.boxIndex >= 0) SelectBoxItem(window, plan.boxIndex);
  StopCurrentSong();
  ResetTemporarySettingsIfActive();
  PlayInstalledQueue(plan.queue);
}

void QueueSongForButton(TKeyfolio& window, const LoopSongRequest& q) {
  if (window.ListsCombo()->count() > 0) {
    QSignalBlocker quiet(window.ListsCombo());
    window.ListsCombo()->setCurrentIndex(0);
  }
  FillSongBoxOf(window, false);
  PlaySongNumberPlan plan = PlaySongNumber(q.song, State().box);
  if (!plan.valid) return;
  if (plan.boxIndex >= 0) SelectBoxItem(window, plan.boxIndex);
  InstallQueuePlan(plan.queue);
  PlayQueueIndex = 0;
  PlayAllMode = 0;
  if (q.playTypeIndex >= 0 && q.playTypeIndex < window.PlayTypeCombo()->count()) {
    PreferredPlayMediaType = uint8_t(q.playTypeIndex);
    QSignalBlocker quiet(window.PlayTypeCombo());
    window.PlayTypeCombo()->setCurrentIndex(q.playTypeIndex);
  }
  State().buttonStartBar = q.firstBar;
  State().buttonLooped = q.loop;
  State().buttonPending = q;
  ViewMode = q.notationView ? 0 : 1;
  SwitchView(window);
  PostMessage(&window, WM_PLAY_CURRENT_SONG);
}

void InstallSongSelection() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) { Install(window); });
}
