// The window's side of the song road (the song box, the play-type box, the
// Play button, the panes) and the Play, Stop, Play All and song box handlers.
#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QPushButton>

#include <QTextBrowser>
#include <QUrl>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "content/PageButtons.h"
#include "content/SongLibrary.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/media/MediaPlayer.h"
#include "shared/ContentPath.h"
#include "shared/SettingsBinary.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "audio/AudioTime.h"
#include "audio/Overview.h"
#include "audio/SongWave.h"
#include "platform/audio/AudioOutput.h"
#include "audio/WaveFile.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/Transport.h"

// The song box's songs in item order, so box indexes are queue positions.
std::vector<uint16_t> TKeyfolio::CurrentListSongs() const { return SongBoxSongs(*this); }

void TKeyfolio::PlayButtonClick() {
  // Pressed once it plays: a pressed button over a stopped song means its end.
  if (DeferWhileVideoOpens([this] { PlayButtonClick(); })) {
    SetPlayPressed(false);
    return;
  }
  if (SongPlaying) {
    SetPlayPressed(true);
    return;
  }
  if (CurrentSong < 0) {
    SetPlayPressed(false);
    return;
  }
  PlayCurrentSong(false, true);
  SetPlayPressed(SongPlaying != 0);
}

void TKeyfolio::StopButtonClick() {
  DropClickWaitingForVideo();
  PlayAllMode = 0;
  // The transport's Stop also recomputes the loop points.
  if (!RunMenuCommand(MenuCommand::Stop)) StopCurrentSong();
  SetPlayPressed(false);
}

void TKeyfolio::SongComboChange(int index) {
  if (fillingBoxes_ || index < 0) return;
  SongBoxChosen(*this, index);
}

void TKeyfolio::AllSongsButtonClick() {
  if (DeferWhileVideoOpens([this] { AllSongsButtonClick(); })) return;
  StopCurrentSong();
  PlaySongQueue(CurrentListSongs(), false, 0);
}

// ---- controls ----

void TKeyfolio::LoadSongHtmlPages(int song) {
  if (song < 1 || size_t(song) >= HTMLLoadTable.size()) return;
  const THTMLLoadRecord& r = HTMLLoadTable[size_t(song)];
  if (!r.Enabled && !Options.TextPagesFollowSongs) return;
  auto show = [](QTextBrowser* pane, const std::string& name) {
    if (name.empty()) return;
    // A name that leaves the set by its text is named as written (once).
    std::vector<std::string> parts;
    ContentNameError error = SplitContentName(name, parts);
    if (error == ContentNameError::Absolute || error == ContentNameError::LeavesFolder)
      return ReportContentRefusalOnce(name);
    std::string path = LocateContentFile(name);
    if (path.empty()) return;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (pane->source().fileName().compare(url.fileName(), Qt::CaseInsensitive) != 0) pane->setSource(url);
  };
  show(contentsPane_, ContentText(r.ContentsPage));
  show(chapterPane_, ContentText(r.ChapterPage));
}

void TKeyfolio::SongNotLoaded(int) {
  int i = songCombo_->findData(CurrentSong);
  if (i >= 0 && i != songCombo_->currentIndex()) {
    fillingBoxes_ = true;
    songCombo_->setCurrentIndex(i);
    fillingBoxes_ = false;
  }
}

void TKeyfolio::SelectLoadedSongInBox() {
  LogEvent("loaded " + std::to_string(CurrentSong));
  AddQueuedSongToHistory(*this, CurrentSong);
  int i = songCombo_->findData(CurrentSong);
  if (i >= 0 && i != songCombo_->currentIndex()) {
    fillingBoxes_ = true;
    songCombo_->setCurrentIndex(i);
    fillingBoxes_ = false;
  }
}

void TKeyfolio::ShowPlayType() {
  // A box of one item (a song with one kind of media) shows it whatever the type.
  playTypeCombo_->setCurrentIndex(playTypeCombo_->count() > 1 ? PlayMediaType : 0);
}

void TKeyfolio::SongDisplaysChanged() {
  UpdateCaption();
  WMShowTempo(0);
  for (auto& listener : songShownListeners_) listener();
}

void TKeyfolio::RaisePlayButton() {
  if (!SongPlaying && PlayPressed() && !songs_.RoadState().userStopped) SongStoppedByItself();
  SetPlayPressed(false);
}
void TKeyfolio::PressPlayButton() {
  LogEvent("play " + std::to_string(CurrentSong));
  SetPlayPressed(true);
}

void TKeyfolio::ResetSongControls(bool keepTemporary) {
  if (!newToolBar_) return;
  // Pressed states only: no command runs.
  auto raise = [this](ToolbarRole role) {
    if (QAction* a = newToolBar_->Action(role)) {
      QSignalBlocker block(a);
      a->setChecked(false);
    }
  };
  raise(ToolbarRole::HalfSpeed);
  if (!keepTemporary) raise(ToolbarRole::Loop);
}
