// The end of a song's audio: the wave output on a virtual stream returns its
// buffers as MM_WOM_DONE, and the last one ends the song; in play-all mode
// the next queued song follows exactly once.
#include <cstdlib>

#include "audio/AudioTime.h"
#include "audio/WaveOutput.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/MediaSync.h"
#include "platform/audio/AudioOutput.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/Transport.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/engine/Engine.h"
#include "tests/mainwindow/MainWindowTestSupport.h"

namespace {
class MediaEndTest : public WaveSongTest {
protected:
  // `sound`: sox's effects that make the wave.
  void AddWaveSong(int song, const std::string& name, const std::string& sound = "synth 0.3 sine 440") {
    ASSERT_TRUE(sox_.Sox("-n -r 44100 -c 2 -b 16 " + name + " " + sound));
    waves_.wave[song] = sox_.Path(name);
    SongTypeFlags f;
    f.audioTracks = 1;
    waves_.types[song] = f;
  }
  // Renders the stream and the engine, answering each returned buffer as
  // the main window does, until `done` or ten seconds of audio.
  template <class F>
  bool RunUntil(F done) {
    for (int i = 0; i < 10 * 44100 / 1024; ++i) {
      virt_->RenderFrames(1024);
      Step(23'000);
      AnswerReturnedBuffers();
      if (done()) return true;
    }
    return false;
  }
};

TEST_F(MediaEndTest, LastBufferEndsTheSongAndOneQueuedSongRaisesThePlayButton) {
  OpenRecordingPort();
  AddWaveSong(1, "AB001.WAV");
  PlaySongQueue({1}, false, 0);
  ASSERT_EQ(SongPlaying, 1);
  ASSERT_EQ(PlayMediaType, 0);
  ASSERT_TRUE(RunUntil([] { return SongPlaying == 0; }));
  EXPECT_EQ(waves_.raised, 1);
  EXPECT_EQ(CurrentSong, 1);  // still loaded
  EXPECT_EQ(TrackVars->MediaOnlyPlaying, 0);
  // Buffers a stop returned later change nothing.
  EXPECT_FALSE(RunUntil([] { return SongPlaying != 0; }));
  EXPECT_EQ(waves_.raised, 1);
}

TEST_F(MediaEndTest, PlayAllGoesOnWithTheNextSongExactlyOnce) {
  OpenRecordingPort();
  AddWaveSong(1, "AB001.WAV");
  AddWaveSong(2, "AB002.WAV");
  PlaySongQueue({1, 2}, false, 0);
  ASSERT_EQ(SongPlaying, 1);
  ASSERT_TRUE(RunUntil([] { return CurrentSong == 2; }));
  EXPECT_EQ(SongPlaying, 1);
  EXPECT_EQ(waves_.pressed, 2);
  ASSERT_TRUE(RunUntil([] { return CurrentSong == 1; }));  // after the last, the first
  EXPECT_EQ(waves_.pressed, 3);
  StopCurrentSong();
  EXPECT_EQ(SongPlaying, 0);
}

// While the wave plays the stream is locked to the engine's clock; when the
// device falls behind (it stopped for a while, as in an underrun), the media
// sync moves the engine's clock and the lock by that much, and no more.
TEST_F(MediaEndTest, TheEngineFollowsAStreamThatFellBehind) {
  OpenRecordingPort();
  AddWaveSong(1, "AB001.WAV", "synth 3 sine 440");
  PlaySongQueue({1}, false, 0);
  ASSERT_EQ(SongPlaying, 1);
  ASSERT_TRUE(WaveStreamLocked());
  auto run = [&](int64_t us) {
    for (int64_t t = 0; t < us; t += 1000) {
      Step(1000);
      virt_->Pump(Now());
    }
  };
  run(300'000);
  SyncMidiToMedia();
  const int64_t start = PlayStartUs();
  EXPECT_EQ(PlayStartUs(), start);  // in step: nothing moved
  EXPECT_LT(std::abs(WaveStreamSlipUs()), 1000);
  virt_->SetPaused(true);
  for (int i = 0; i < 200; ++i) Step(1000);
  virt_->SetPaused(false);
  EXPECT_NEAR(double(WaveStreamSlipUs()), 200'000.0, 1000.0);
  SyncMidiToMedia();
  SyncMidiToMedia();  // at once again: the engine has yet to take the shift
  run(20'000);
  EXPECT_NEAR(double(PlayStartUs() - start), 200'000.0, 1000.0);
  EXPECT_LT(std::abs(WaveStreamSlipUs()), 1000);
  SyncMidiToMedia();  // within the dead band: no second shift
  run(20'000);
  EXPECT_NEAR(double(PlayStartUs() - start), 200'000.0, 1000.0);
  StopCurrentSong();
  EXPECT_FALSE(WaveStreamLocked());
}

// Just after a loop wrap the engine is at the loop start while the heard
// position, a synth's latency behind, still lies before it: the position
// shown is never before the loop start.
TEST_F(MediaEndTest, TheHeardPositionInALoopIsNeverBeforeItsStart) {
  OpenRecordingPort();
  AddWaveSong(1, "AB001.WAV", "synth 3 sine 440");
  PlaySongQueue({1}, false, 0);
  ASSERT_TRUE(WaveStreamLocked());
  for (int64_t t = 0; t < 100'000; t += 1000) {
    Step(1000);
    virt_->Pump(Now());
  }
  LoopStartTick = 1920;
  LoopEndTick = 3840;
  LoopEnabled = 1;
  SyncMidiToMedia();
  EXPECT_GE(AudioSamplePosition, TickToSamplePosition(1920));
  LoopEnabled = 0;
  SyncMidiToMedia();
  EXPECT_LT(AudioSamplePosition, TickToSamplePosition(1920)) << "out of a loop: where it is heard";
  StopCurrentSong();
}

// With an audio output delay set (the MIDI synth sounds that much late), the
// wave starts that much after the frame of the start tick, so both are heard
// together. A latency table entry (DMA size and offset of the song's format)
// and the extra offset in ms move the wave ahead of the MIDI by the latency
// the formula gives, to the sample; the built-in entries (0) move nothing.
TEST_F(MediaEndTest, TheWaveStartsTheDelayAfterAndTheLatencyBeforeTheStartTick) {
  OpenRecordingPort();
  // Half a second of silence first: a wave ahead of the start tick starts
  // late by that much, and its onset still lies where it belongs.
  AddWaveSong(1, "AB001.WAV", "synth 1 sine 440 pad 0.5");
  struct Case {
    int delayMs;
    TDmaEntry entry;  // format 1: 16-bit stereo 44.1 kHz, 176,400 bytes a second
    int offsetMs;
    int shiftMs;      // the wave's first frame against the start tick's
  };
  const Case cases[] = {
      {0, {0, 0}, 0, 0},           // built-in: exact
      {100, {0, 0}, 0, 100},
      {0, {8820, 0}, 0, -75},      // round(13230 / 176.4)
      {0, {44100, 8820}, 0, -425}, // 375 + round(8820 / 176.4)
      {0, {0, 0}, 200, -200},
      {0, {0, 0}, -150, 150},
      {100, {4096, 0}, 30, 100 - 35 - 30},
  };
  const auto builtIn = DmaTable[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shiftMs);
    auto v = std::make_unique<VirtualAudioDevice>(true);
    virt_ = v.get();
    ASSERT_TRUE(AudioOutput::Shared().UseDevice(std::move(v)));
    // A stream that has run for a while: a start ahead of now lies on frames
    // already played (the outside synth's lock has no lead to spare).
    for (int64_t t = 0; t < 1'000'000; t += 1000) {
      Step(1000);
      virt_->Pump(Now());
    }
    virt_->ClearCapture();
    const int64_t captureStart = virt_->Position();
    UserSettings.AudioOutputDelay = c.delayMs;
    UserSettings.OffsetInMS = c.offsetMs;
    DmaTable[1] = c.entry;
    TimeVars->PlayPosition = 0;  // each case from the song's start
    PlaySongQueue({1}, false, 0);
    ASSERT_TRUE(WaveStreamLocked());
    const int64_t startFrame = AudioOutput::Shared().StampFrame(PlayStartUs(), 0);
    for (int64_t t = 0; t < 1'000'000; t += 1000) {
      Step(1000);
      virt_->Pump(Now());
    }
    const std::vector<float>& s = virt_->Captured();
    int64_t first = -1;
    for (size_t i = 0; i < s.size(); ++i)
      if (std::abs(s[i]) > 0.01f) {
        first = captureStart + int64_t(i / 2);
        break;
      }
    ASSERT_GE(first, 0) << "the wave was heard";
    // The sine's first sample is 0: the first loud one is the next.
    EXPECT_NEAR(double(first - 1 - 22050 - startFrame), c.shiftMs * 44.1, 1.0);
    StopCurrentSong();
  }
  UserSettings.AudioOutputDelay = 0;
  UserSettings.OffsetInMS = 0;
  DmaTable[1] = builtIn;
}
// A video song heard with its MIDI: the MIDI follows the video's position
// plus the audio output delay set (the synth sounds that much late, so it
// is started that much ahead).
class VideoSongs : public WaveSongs {
public:
  using WaveSongs::WaveSongs;
  int64_t positionMs = 0;
  bool VideoPositionMs(int64_t& ms) override {
    ms = positionMs;
    return true;
  }
};

TEST_F(MediaEndTest, TheMidiOfAVideoSongFollowsTheVideoByTheAudioOutputDelay) {
  VideoSongs video{pump_};
  SetSongServices(&video);
  video.positionMs = 1000;
  LoadedSongIsVideo = 1;
  Switches->SyncMode = 1;
  struct Case {
    uint8_t playType;
    int delayMs;
    int expectedMs;
  } cases[] = {{2, 0, 1000}, {2, 200, 1200}, {0, 200, 1000}};  // the video alone: no MIDI to lead
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.playType) + " / " + std::to_string(c.delayMs));
    PlayMediaType = c.playType;
    UserSettings.AudioOutputDelay = c.delayMs;
    SyncMidiToMedia();
    EXPECT_EQ(TimeVars->PlayPosition.load(), WaveMsToTick(c.expectedMs, false));
  }
  UserSettings.AudioOutputDelay = 0;
  LoadedSongIsVideo = 0;
  PlayMediaType = 0;
  SetSongServices(&waves_);
}
}  // namespace
