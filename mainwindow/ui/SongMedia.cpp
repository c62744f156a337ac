/*
 * Supplies the song loader and transport with a song's files, its sound or video, and its
 * overview. File requests go through one lookup that answers with a path or an empty string, and
 * the loaders take empty as "not there". Playback branches on LoadedSongIsVideo: a video song uses
 * the media player, made on first use, while others use the wave functions. The overview is either
 * a picture or columns kept in a global array, and listeners are told after each load.
 */
#include "mainwindow/ui/SongMedia.h"

#include <algorithm>

#include <QApplication>

#include "audio/AudioTime.h"
#include "audio/SongWave.h"
#include "audio/WaveFile.h"
#include "audio/WaveOutput.h"
#include "audio/ui/OverviewDrawing.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "content/PageButtons.h"
#include "content/SongLibrary.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SongLoader.h"
#include "platform/archive/MemoryZipObj.h"
#include "platform/audio/AudioOutput.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/media/MediaPlayer.h"
#include "shared/ContentPath.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/StringTable.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/Transport.h"

namespace {
constexpr uint16_t kStrNoVideo = 9883;
}  // namespace

// An unknown folder and a missing file both give an empty string, so callers need one test only.
std::string LocateContentFile(const std::string& name) {
  std::string folder = GetDataFileFolder(name);
  if (folder.empty()) return {};
  auto found = FindContentFile(folder, name);
  return found ? found->string() : std::string();
}

SongMedia::SongMedia(SongWindowControls& controls, EventPump& pump, MainTransportState& transport)
    : SongServices(pump, &transport), controls_(controls) {}

SongMedia::~SongMedia() { Release(); }

// The page archive is freed, but the media player is only closed and can open another file.
void SongMedia::Release() {
  archive_.reset();
  if (media_) media_->Close();
}

// ---- content ----

SongTypeFlags SongMedia::SongType(int song) {
  // Nonzero fields become true; audioTracks alone keeps its number.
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

std::string SongMedia::SongFile(int song, const std::string& suffix) {
  // The video file has a base name of its own, so it cannot go through SongFileName like the other
  // suffixes.
  if (suffix == ".WMV") return LocateContentFile(SongWmvBaseName(song) + ".WMV");
  return LocateContentFile(SongFileName(song, suffix));
}

// ---- page files ----

bool SongMedia::ReadBarArray(int song) {
  std::string path = SongFile(song, ".BRY");
  return !path.empty() && ReadBarArrayFile(path, DeveloperMode);
}

void SongMedia::ClearBarArray() { ResetBarArrayState(); }

bool SongMedia::ReadPageButtons(int song) {
  std::string path = SongFile(song, ".ZBC");
  return !path.empty() && ReadButtonFile(path);
}

void SongMedia::ClearPageButtons() { PageButtons.Clear(); }

bool SongMedia::LoadPageArchive(int song) {
  // The screen pages of the first set, else the full pages.
  const TSongTypeRecord& r = SongTypeOf(song);
  // A song with both sets takes B.ZIP.
  std::string path = SongFile(song, r.ScreenZip1 ? "B.ZIP" : "P.ZIP");
  if (path.empty()) return false;
  // The archive object is reused from song to song until Release().
  if (!archive_) archive_ = std::make_unique<MemoryZipObj>();
  return archive_->LoadIntoMemory(path) > 0;
}

// ---- audio and video ----

bool SongMedia::LoadWaveHeader() {
  // The content's MAXAUDIOTRACKS= is the most channels a song's wave may have.
  WaveMaxAudioTracks = int(MaxAudioTracks);
  return LoadSongWaveHeader();
}

// The callback can run before this returns: without video support it gets false at once, otherwise
// the result follows when the player reports it.
void SongMedia::OpenVideo(const std::string& path, std::function<void(bool ok)> opened) {
  if (!MediaPlayer::VideoAvailable()) {
    // Said at the first video song rather than at start: asking the media
    // back end what it decodes costs every start a share of its time.
    if (!videoMissingSaid_) ShowErrorBox(LoadStringById(kStrNoVideo));
    // Later video songs still fail, but without another box.
    videoMissingSaid_ = true;
    return opened(false);
  }
  // Made on first use: content without video never starts the media back end.
  if (!media_) media_ = std::make_unique<MediaPlayer>();
  MediaPlayer* media = media_.get();
  media_->OpenAsync(path, [media, opened = std::move(opened)](bool ok) {
    if (!ok) ShowErrorBox(LoadStringById(28) + ": " + media->LastError());
    opened(ok);
  });
}

void SongMedia::CloseMedia() {
  if (media_) media_->Close();
  CloseWavePlayback();
}

int32_t SongMedia::MediaEndTick() {
  // A video's end is its length converted to ticks, or 0 while no file is open.
  if (LoadedSongIsVideo) return media_ && media_->HasFile() ? TickAtMs(double(media_->LengthMs())) : 0;
  SetSongEndFromWave();
  return TimeVars->AudioEndTick;
}

// Gets playback ready without starting it. A video is given its rate and position here and fails
// without an open file; for a wave song heardTick is not used.
bool SongMedia::PrepareMedia(int32_t heardTick) {
  if (LoadedSongIsVideo) {
    if (!media_ || !media_->HasFile()) return false;
    media_->SetRate(PlaybackRatio);
    media_->SetPositionMs(int64_t(RoundEven(MsAtTick(heardTick))));
    return true;
  }
  WaveMaxAudioTracks = int(MaxAudioTracks);
  return PrepareWavePlayback();
}

void SongMedia::StartMedia() {
  if (LoadedSongIsVideo && media_ && media_->HasFile()) media_->Play();
  else StartWaveOutput();
}

// Both outputs are ended whatever kind of song is loaded. Unlike CloseMedia(), this does not close
// the video file.
void SongMedia::StopMedia() {
  if (media_ && media_->Playing()) media_->Stop();
  CloseWavePlayback();
}

bool SongMedia::VideoPositionMs(int64_t& ms) {
  // On false the caller's ms is left untouched.
  if (!media_ || !media_->Playing()) return false;
  ms = media_->PositionMs();
  return true;
}

bool SongMedia::VideoEnded() { return media_ && media_->EndReached(); }

void SongMedia::RestartVideoAt(int64_t ms) {
  if (!media_) return;
  media_->SetPositionMs(ms);
  media_->Play();
}

// The larger of two delays counts. A buffer of 4410 frames is 100 ms, so a base delay of 60 ms
// gives 100 and one of 150 ms stays 150.
int32_t SongMedia::MidiHeardDelayMs() {
  // The built-in synthesizer renders a note the output's buffer (at least) ahead.
  int64_t bufferMs = AudioOutput::Shared().LatencyFrames() * 1000 / 44100;
  return int32_t(std::max<int64_t>(SongServices::MidiHeardDelayMs(), bufferMs));
}

int32_t SongMedia::WaveOutputLatencyMs() {
  return LoadedSongIsVideo ? 0 : SongServices::WaveOutputLatencyMs();
}

// ---- overview ----

const OverviewBytes& SongMedia::OverviewColumns() const { return ::OverviewColumns; }

void SongMedia::LoadOverview(int song, const SongTypeFlags& type) {
  // Cleared before either path, so a failed load cannot leave the previous song's picture or flags
  // standing.
  overviewLoaded_ = false;
  overviewPicture_ = QPixmap();
  OverviewBitmapLoaded = false;
  std::string picture = type.overviewBitmap ? SongFile(song, ".OVB") : std::string();
  if (!picture.empty()) {
    // The song's own picture stands for the columns.
    ::OverviewColumns.fill(0);
    overviewPicture_.load(QString::fromStdString(picture));
    // A picture that cannot be decoded leaves both flags false; the columns are not tried in its
    // place.
    OverviewBitmapLoaded = overviewLoaded_ = !overviewPicture_.isNull();
  } else {
    std::string ovu = type.overview ? SongFile(song, ".OVU") : std::string();
    // A build shows its progress box (Cancel leaves the song without one).
    overviewLoaded_ = LoadSongOverview(type, ovu, LoadedSongIsVideo ? std::string() : SongWaveFileName, CacheFolder,
                                       [](const std::filesystem::path& base, const std::filesystem::path& cache) {
                                         return LoadOrBuildOverviewWithGauge(base, cache, QApplication::activeWindow());
                                       });
    // Nothing of the previous song's overview stays for a reader of the columns.
    if (!overviewLoaded_) ::OverviewColumns.fill(0);
  }
  // Called last, when flags, picture and columns are settled, and also when the song has no
  // overview, so that listeners can drop the old one.
  for (auto& listener : overviewListeners_) listener();
}

int64_t SongMedia::MediaEndSamples44k() {
  if (LoadedSongIsVideo) return media_ && media_->HasFile() ? MsToSamples44k(media_->LengthMs()) : 0;
  return SongServices::MediaEndSamples44k();
}
