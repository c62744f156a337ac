// The end of a song's audio: the wave output on a virtual stream returns its
// buffers as MM_WOM_DONE, and the last one ends the song; in play-all mode
// the next queued song follows exactly once.
#include <cstdlib>

#include "audio/AudioTime.h"
#include "audio/WaveOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/engine/Engine.h"
#include "tests/mainwindow/MainWindowTestSupport.h"

namespace {
class MediaEndTest : public WaveSongTest {
protected:
  void AddWaveSong(int song, const std::string& name) {
    ASSERT_TRUE(sox_.Sox("-n -r 44100 -c 2 -b 16 " + name + " synth 0.3 sine 440"));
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
  ASSERT_TRUE(sox_.Sox("-n -r 44100 -c 2 -b 16 AB001.WAV synth 3 sine 440"));
  waves_.wave[1] = sox_.Path("AB001.WAV");
  SongTypeFlags f;
  f.audioTracks = 1;
  waves_.types[1] = f;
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
  run(20'000);
  EXPECT_NEAR(double(PlayStartUs() - start), 200'000.0, 1000.0);
  EXPECT_LT(std::abs(WaveStreamSlipUs()), 1000);
  SyncMidiToMedia();  // within the dead band: no second shift
  run(20'000);
  EXPECT_NEAR(double(PlayStartUs() - start), 200'000.0, 1000.0);
  StopCurrentSong();
  EXPECT_FALSE(WaveStreamLocked());
}
}  // namespace
