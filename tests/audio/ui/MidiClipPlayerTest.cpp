// The ".MID" clip player on a virtual sound device: its length against what
// mido says of the file, playing to the end, and files it refuses.
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "audio/ui/MidiClipPlayer.h"
#include "audio/ui/TMediaForm.h"
#include "platform/audio/AlsaPcmDevice.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/ui/Clock.h"
#include "tests/support/SoxFixtures.h"

namespace {
// Four beats at 120 bpm, then a tempo change to 60 bpm and four more:
// 2 + 4 = 6 seconds (mido's length).
constexpr char kMakeMidi[] = R"(/usr/bin/python3 -c "
import mido
f = mido.MidiFile(ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('program_change', program=0, time=0))
for i in range(8):
    if i == 4: t.append(mido.MetaMessage('set_tempo', tempo=1000000, time=0))
    t.append(mido.Message('note_on', note=60 + i, velocity=90, time=0))
    t.append(mido.Message('note_off', note=60 + i, velocity=0, time=480))
f.save('clip.mid')
print(f.length)
")";

class MidiClipPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto v = std::make_unique<VirtualAudioDevice>(true);
    virt_ = v.get();
    ASSERT_TRUE(output_.UseDevice(std::move(v)));
  }
  void TearDown() override { output_.Close(); }
  AudioOutput output_;
  VirtualAudioDevice* virt_ = nullptr;
  SoxFolder dir_;
};

TEST_F(MidiClipPlayerTest, LengthMatchesTheFileAndItPlaysToTheEndWithSound) {
  const std::string said = dir_.Output(kMakeMidi);
  const double midoSeconds = std::atof(said.c_str());
  ASSERT_NEAR(midoSeconds, 6.0, 0.01) << said;
  MidiClipPlayer player(output_);
  ASSERT_TRUE(player.Open(dir_.Path("clip.mid"))) << player.LastError();
  EXPECT_NEAR(player.LengthMs(), midoSeconds * 1000, 10);
  EXPECT_EQ(player.VideoWidth(), 0);

  player.Play();
  virt_->RenderFrames(44100);
  EXPECT_NEAR(player.PositionMs(), 1000, 5);
  float peak = 0;
  for (float s : virt_->Captured()) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.01f) << "the notes are heard";
  for (int i = 0; i < 10 && !player.EndReached(); ++i) virt_->RenderFrames(44100);
  EXPECT_TRUE(player.EndReached());
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(player.PositionMs(), player.LengthMs()) << "notes ring out after the end; the position stops there";

  // Played again, it starts from the top.
  player.Play();
  virt_->RenderFrames(4410);
  EXPECT_NEAR(player.PositionMs(), 100, 5);
  player.Stop();
  virt_->RenderFrames(4410);
  EXPECT_NEAR(player.PositionMs(), 100, 5) << "stopped: the position stays";
}

TEST_F(MidiClipPlayerTest, TheClipWindowReportsTheFilesLength) {
  const double midoSeconds = std::atof(dir_.Output(kMakeMidi).c_str());
  ClipPlayerFactory previous = SetClipPlayerFactory([this](const std::string& ext) -> std::unique_ptr<ClipPlayer> {
    if (ext != ".MID") return nullptr;
    return std::make_unique<MidiClipPlayer>(output_);
  });
  TMediaForm form({dir_.Path("clip.mid"), "Clip"});
  EXPECT_TRUE(form.Load());
  EXPECT_NEAR(form.LengthMs(), midoSeconds * 1000, 10);
  EXPECT_FALSE(form.IsVideo());
  SetClipPlayerFactory(previous);
  EXPECT_EQ(MakeMidiClipPlayer(".WAV"), nullptr);
  EXPECT_NE(MakeMidiClipPlayer(".MID"), nullptr);
}

TEST_F(MidiClipPlayerTest, RefusesWhatIsNotAMidiFile) {
  const std::string wav = dir_.Path("not.mid");
  ASSERT_TRUE(dir_.Sox("-n -r 44100 -c 1 -b 16 not.wav trim 0 0.1"));
  std::filesystem::rename(dir_.Path("not.wav"), wav);
  const std::string truncated = dir_.Path("cut.mid");
  std::ofstream(truncated, std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\1\0", 22);
  for (const std::string& path : {wav, truncated, dir_.Path("missing.mid")}) {
    SCOPED_TRACE(path);
    MidiClipPlayer player(output_);
    EXPECT_FALSE(player.Open(path));
    EXPECT_FALSE(player.LastError().empty());
  }
}

// The program falls quiet before a clip (it stops the song first), and a
// stream that stayed silent for three seconds stops and sleeps. ALSA's own
// null device takes frames as fast as they come, so that silence passes at
// once. The clip is asked for ten seconds after the program fell quiet: the
// clock every part reads (NowUs) is moved on by those ten seconds while the
// stream sleeps and then runs on in real time from there, so the stream wakes
// to a clock ten seconds later, as after a real wait, without the test
// waiting. The clip window opened then starts the stream again and is heard.
TEST(MidiClipFromQuiet, AClipWindowOpenedTenSecondsAfterTheProgramFellQuietSoundsAtOnce) {
  SoxFolder dir;
  dir.Output(kMakeMidi);
  AudioOutput output;
  auto device = std::make_unique<AlsaPcmDevice>("null");
  AlsaPcmDevice* alsa = device.get();
  if (!output.UseDevice(std::move(device))) GTEST_SKIP() << "ALSA's null device cannot be opened";
  const int64_t quietSinceUs = NowUs();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alsa->Idle(); }, 10000)) << "the quiet stream did not stop";
  // Real time plus the wait still missing to ten seconds of quiet.
  const int64_t skipUs = std::max<int64_t>(0, 10'000'000 - (NowUs() - quietSinceUs));
  auto real = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  VirtualClock later(real() + skipUs);
  std::atomic<bool> stop{false};
  std::thread runs([&] {
    while (!stop.load()) {
      later.SetUs(real() + skipUs);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      t.join();
    }
  } join{stop, runs};
  ASSERT_TRUE(alsa->Idle()) << "the stream woke before the clip";
  EXPECT_GE(NowUs() - quietSinceUs, 10'000'000);
  std::string error;
  ASSERT_TRUE(output.StartCapture(dir.Path("heard.wav"), &error)) << error;
  ClipPlayerFactory previous = SetClipPlayerFactory([&](const std::string& ext) -> std::unique_ptr<ClipPlayer> {
    return ext == ".MID" ? std::make_unique<MidiClipPlayer>(output) : nullptr;
  });
  TMediaForm form({dir.Path("clip.mid"), "Clip"});
  ASSERT_TRUE(form.Load());
  const int64_t shownUs = NowUs();
  form.show();
  const bool moved = QTest::qWaitFor([&] { return form.Player() && form.Player()->PositionMs() >= 200; }, 3000);
  const int64_t tookUs = NowUs() - shownUs;
  ASSERT_TRUE(moved) << "the clip did not move from 0:00";
  EXPECT_LT(tookUs, 500'000);
  form.close();
  SetClipPlayerFactory(previous);
  output.StopCapture();
  std::ifstream in(dir.Path("heard.wav"), std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int peak = 0;
  for (size_t i = 44; i + 1 < b.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8))));
  EXPECT_GT(peak, 300) << "the clip was not heard (" << b.size() << " bytes captured)";
}
}  // namespace
