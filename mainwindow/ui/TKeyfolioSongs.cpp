// The song services of the main window (content files, media, controls) and
// the Play, Stop, Play All and song box handlers.
#include <QComboBox>
#include <QPushButton>

#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "platform/media/MediaPlayer.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/Transport.h"

std::vector<uint16_t> TKeyfolio::CurrentListSongs() const { return content_.songs; }

void TKeyfolio::PlayButtonClick() {
  if (SongPlaying) {
    playButton_->setChecked(true);
    return;
  }
  if (CurrentSong < 0) {
    playButton_->setChecked(false);
    return;
  }
  PlayCurrentSong(false, true);
  playButton_->setChecked(SongPlaying != 0);
}

void TKeyfolio::StopButtonClick() {
  PlayAllMode = 0;
  StopCurrentSong();
  playButton_->setChecked(false);
}

void TKeyfolio::SongComboChange(int index) {
  if (fillingBoxes_ || index < 0) return;
  StopCurrentSong();
  PlaySongQueue(CurrentListSongs(), true, index);
}

void TKeyfolio::AllSongsButtonClick() {
  StopCurrentSong();
  PlaySongQueue(CurrentListSongs(), false, 0);
}

// ---- content ----

int TKeyfolio::SongCount() { return content_.songs.empty() ? 0 : content_.songs.back(); }

SongTypeFlags TKeyfolio::SongType(int song) {
  auto it = content_.types.find(song);
  return it == content_.types.end() ? SongTypeFlags{} : it->second;
}

std::string TKeyfolio::SongFile(int song, const std::string& suffix) { return content_.File(song, suffix); }

// ---- audio and video ----

bool TKeyfolio::LoadWaveHeader(const std::string&) {
  // The wave output is not wired in yet: an audio song plays its MIDI.
  return false;
}

bool TKeyfolio::OpenVideo(const std::string& path) {
  if (!media_ || !MediaPlayer::VideoAvailable()) return false;
  if (!media_->Open(path)) {
    ShowErrorBox(LoadStringById(28) + ": " + media_->LastError());
    return false;
  }
  return true;
}

void TKeyfolio::CloseMedia() {
  if (media_) media_->Close();
}

int32_t TKeyfolio::MediaEndTick() { return 0; }

bool TKeyfolio::PrepareMedia(int32_t) { return media_ && media_->HasFile(); }

void TKeyfolio::StartMedia() {
  if (media_ && media_->HasFile()) media_->Play();
}

void TKeyfolio::StopMedia() {
  if (media_) media_->Stop();
}

bool TKeyfolio::MediaPositionBytes(int64_t&) { return false; }
double TKeyfolio::MediaBytesPerMs() { return 0.0; }
double TKeyfolio::MediaStreamOriginMs() { return 0.0; }

// ---- controls ----

void TKeyfolio::SelectLoadedSongInBox() {
  LogEvent("loaded " + std::to_string(CurrentSong));
  int i = songCombo_->findData(CurrentSong);
  if (i >= 0 && i != songCombo_->currentIndex()) {
    fillingBoxes_ = true;
    songCombo_->setCurrentIndex(i);
    fillingBoxes_ = false;
  }
}

void TKeyfolio::ShowPlayType() { playTypeCombo_->setCurrentIndex(PlayMediaType); }

void TKeyfolio::SongDisplaysChanged() {
  UpdateCaption();
  WMShowTempo(0);
}

void TKeyfolio::RaisePlayButton() { playButton_->setChecked(false); }
void TKeyfolio::PressPlayButton() {
  LogEvent("play " + std::to_string(CurrentSong));
  playButton_->setChecked(true);
}
