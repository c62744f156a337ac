// The song's files and media for the song road: the content's files, the
// wave and the video, the bar array, the page buttons, the page archive and
// the audio overview. The main window owns one and installs it as the
// SongServices; the parts that show pages, the overview or the video get it
// by reference.
//
// What the road asks of the window's controls (the song box, the play-type
// box, the Play button, the panes) goes to the SongWindowControls it is given.
// Window thread only.
#pragma once
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/Overview.h"
#include "mainwindow/SongServices.h"

class MediaPlayer;
class MemoryZipObj;

// The full name of a content file where the data-file locator finds it, ""
// when it is nowhere.
std::string LocateContentFile(const std::string& name);

// The window's side of the song road (the SongServices calls of that name).
class SongWindowControls {
public:
  virtual ~SongWindowControls() = default;
  virtual void SongEndedInPlayAll() = 0;
  virtual void SelectLoadedSongInBox() = 0;
  virtual void SongNotLoaded(int /*song*/) {}
  virtual void ShowPlayType() = 0;
  virtual void SongDisplaysChanged() = 0;
  virtual void RaisePlayButton() = 0;
  virtual void PressPlayButton() = 0;
  virtual void LoadSongHtmlPages(int song) = 0;
  virtual void ResetSongControls(bool keepTemporary) = 0;
};

class SongMedia : public SongServices {
public:
  // The window's pump and transport outlive these services.
  SongMedia(SongWindowControls& controls, EventPump& pump, MainTransportState& transport);
  ~SongMedia() override;
  SongMedia(const SongMedia&) = delete;
  SongMedia& operator=(const SongMedia&) = delete;

  // The song's page archive (loaded by the song loader); may be closed.
  MemoryZipObj* PageArchive() const { return archive_.get(); }
  // The song's media player (its video widget goes into the page area); null
  // until a video was opened.
  MediaPlayer* Media() const { return media_.get(); }
  // Closes the video and the archive (the window's shutdown).
  void Release();

  // The columns are valid while OverviewLoaded(); a song with its own ".OVB"
  // picture has zero columns and OverviewPicture() (else null). The
  // listeners run after every load that changed the overview (the timeline
  // takes it with TTimelinePanel::SetOverview / ClearOverview).
  bool OverviewLoaded() const { return overviewLoaded_; }
  const OverviewBytes& OverviewColumns() const;
  const QPixmap* OverviewPicture() const { return overviewPicture_.isNull() ? nullptr : &overviewPicture_; }
  void AddOverviewListener(std::function<void()> listener) { overviewListeners_.push_back(std::move(listener)); }

  // ---- SongServices: content ----
  SongTypeFlags SongType(int song) override;
  std::string SongFile(int song, const std::string& suffix) override;
  void LoadSongHtmlPages(int song) override { controls_.LoadSongHtmlPages(song); }

  // ---- audio and video ----
  bool LoadWaveHeader() override;
  void OpenVideo(const std::string& path, std::function<void(bool ok)> opened) override;
  void CloseMedia() override;
  int32_t MediaEndTick() override;
  bool PrepareMedia(int32_t heardTick) override;
  void StartMedia() override;
  void StopMedia() override;
  bool VideoPositionMs(int64_t& ms) override;
  bool VideoEnded() override;
  void RestartVideoAt(int64_t ms) override;
  int32_t MidiHeardDelayMs() override;
  int32_t WaveOutputLatencyMs() override;
  void LoadOverview(int song, const SongTypeFlags& type) override;
  int64_t MediaEndSamples44k() override;

  // ---- page files ----
  bool ReadBarArray(int song) override;
  void ClearBarArray() override;
  bool ReadPageButtons(int song) override;
  void ClearPageButtons() override;
  bool LoadPageArchive(int song) override;

  // ---- the window's controls ----
  void SelectLoadedSongInBox() override { controls_.SelectLoadedSongInBox(); }
  void SongNotLoaded(int song) override { controls_.SongNotLoaded(song); }
  void ShowPlayType() override { controls_.ShowPlayType(); }
  void SongDisplaysChanged() override { controls_.SongDisplaysChanged(); }
  void RaisePlayButton() override { controls_.RaisePlayButton(); }
  void SongEndedInPlayAll() override { controls_.SongEndedInPlayAll(); }
  void PressPlayButton() override { controls_.PressPlayButton(); }
  void ResetSongControls(bool keepTemporary) override { controls_.ResetSongControls(keepTemporary); }

private:
  SongWindowControls& controls_;
  std::unique_ptr<MemoryZipObj> archive_;
  std::unique_ptr<MediaPlayer> media_;
  bool videoMissingSaid_ = false;  // the "no video back end" box, once a run
  bool overviewLoaded_ = false;
  QPixmap overviewPicture_;
  std::vector<std::function<void()>> overviewListeners_;
};
