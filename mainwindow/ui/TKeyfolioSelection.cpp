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
#include "mainwindow/ui/SongCombo.h"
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

class CursorWait {
public:
  CursorWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorWait() { QApplication::restoreOverrideCursor(); }
};


bool MidiOutputOpen() { return PortVars && PortVars->OpenOutputs > 0; }

// Lists that play MIDI without an open output play silently: say so, go on.
void WarnWhenSilent() {
  if ((PlayMediaType == 1 || PlayMediaType == 2) && !MidiOutputOpen()) ShowErrorBox(LoadStringById(kStrNoMidiOutput));
}

}  // namespace

// The window's song choice: the song box's contents, the song history and
// the last loop-song button. Every window has one (the song box is the
// window's own); InstallSongSelection adds the favourites box, the queues'
// commands and the history's.
class WindowSelection : public QObject {
public:
  explicit WindowSelection(TKeyfolio& window) : w_(window) {}
  ~WindowSelection() override { w_.SetSelection(nullptr); }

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

  void ShowFavouriteOf(int song) {
    if (!s_.favourites) return;
    QSignalBlocker quiet(s_.favourites);
    s_.favourites->setChecked(song > 0 && size_t(song) < FavoriteFlags.size() && FavoriteFlags[size_t(song)] != 0);
  }

  int BoxSongAt(int index) {
    const auto& songs = s_.box.songs;
    return index >= 0 && size_t(index) < songs.size() ? songs[size_t(index)] : 0;
  }

  void SelectBoxItem(TKeyfolio& window, int index) {
    QSignalBlocker quiet(window.SongCombo());
    window.SongCombo()->setCurrentIndex(index);
    s_.box.selectedIndex = index;
    s_.box.selectedSong = BoxSongAt(index);
    ShowFavouriteOf(s_.box.selectedSong);
  }

  void AddToHistory(int song) {
    if (UsingSongHistory && song > 0) s_.history.Add(song);
  }

  // Plays an installed queue from its first entry.
  void PlayInstalledQueue(const QueuePlan& plan) {
    // While a load waits for its video the queue stays as it is.
    if (SongRoadBusy()) return;
    InstallQueuePlan(plan);
    PlayQueueIndex = 0;
    PlayAllMode = plan.playAll ? 1 : 0;
    if (plan.Count() == 0) return;
    w_.Pump().ClearInstruments();
    if (LoadQueuedSong()) AfterSongLoad([](bool loaded) {
        if (loaded) PlayCurrentSong(true, true);
      });
  }

  void StepSong(bool forward) {
    if (DeferWhileVideoOpens([this, forward] { StepSong(forward); })) return;
    if (w_.Pump().DeferWhileBusy(w_.Pump().StartingOrUpdating() || SongRoadBusy(), SongPlaying != 0,
                                 [this, forward] { StepSong(forward); }))
      return;
    if (PlayQueueCount <= 0) return;
    StartingPlayback = 1;
    StopCurrentSong();
    ResetTemporarySettingsIfActive(w_.Transport());
    PlayQueueIndex = StepQueuePosition(PlayQueueIndex, PlayQueueCount, forward);
    w_.Pump().ClearInstruments();
    bool loaded = LoadQueuedSong();
    StartingPlayback = 0;
    if (!loaded) return;
    AfterSongLoad([this](bool loaded) {
      if (!loaded) return;
      if (LoopEnabled) w_.Transport().host.RecomputeLoopPoints(false);
      if (!PlayAllMode) AddToHistory(CurrentSong);
      PlayCurrentSong(true, true);
    });
  }

  void StepHistory(TKeyfolio& window, bool forward) {
    if (!UsingSongHistory) return;
    TKeyfolio* w = &window;
    if (DeferWhileVideoOpens([this, w, forward] { StepHistory(*w, forward); })) return;
    if (w_.Pump().DeferWhileBusy(w_.Pump().StartingOrUpdating() || SongRoadBusy(), SongPlaying != 0,
                                 [this, w, forward] { StepHistory(*w, forward); }))
      return;
    int song = forward ? s_.history.Forward() : s_.history.Back();
    if (song <= 0) return;
    StopCurrentSong();
    w_.Pump().ClearInstruments();
    PlaySongAlone(window, song);
  }

  void PlayFavourites() {
    if (DeferWhileVideoOpens([this] { PlayFavourites(); })) return;
    if (SongPlaying) return;
    WarnWhenSilent();
    ResetTemporarySettingsIfActive(w_.Transport());
    PlayInstalledQueue(FavouritesQueue(s_.box.songs));
  }

  void PlayWholeList() {
    if (DeferWhileVideoOpens([this] { PlayWholeList(); })) return;
    StopCurrentSong();
    WarnWhenSilent();
    ResetTemporarySettingsIfActive(w_.Transport());
    std::vector<uint16_t> songs = SongBoxSongs();
    PlaySongQueue(songs, false, 0);
  }

  void FavouriteBoxClicked(TKeyfolio& window, bool ticked) {
    if (SetFavouriteFromBox(s_.box.selectedSong, ticked)) FillSongBoxOf(window, true);
  }

  void RefillKeeping(TKeyfolio& window) { FillSongBoxOf(window, true); }

  void AskAndPlaySongNumber(TKeyfolio& window) {
    int song = AskPlaySongNumber(CurrentSong, &window);
    if (song <= 0) return;
    PlayAskedSong(window, song);
  }

  void PlayAskedSong(TKeyfolio& window, int song) {
    TKeyfolio* w = &window;
    if (DeferWhileVideoOpens([this, w, song] { PlayAskedSong(*w, song); })) return;
    StopCurrentSong();
    ResetTemporarySettingsIfActive(w_.Transport());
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
      w_.Transport().temporaryLoop = {true, q.firstBar, q.endBar};
      TemporarySettingsActive = 1;
      LoopEnabled = 1;
      w_.Transport().host.SetLoopButtonDown(true);
      w_.Transport().host.RecomputeLoopPoints(false);
    }
  }

  void PlayCurrentAfterButton(TKeyfolio& window) {
    TKeyfolio* w = &window;
    if (DeferWhileVideoOpens([this, w] { PlayCurrentAfterButton(*w); })) return;
    LoadQueuedSong();
    // A video song goes on once its video has opened.
    AfterSongLoad([this, w](bool) { PlayAfterButtonLoad(*w); });
  }

  void PlayAfterButtonLoad(TKeyfolio& window) {
    if (s_.buttonPending) {
      ApplyButtonSettings(*s_.buttonPending);
      s_.buttonPending.reset();
    }
    PlayCurrentSongSteps steps = PlayCurrentSongAfterButton(TemporarySettingsActive != 0, s_.buttonLooped,
                                                            s_.buttonStartBar, BarCount, StartingPlayback != 0);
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
    s_.favourites = fav;
    QObject::connect(fav, &QCheckBox::clicked, this, [this, &window](bool on) { FavouriteBoxClicked(window, on); });
    QObject::connect(window.ListsCombo(), &QComboBox::activated, this, [this, &window](int) { FocusBackToWindow(window); });
    // The favourites box follows every selection the loader or a command makes.
    QObject::connect(window.SongCombo(), &QComboBox::currentIndexChanged, this, [this](int index) {
      s_.box.selectedIndex = index;
      s_.box.selectedSong = BoxSongAt(index);
      ShowFavouriteOf(s_.box.selectedSong);
    });

    using C = MenuCommand;
    window.SetMenuHandler(C::PlayNextSong, [this] { StepSong(true); });
    window.SetMenuHandler(C::PlayPreviousSong, [this] { StepSong(false); });
    window.SetMenuHandler(C::PlayNextSongHistory, [this, &window] { StepHistory(window, true); });
    window.SetMenuHandler(C::PlayPrevSongHistory, [this, &window] { StepHistory(window, false); });
    window.SetMenuHandler(C::PlaySongNumber, [this, &window] { AskAndPlaySongNumber(window); });
    window.SetMenuHandler(C::PlayFavorites, [this] { PlayFavourites(); });
    window.SetMenuHandler(C::PlayAll, [this] { PlayWholeList(); });
    window.SetMenuHandler(C::ChooseList, [this, &window] { OpenBoxPopup(window, window.ListsCombo()); });
    window.SetMenuHandler(C::ChooseSong, [this, &window] { OpenBoxPopup(window, window.SongCombo()); });
    window.SetMenuHandler(C::NewFavorites, [this, &window] {
      ClearFavourites();
      RefillKeeping(window);
    });
    window.SetMenuHandler(C::OpenFavorites, [this, &window] {
      if (LoadFavoritesFrom()) RefillKeeping(window);
    });
    window.SetMenuHandler(C::SaveFavorites, [] { SaveFavoritesAs(); });
    window.SetMenuHandler(C::SaveDefaultFavorites, [] {
      CursorWait wait;
      if (!FavoritesFileName.empty()) WriteFavoritesFile(SettingsFolder + FavoritesFileName);
    });

    ToolbarCommandTable& bar = window.ToolbarTable();
    bar.Set(ToolbarRole::NextSong, [this](bool) { StepSong(true); });
    bar.Set(ToolbarRole::PrevSong, [this](bool) { StepSong(false); });
    bar.Set(ToolbarRole::SongHistNext, [this, &window](bool) { StepHistory(window, true); });
    bar.Set(ToolbarRole::SongHistPrev, [this, &window](bool) { StepHistory(window, false); });
    bar.Set(ToolbarRole::Fav, [this](bool) { PlayFavourites(); });
    bar.Set(ToolbarRole::AllSongs, [this](bool) { PlayWholeList(); });

    window.SetMessageHandler(WM_PLAY_CURRENT_SONG, [this, &window](uintptr_t, intptr_t) -> intptr_t {
      PlayCurrentAfterButton(window);
      return 0;
    });
  }

  void FillSongBoxOf(TKeyfolio& window, bool keepSelection) {
    CursorWait wait;
    QComboBox* songs = window.SongCombo();
    int keep = keepSelection ? songs->currentIndex() : -1;
    int list = std::max(0, window.ListsCombo()->currentIndex());
    s_.box = FillSongBox(list, keep);
    FillSongCombo(*songs, s_.box);
    SelectBoxItem(window, s_.box.selectedIndex);
  }

  std::vector<uint16_t> SongBoxSongs() {
    std::vector<uint16_t> out;
    for (int32_t song : s_.box.songs) out.push_back(uint16_t(song));
    return out;
  }

  void SongBoxChosen(TKeyfolio& window, int index) {
    int song = BoxSongAt(index);
    if (song <= 0) return;
    // While a video opens the choice waits (by its song, should the box be
    // refilled) and the box shows the loaded song until the choice loads.
    TKeyfolio* w = &window;
    if (DeferWhileVideoOpens([this, w, song] {
          int at = SongBoxIndexOf(s_.box, song);
          if (at >= 0) SongBoxChosen(*w, at);
        })) {
      if (int back = SongBoxIndexOf(s_.box, CurrentSong); back >= 0) SelectBoxItem(window, back);
      return;
    }
    // A choice while a song starts, loads or the displays update is dropped:
    // the box goes back to the loaded song.
    if (StartingPlayback || w_.Pump().DisplayUpdating() || SongRoadBusy()) {
      int back = SongBoxIndexOf(s_.box, CurrentSong);
      if (back >= 0) SelectBoxItem(window, back);
      return;
    }
    SelectBoxItem(window, index);
    if (song != CurrentSong) {
      StopCurrentSong();
      ResetTemporarySettingsIfActive(w_.Transport());
      AddToHistory(song);
      std::vector<uint16_t> songs = SongBoxSongs();
      PlaySongQueue(songs, true, index);
    }
    if (SongComboLaunchesNotation && ViewModeOf(window) != 0) ChooseView(window, 0);
    FocusBackToWindow(window);
  }

  // List 1's box shows the song's item: the plan that plays it from there.
  PlaySongNumberPlan ChooseInListOne(TKeyfolio& window, int song) {
    if (window.ListsCombo()->count() > 0) {
      QSignalBlocker quiet(window.ListsCombo());
      window.ListsCombo()->setCurrentIndex(0);
    }
    FillSongBoxOf(window, false);
    PlaySongNumberPlan plan = PlaySongNumber(song, s_.box);
    if (plan.valid && plan.boxIndex >= 0) SelectBoxItem(window, plan.boxIndex);
    return plan;
  }

  void PlaySongAlone(TKeyfolio& window, int song) {
    TKeyfolio* w = &window;
    if (DeferWhileVideoOpens([this, w, song] { PlaySongAlone(*w, song); })) return;
    const PlaySongNumberPlan plan = ChooseInListOne(window, song);
    if (!plan.valid) return;
    StopCurrentSong();
    ResetTemporarySettingsIfActive(w_.Transport());
    PlayInstalledQueue(plan.queue);
  }

  void QueueSongForButton(TKeyfolio& window, const LoopSongRequest& q) {
    TKeyfolio* w = &window;
    if (DeferWhileVideoOpens([this, w, q] { QueueSongForButton(*w, q); })) return;
    const PlaySongNumberPlan plan = ChooseInListOne(window, q.song);
    if (!plan.valid) return;
    // The first list's songs in the box's order, the position at the chosen
    // one: Next Song after a lesson goes on to the list's next song.
    QueuePlan queue = plan.queue;
    if (plan.boxIndex >= 0) {
      queue = QueuePlan{};
      for (size_t i = 0; i < s_.box.songs.size(); ++i) {
        queue.songs.push_back(uint16_t(s_.box.songs[i]));
        queue.order.push_back(uint16_t(i));
      }
    }
    InstallQueuePlan(queue);
    PlayQueueIndex = plan.boxIndex >= 0 ? plan.boxIndex : 0;
    PlayAllMode = 0;
    AddToHistory(q.song);
    if (q.playTypeIndex >= 0 && q.playTypeIndex < window.PlayTypeCombo()->count()) {
      PreferredPlayMediaType = uint8_t(q.playTypeIndex);
      QSignalBlocker quiet(window.PlayTypeCombo());
      window.PlayTypeCombo()->setCurrentIndex(q.playTypeIndex);
    }
    s_.buttonStartBar = q.firstBar;
    s_.buttonLooped = q.loop;
    s_.buttonPending = q;
    ChooseView(window, q.notationView ? 0 : 1);
    PostMessage(&window, WM_PLAY_CURRENT_SONG);
  }

  TKeyfolio& w_;
  SelectionState s_;
};

void AddQueuedSongToHistory(TKeyfolio& window, int song) {
  // Single choices add their song themselves; the queue's songs (play all,
  // favourites, the next one at a song's end) are added as they load.
  if (PlayAllMode)
    if (WindowSelection* s = window.Selection()) s->AddToHistory(song);
}

const TSongHistoryClass& SongHistory(const TKeyfolio& window) {
  static const TSongHistoryClass none;
  return window.Selection() ? window.Selection()->s_.history : none;
}

void ResetTemporarySettingsIfActive(MainTransportState& transport) {
  if (TemporarySettingsActive) TransportResetTemporarySettings(transport);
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

void MakeSongSelection(TKeyfolio& window) {
  auto selection = std::make_unique<WindowSelection>(window);
  window.SetSelection(selection.get());
  window.AdoptPart(std::move(selection));
}

void FillSongBoxOf(TKeyfolio& window, bool keepSelection) {
  if (WindowSelection* s = window.Selection()) s->FillSongBoxOf(window, keepSelection);
}

std::vector<uint16_t> SongBoxSongs(const TKeyfolio& window) {
  return window.Selection() ? window.Selection()->SongBoxSongs() : std::vector<uint16_t>();
}

void SongBoxChosen(TKeyfolio& window, int index) {
  if (WindowSelection* s = window.Selection()) s->SongBoxChosen(window, index);
}

void PlaySongAlone(TKeyfolio& window, int song) {
  if (WindowSelection* s = window.Selection()) s->PlaySongAlone(window, song);
}

void QueueSongForButton(TKeyfolio& window, const LoopSongRequest& request) {
  if (WindowSelection* s = window.Selection()) s->QueueSongForButton(window, request);
}

void InstallSongSelection() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    if (WindowSelection* selection = window.Selection()) selection->Install(window);
  });
}
