// The main window's plain-code tests: the transport fixture (engine blocks,
// manual engine clock, virtual clock, recording port) plus the main-window
// state reset, a recording pump host and listener, and fake song services
// over MIDI files written to a temporary folder; and songs whose wave plays
// through the real wave output on a virtual audio device.
#pragma once
#include "audio/SongWave.h"
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioTime.h"
#include "audio/WaveOutput.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/SongServices.h"
#include "tests/song/SongTestSupport.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "tests/song/TransportTestSupport.h"
#include "tests/support/SoxFixtures.h"

// From mainwindow/ProgramEnvironment.h, whose TempFolder clashes with the
// song tests' folder class.
extern int SemitoneShift;

struct LitKey {
  int key, velocity;
  bool red;
  bool operator==(const LitKey&) const = default;
};

class RecordingListener : public PumpListener {
public:
  void KeyboardNote(int key, int velocity, bool red, int number) override {
    keys.push_back({key, velocity, red});
    numbers.push_back(number);
  }
  void GuitarNote(int, int, int note, int) override { guitar.push_back(note); }
  void StaffNote(uint16_t word, EventHandle) override { staff.push_back(word); }
  void ClearInstruments() override { ++clears; }
  void FollowPosition(bool) override { ++follows; }
  std::vector<LitKey> keys;
  std::vector<int> numbers;  // the track of each key
  std::vector<int> guitar;
  std::vector<uint16_t> staff;
  int clears = 0, follows = 0;
};

// Songs are numbers with a MIDI file (or a file of other bytes) in a folder.
class FakeSongs : public SongServices {
public:
  using SongServices::SongServices;
  std::map<int, std::string> midi;   // song -> full name
  std::map<int, SongTypeFlags> types;
  std::vector<int> archiveFails;     // songs whose archive is corrupt
  int raised = 0, pressed = 0, displaysChanged = 0;
  std::vector<int> archivesLoaded;

  SongTypeFlags SongType(int song) override {
    auto it = types.find(song);
    return it == types.end() ? SongTypeFlags{} : it->second;
  }
  std::string SongFile(int song, const std::string& suffix) override {
    if (suffix == ".MID" && midi.count(song)) return midi[song];
    return {};
  }
  bool LoadPageArchive(int song) override {
    archivesLoaded.push_back(song);
    return std::find(archiveFails.begin(), archiveFails.end(), song) == archiveFails.end();
  }
  bool ReadBarArray(int) override { return true; }
  void RaisePlayButton() override { ++raised; }
  void PressPlayButton() override { ++pressed; }
  void SongDisplaysChanged() override { ++displaysChanged; }
};

class MainWindowTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    ResetMainWindowState();
    ResetPlayQueue();
    ResetSongLoaderState();
    // A wave an earlier test loaded leaves its format behind.
    ResetSongWaveState();
    SetSongServices(&songs_);
    PumpHost host;
    host.post = [this](uint32_t m, uintptr_t w, intptr_t l) { pumpPosted_.push_back({m, w, l}); };
    host.send = [this](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      pumpSent_.push_back({m, w, l});
      if (m == WM_POSITION_CHANGED_ && onPosition_) onPosition_();
      return 0;
    };
    host.windowActive = [this] { return active_; };
    host.songEndedInPlayAll = [this] { ++playAllEnds_; };
    host.updateCaption = [this] { ++captions_; };
    pump_.SetHost(host);
    pump_.AddListener(&listener_);
    pump_.SetEnabled(true);
  }
  void TearDown() override {
    pump_.DropDeferred();
    SetSongServices(nullptr);
    ResetMainWindowState();
    ResetPlayQueue();
    TransportTest::TearDown();
  }

  static constexpr uint32_t WM_POSITION_CHANGED_ = 0x400 + 4;

  TCircBufEntry Entry(uint8_t kind, int64_t due = 0, uint16_t word = 0, uint32_t value = 0) {
    TCircBufEntry e;
    e.kind = kind;
    e.due = due;
    e.word = word;
    e.value = value;
    e.loadGeneration = CurrentLoadGeneration();
    return e;
  }
  void Push(const TCircBufEntry& e) { ASSERT_TRUE(CircBuf->TryPush(e)); }

  // A one-track song: notes at ticks 0 and 480 on channel 1, program 5 first.
  std::string WriteSong(const std::string& name, int note = 60) {
    TrackBytes t;
    t.Tempo(0, 500000).Ev(0, {0xC0, 5}).On(0, 0, note, 100).Off(240, 0, note).On(240, 0, note + 2, 100)
        .Off(240, 0, note + 2).End();
    return folder_.Write(name, Smf(0, 480, {t}));
  }
  void AddSong(int song, const std::string& path, bool archive = false) {
    songs_.midi[song] = path;
    SongTypeFlags f;
    f.midi = true;
    f.pageArchive = archive;
    f.barArray = archive;
    songs_.types[song] = f;
  }

  EventPump pump_;
  RecordingListener listener_;
  // The road reaches the test's pump through the services.
  FakeSongs songs_{pump_};
  TempFolder folder_;
  std::vector<PostedMessage> pumpPosted_, pumpSent_;
  std::function<void()> onPosition_;
  std::vector<uint8_t> deferredRun_;
  bool active_ = true;
  int playAllEnds_ = 0, captions_ = 0;
};

// Songs with a wave only, played through the real wave output.
class WaveSongs : public FakeSongs {
public:
  using FakeSongs::FakeSongs;
  std::map<int, std::string> wave;
  std::string SongFile(int song, const std::string& suffix) override {
    if (suffix == ".WAV" && wave.count(song)) return wave[song];
    return FakeSongs::SongFile(song, suffix);
  }
  bool LoadWaveHeader() override { return LoadSongWaveHeader(); }
  int32_t MediaEndTick() override {
    SetSongEndFromWave();
    return TimeVars->AudioEndTick;
  }
  bool PrepareMedia(int32_t) override { return PrepareWavePlayback(); }
  void StartMedia() override { StartWaveOutput(); }
  void StopMedia() override { CloseWavePlayback(); }
  void CloseMedia() override { CloseWavePlayback(); }
};

// The main window over wave songs: the audio alone plays on a virtual audio
// device, whose returned buffers wait until the test answers them.
class WaveSongTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SetSongServices(&waves_);
    auto v = std::make_unique<VirtualAudioDevice>(false);
    virt_ = v.get();
    ASSERT_TRUE(AudioOutput::Shared().UseDevice(std::move(v)));
    SetWaveAudioOutput(&AudioOutput::Shared());
    SetWaveOutPoster([this](uintptr_t device, intptr_t id) {
      std::lock_guard<std::mutex> lock(mutex_);
      returned_.push_back({device, id});
    });
    PreferredPlayMediaType = 0;  // the audio alone
    TransportHooks hooks = GetTransportHooks();
    hooks.startMedia = [] { StartWaveOutput(); };
    hooks.stopMedia = [] { CloseWavePlayback(); };
    SetTransportHooks(hooks);
  }
  void TearDown() override {
    CloseWavePlayback();
    SetWaveOutPoster(nullptr);
    SetWaveAudioOutput(nullptr);
    MainWindowTest::TearDown();
  }
  // Answers each buffer the stream returned as the main window does.
  void AnswerReturnedBuffers() {
    std::vector<std::pair<uintptr_t, intptr_t>> now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now.swap(returned_);
    }
    for (auto [device, id] : now) WMWaveOutDone(device, id);
  }

  WaveSongs waves_{pump_};
  SoxFolder sox_;
  VirtualAudioDevice* virt_ = nullptr;
  std::mutex mutex_;
  std::vector<std::pair<uintptr_t, intptr_t>> returned_;
};
