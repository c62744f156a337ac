// Through the built-in synthesizer, rendered on the virtual audio device:
// the onsets of a fixture (found by aubioonset in the written file) follow
// the tempo map, and fine tuning of +50 cents moves an A4 to 452.9 Hz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "TransportTestSupport.h"
#include "platform/engine/SynthPort.h"

namespace {
namespace fs = std::filesystem;

// 16-bit stereo PCM at 44.1 kHz.
void WriteWav(const fs::path& path, const std::vector<int16_t>& stereo) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  uint32_t bytes = uint32_t(stereo.size() * 2);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(bytes));
}

// Runs a command and returns what it printed (empty when it could not run).
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// The strongest frequency between lo and hi Hz in the left channel from
// frame `first` for `count` frames (Hann window; scanned in 0.01 Hz steps
// around the best 1 Hz step).
double PeakFrequency(const std::vector<float>& stereo, size_t first, size_t count, double lo, double hi) {
  std::vector<double> x(count);
  for (size_t i = 0; i < count; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count - 1));
    x[i] = stereo[2 * (first + i)] * w;
  }
  auto power = [&](double f) {
    double c = 2 * std::cos(2 * std::numbers::pi * f / 44100), s1 = 0, s2 = 0;
    for (double v : x) {
      double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;  // Goertzel
  };
  double best = lo, bestPower = -1;
  for (double f = lo; f <= hi; f += 1.0)
    if (double p = power(f); p > bestPower) bestPower = p, best = f;
  double fine = best;
  for (double f = best - 1; f <= best + 1; f += 0.01)
    if (double p = power(f); p > bestPower) bestPower = p, fine = f;
  return fine;
}

class TransportSynthTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    if (!fs::exists(SynthSoundFont())) GTEST_SKIP() << "no SoundFont at " << SynthSoundFont();
    auto device = std::make_unique<VirtualAudioDevice>(true);
    audio_ = device.get();
    ASSERT_TRUE(AudioOutput::Shared().UseDevice(std::move(device)));
    PortVars->OutputDevice[1] = 0;  // the built-in synthesizer
    ASSERT_TRUE(OpenMidiOut(1)) << EngineLastError();
    PortVars->OpenOutputs = 1;
    dir_ = fs::temp_directory_path() / ("kf_transport_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    TransportTest::TearDown();
    std::error_code ec;
    if (!std::getenv("KF_KEEP")) fs::remove_all(dir_, ec);  // KF_KEEP=1 keeps the rendered files
  }
  // One dry part on a channel: no reverb or chorus tails.
  static void OnePart(uint8_t channel, uint8_t patch) {
    PartCount = 1;
    TrackSettings.PartChannel[1] = channel;
    TrackSettings.PartPatch[1] = patch;
    TrackSettings.PartVolume[1] = 127;
    TrackSettings.PartReverb[1] = 0;
    TrackSettings.PartChorus[1] = 0;
    TrackSettings.PartPan[1] = 64;
  }
  // Plays the loaded song from tick 0 for `us` and returns the frames rendered.
  const std::vector<float>& Render(int64_t us, bool fromSilence = true) {
    if (fromSilence) audio_->ClearCapture();
    TimeVars->PlayPosition = 0;
    SeekAllTracks(0);
    EXPECT_TRUE(StartPlayback());
    RunUntil(Now() + us);
    StopPlayback();
    return audio_->Captured();
  }

  fs::path dir_;
};

TEST_F(TransportSynthTest, OnsetsFollowTheTempoMapWithinAMillisecond) {
  if (RunCommand("command -v aubioonset").empty()) GTEST_SKIP() << "aubioonset (aubio-tools) is not installed";
  LoadFixture("onsets.mid");
  OnePart(10, 0);
  // A lead-in of 70 blocks of silence, so the first onset is not at the
  // file's start; the song then starts on a block edge (frame 4480).
  audio_->ClearCapture();
  RunUntil(kStartUs + 101'588);
  const std::vector<float>& audio = Render(3'300'000, false);
  ASSERT_GT(audio.size(), size_t(2 * 44100 * 3));
  fs::path wav = dir_ / "onsets.wav";
  std::vector<int16_t> pcm = audio_->CapturedInt16();
  WriteWav(wav, pcm);

  // The silence level follows the synthesizer's gain (-50 dB at FluidSynth's own 0.2).
  const int silenceDb = int(std::lround(-50 + 20 * std::log10(kSynthGain / 0.2)));
  std::istringstream lines(RunCommand("aubioonset -i '" + wav.string() + "' -B 512 -H 64 -s " +
                                      std::to_string(silenceDb) + " -t 0.5 -T ms 2>/dev/null"));
  std::vector<double> found;
  for (double ms; lines >> ms;) found.push_back(ms);
  // Claves every 256 ticks from 0 to 3072; 147, 105 then 175 bpm. Each note
  // starts on an edge of the synthesizer's 64-frame blocks (make_fixtures.py).
  std::vector<double> expected;
  for (int32_t tick = 0; tick <= 3072; tick += 256) expected.push_back(MsAtTick(tick));
  ASSERT_EQ(found.size(), expected.size()) << lines.str();
  // The first note sounds when playback starts (aubio reports onsets a
  // hop or two late; that delay is the same for every onset).
  EXPECT_NEAR(found[0], 101.588, 5.0);
  for (size_t i = 1; i < found.size(); ++i) {
    SCOPED_TRACE("onset " + std::to_string(i));
    EXPECT_NEAR(found[i] - found[0], expected[i] - expected[0], 1.0);
  }
  // The tempo changes are where the map says: 870.7 ms and 2089.8 ms.
  EXPECT_NEAR(expected[4], 1024 * 1000.0 / 1176, 1e-6);
  EXPECT_NEAR(expected[8], 1024 * 1000.0 / 1176 + 1024 * 1000.0 / 840, 1e-6);
}

TEST_F(TransportSynthTest, FineTuningOfFiftyCentsRaisesA4To452Point9Hz) {
  LoadFixture("a4.mid");
  OnePart(1, 21);  // accordion: steady, and within a cent of 440 Hz in the default SoundFont
  struct Case {
    uint8_t mediaType;
    int16_t cents;
    double hz;
  };
  // With audio playing MIDI follows the audio's pitch; MIDI alone stays at 440.
  const Case cases[] = {{2, 50, 440.0 * std::pow(2.0, 50.0 / 1200)}, {1, 50, 440.0}};
  double measured[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.mediaType));
    PlayMediaType = c.mediaType;
    PitchCents = c.cents;
    const std::vector<float>& audio = Render(1'500'000);
    ASSERT_GT(audio.size(), size_t(2 * 44100));
    measured[i] = PeakFrequency(audio, 22050, 22050, 400, 500);  // 0.5 s .. 1.0 s
    EXPECT_NEAR(measured[i], c.hz, 0.5);
  }
  EXPECT_NEAR(1200 * std::log2(measured[0] / measured[1]), 50.0, 1.0) << "cents between the two";
}
}  // namespace
