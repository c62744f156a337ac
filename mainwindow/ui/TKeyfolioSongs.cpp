// The song services of the main window (content files, media, controls) and
// the Play, Stop, Play All and song box handlers.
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
  StopCurrentSong();
  PlaySongQueue(CurrentListSongs(), false, 0);
}

// ---- content ----

SongTypeFlags TKeyfolio::SongType(int song) {
  const TSongTypeRecord& r = SongTypeOf(song);
  SongTypeFlags f;
  f.midi = r.MidiPresent != 0;
  f.audioTracks = r.AudioTracks;
  f.video = r.Video != 0;
  f.wmv = r.WmvPresent != 0;
  f.pageButtons = r.ButtonsPresent != 0;
  f.barArray = r.BarArrayPresent != 0;
  f.overview = r.OverviewPresent != 0;
  f.overviewBitmap = r.OverviewBitmapPresent != 0;
  f.pageArchive = r.ScreenZip1 || r.PageZip1;
  return f;
}

namespace {
// The full name of a content file where the locator finds it, "" when nowhere.
std::string LocateContentFile(const std::string& name) {
  std::string folder = GetDataFileFolder(name);
  if (folder.empty()) return {};
  auto found = FindContentFile(folder, name);
  return found ? found->string() : std::string();
}
}  // namespace

std::string TKeyfolio::SongFile(int song, const std::string& suffix) {
  if (suffix == ".WMV") return LocateContentFile(SongWmvBaseName(song) + ".WMV");
  return LocateContentFile(SongFileName(song, suffix));
}

void TKeyfolio::LoadSongHtmlPages(int song) {
  if (song < 1 || size_t(song) >= HTMLLoadTable.size()) return;
  const THTMLLoadRecord& r = HTMLLoadTable[size_t(song)];
  if (!r.Enabled && !Options.TextPagesFollowSongs) return;
  auto show = [](QTextBrowser* pane, const std::string& name) {
    if (name.empty()) return;
    std::string path = LocateContentFile(name);
    if (path.empty()) return;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (pane->source().fileName().compare(url.fileName(), Qt::CaseInsensitive) != 0) pane->setSource(url);
  };
  show(contentsPane_, ContentText(r.ContentsPage));
  show(chapterPane_, ContentText(r.ChapterPage));
}

// ---- page files ----

bool TKeyfolio::ReadBarArray(int song) {
  std::string path = SongFile(song, ".BRY");
  return !path.empty() && ReadBarArrayFile(path, DeveloperMode);
}

void TKeyfolio::ClearBarArray() { ResetBarArrayState(); }

bool TKeyfolio::ReadPageButtons(int song) {
  std::string path = SongFile(song, ".ZBC");
  return !path.empty() && ReadButtonFile(path);
}

void TKeyfolio::ClearPageButtons() { PageButtons.Clear(); }

bool TKeyfolio::LoadPageArchive(int song) {
  // The screen pages of the first set, else the full pages.
  const TSongTypeRecord& r = SongTypeOf(song);
  std::string path = SongFile(song, r.ScreenZip1 ? "B.ZIP" : "P.ZIP");
  if (path.empty()) return false;
  if (!archive_) archive_ = std::make_unique<MemoryZipObj>();
  return archive_->LoadIntoMemory(path) > 0;
}

// ---- audio and video ----

bool TKeyfolio::LoadWaveHeader() { return LoadSongWaveHeader(); }

bool TKeyfolio::OpenVideo(const std::string& path) {
  if (!MediaPlayer::VideoAvailable()) return false;
  // Made on first use: content without video never starts the media back end.
  if (!media_) media_ = std::make_unique<MediaPlayer>(this);
  if (!media_->Open(path)) {
    ShowErrorBox(LoadStringById(28) + ": " + media_->LastError());
    return false;
  }
  return true;
}

void TKeyfolio::CloseMedia() {
  if (media_) media_->Close();
  CloseWavePlayback();
}

int32_t TKeyfolio::MediaEndTick() {
  if (LoadedSongIsVideo) return media_ && media_->HasFile() ? TickAtMs(double(media_->LengthMs())) : 0;
  SetSongEndFromWave();
  return TimeVars->AudioEndTick;
}

bool TKeyfolio::PrepareMedia(int32_t heardTick) {
  if (LoadedSongIsVideo) {
    if (!media_ || !media_->HasFile()) return false;
    media_->SetRate(PlaybackRatio);
    media_->SetPositionMs(int64_t(RoundEven(MsAtTick(heardTick))));
    return true;
  }
  return PrepareWavePlayback();
}

void TKeyfolio::StartMedia() {
  if (LoadedSongIsVideo && media_ && media_->HasFile()) media_->Play();
  else StartWaveOutput();
}

void TKeyfolio::StopMedia() {
  if (media_ && media_->Playing()) media_->Stop();
  CloseWavePlayback();
}

bool TKeyfolio::VideoPositionMs(int64_t& ms) {
  if (!media_ || !media_->Playing()) return false;
  ms = media_->PositionMs();
  return true;
}

bool TKeyfolio::VideoEnded() { return media_ && media_->EndReached(); }

void TKeyfolio::RestartVideoAt(int64_t ms) {
  if (!media_) return;
  media_->SetPositionMs(ms);
  media_->Play();
}

int32_t TKeyfolio::MidiHeardDelayMs() {
  // The built-in synthesizer renders a note the output's buffer (at least) ahead.
  int64_t bufferMs = AudioOutput::Shared().LatencyFrames() * 1000 / 44100;
  return int32_t(std::max<int64_t>(SongServices::MidiHeardDelayMs(), bufferMs));
}

int32_t TKeyfolio::WaveOutputLatencyMs() {
  return SongWaveFileName.empty() || LoadedSongIsVideo ? 0
                                                       : ComputeWaveOutputLatencyMs(GetWaveFormatCode(), WaveBytesPerSecond());
}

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
  if (!SongPlaying && PlayPressed() && !UserStopped) SongStoppedByItself();
  SetPlayPressed(false);
}
void TKeyfolio::PressPlayButton() {
  LogEvent("play " + std::to_string(CurrentSong));
  SetPlayPressed(true);
}

// ---- overview and per-song controls ----

const OverviewBytes& TKeyfolio::OverviewColumns() const { return ::OverviewColumns; }

void TKeyfolio::LoadOverview(int song, const SongTypeFlags& type) {
  overviewLoaded_ = false;
  overviewPicture_ = QPixmap();
  OverviewBitmapLoaded = false;
  std::string picture = type.overviewBitmap ? SongFile(song, ".OVB") : std::string();
  if (!picture.empty()) {
    // The song's own picture stands for the columns.
    ::OverviewColumns.fill(0);
    overviewPicture_.load(QString::fromStdString(picture));
    OverviewBitmapLoaded = overviewLoaded_ = !overviewPicture_.isNull();
  } else {
    std::string ovu = type.overview ? SongFile(song, ".OVU") : std::string();
    overviewLoaded_ =
        LoadSongOverview(type, ovu, LoadedSongIsVideo ? std::string() : SongWaveFileName, CacheFolder, DeveloperMode);
    // Nothing of the previous song's overview stays for a reader of the columns.
    if (!overviewLoaded_) ::OverviewColumns.fill(0);
  }
  for (auto& listener : overviewListeners_) listener();
}

int64_t TKeyfolio::MediaEndSamples44k() {
  if (LoadedSongIsVideo) return media_ && media_->HasFile() ? MsToSamples44k(media_->LengthMs()) : 0;
  return SongServices::MediaEndSamples44k();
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
