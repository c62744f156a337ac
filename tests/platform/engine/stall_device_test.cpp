// A wave and MIDI song started on the real ALSA device while its PCM takes
// nothing (a sound server answering a new stream late; the PCM of
// tests/support/alsa_stall), on the real clock: the song stands still with
// the device, and its first note sounds with the wave's first frame, not
// the wait later.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "EngineTestSupport.h"
#include "platform/audio/AlsaPcmDevice.h"
#include "platform/engine/SynthPort.h"
#include "tests/support/StallPcm.h"

namespace {
// The wave as the stream plays it: a click on the right channel only, at
// the stream frame given.
class WaveClick : public AudioSource {
public:
  explicit WaveClick(int64_t frame) : frame_(frame) {}
  void Render(float* out, int frames, int64_t first) override {
    if (frame_ >= first && frame_ < first + frames) out[2 * (frame_ - first) + 1] += 0.5f;
  }

private:
  int64_t frame_;
};

class StallDeviceTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!std::filesystem::exists(kDefaultSoundFont)) GTEST_SKIP() << "no " << kDefaultSoundFont;
    clock_.reset();  // the device paces itself by the real clock
    AudioOutput::Shared().SetAlsaDeviceName("kfstall_first");
    PortVars->OutputDevice[2] = 0;  // the built-in synthesizer
    ASSERT_TRUE(OpenMidiOut(2)) << EngineLastError();
  }
  void TearDown() override {
    StopClock();
    AudioOutput::Shared().UnlockStream();
    EngineTest::TearDown();
  }
  // The engine's ticks on the real clock, about one a millisecond.
  template <class F>
  void RunUntil(int64_t untilUs, F each) {
    while (NowUs() < untilUs) {
      EngineAdvance(NowUs());
      each();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  StallPcm pcm_{{{"kfstall_first", 0, true}, {"kfstall", 500, true}}};
};

TEST_F(StallDeviceTest, AWaveAndMidiSongStartedWhileThePcmTakesNothingKeepsItsFirstNoteOnTheWavesClick) {
  SongBuilder s;
  s.Event(1, 0, 0xB9, 91, 0);  // dry: the click ends in silence
  s.Event(1, 0, 0xB9, 93, 0);
  s.Note(1, 96, 9, 76, 127, 120);  // 0.1 s in: due while the PCM still takes nothing
  s.Commit();
  TimeVars->SongEnd = 960;
  TrackVars->TrackPort[1] = 2;
  AudioOutput& out = AudioOutput::Shared();
  // A fresh stream, which the PCM keeps waiting for half a second.
  ASSERT_TRUE(out.UseDevice(std::make_unique<AlsaPcmDevice>("kfstall")));
  const int64_t openUs = NowUs();
  auto* device = static_cast<AlsaPcmDevice*>(out.Device());
  while (device->FramesWritten() < device->BufferFrames() && NowUs() < openUs + 300'000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(device->FramesWritten(), device->BufferFrames()) << "the first fill, and no more";
  // The wave starts as the program starts it: a lock far enough ahead, its
  // first frame where the start tick sounds; its click with the note.
  const int64_t startUs = NowUs();
  const int64_t frame = out.FrameAtTime(startUs) + out.LatencyFrames() + FramesInUs(50'000);
  out.LockStream(startUs, frame);
  WaveClick wave(frame + FramesInUs(100'000));
  ASSERT_TRUE(out.Mixer().AddSource(&wave));
  StartNextPlayAt(startUs);
  ASSERT_TRUE(BeginPlay(0));
  RunUntil(openUs + 350'000, [&] {
    EXPECT_TRUE(out.DeviceStarting());
    EXPECT_EQ(TimeVars->PlayPosition.load(), 0) << "the song moved on while nothing could be heard";
  });
  RunUntil(openUs + 1'300'000, [] {});
  EXPECT_FALSE(out.DeviceStarting());
  StopClock();
  out.Close();
  out.Mixer().RemoveSource(&wave);

  const std::vector<int16_t> pcm = pcm_.Samples("kfstall");
  int64_t click = -1, note = -1;
  for (size_t f = 0; f * 2 + 1 < pcm.size(); ++f) {
    if (click < 0 && pcm[f * 2 + 1] > 8000) click = int64_t(f);
    if (note < 0 && std::abs(pcm[f * 2]) > 2) note = int64_t(f);
  }
  ASSERT_EQ(click, frame + FramesInUs(100'000)) << "the wave's click";
  ASSERT_GE(note, 0) << "the first note was lost";
  EXPECT_LT(std::abs(note - click), 221) << "within 5 ms of the wave's click";
}
}  // namespace
