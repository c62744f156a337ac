// The wave-out source: buffers in, in order, each returned once; the format
// conversions; position at the DAC, frozen while paused; reset and close.
#include "platform/audio/WaveOutDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "tests/support/SoxFixtures.h"

namespace {
class WaveOutTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto v = std::make_unique<VirtualAudioDevice>();
    virt = v.get();
    ASSERT_TRUE(output.UseDevice(std::move(v)));
  }
  void TearDown() override { output.Close(); }
  WaveOutDevice::DoneCallback Recorder() {
    return [this](WaveOutHeader* h) {
      std::lock_guard<std::mutex> lock(mutex);
      returned.push_back(h);
    };
  }
  WaveOutHeader* Queue(WaveOutDevice& dev, const std::vector<uint8_t>& bytes) {
    auto h = std::make_unique<WaveOutHeader>();
    h->data = bytes.data();
    h->length = uint32_t(bytes.size());
    EXPECT_EQ(WaveOutDevice::Prepare(h.get()), kWaveOutOk);
    EXPECT_EQ(dev.Write(h.get()), kWaveOutOk);
    headers.push_back(std::move(h));
    return headers.back().get();
  }
  // 20,000 stereo frames of distinct samples on an opened device, a pause set
  // on frame 5555 once the first 1000 have played.
  std::vector<int16_t> PlayRampPausingAt5555(WaveOutDevice& dev);
  AudioOutput output;
  VirtualAudioDevice* virt = nullptr;
  std::vector<std::vector<uint8_t>> kept;
  std::mutex mutex;
  std::vector<WaveOutHeader*> returned;
  std::vector<std::unique_ptr<WaveOutHeader>> headers;
};

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  for (int16_t s : samples) {
    b.push_back(uint8_t(s & 0xFF));
    b.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return b;
}

std::vector<int16_t> WaveOutTest::PlayRampPausingAt5555(WaveOutDevice& dev) {
  EXPECT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
  std::vector<int16_t> samples;
  for (int i = 0; i < 2 * 20000; ++i) samples.push_back(int16_t(i % 30011 + 1));
  kept.push_back(Pcm16(samples));
  Queue(dev, kept.back());
  virt->ClearCapture();
  virt->RenderFrames(1000);
  EXPECT_EQ(dev.PauseAtFrame(5555), kWaveOutOk);
  return samples;
}

TEST_F(WaveOutTest, At44kStereoSixteenBitBuffersComeOutSampleForSampleAndReturnInOrder) {
  WaveOutDevice dev(&output);
  ASSERT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
  std::vector<int16_t> all;
  std::vector<std::vector<uint8_t>> bufs;
  const int sizes[] = {1000, 7, 4096, 333};  // frames; odd sizes cross render chunks
  int v = -32768;
  for (int n : sizes) {
    std::vector<int16_t> s;
    for (int i = 0; i < 2 * n; ++i, v = (v + 7919) % 65536 - 32768) s.push_back(int16_t(v));
    all.insert(all.end(), s.begin(), s.end());
    bufs.push_back(Pcm16(s));
  }
  for (auto& b : bufs) Queue(dev, b);
  EXPECT_EQ(dev.QueuedBuffers(), 4);
  virt->RenderFrames(int64_t(all.size() / 2) + 500);  // 500 frames starved at the end
  const std::vector<int16_t> out = virt->CapturedInt16();
  ASSERT_EQ(out.size(), all.size() + 1000);
  EXPECT_TRUE(std::equal(all.begin(), all.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + long(all.size()), out.end(), [](int16_t s) { return s == 0; }));
  ASSERT_EQ(returned.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(returned[i], headers[i].get());
    EXPECT_EQ(returned[i]->flags & (kWaveHdrDone | kWaveHdrInQueue), kWaveHdrDone);
  }
  // The position stopped where the data ended.
  EXPECT_EQ(dev.PositionBytes(), int64_t(all.size() * 2));
  EXPECT_EQ(dev.Close(), kWaveOutOk);
}

TEST_F(WaveOutTest, EverySampleWidthAndMonoConvert) {
  const struct {
    WaveOutFormat format;
    std::vector<uint8_t> bytes;
    std::vector<float> expected;  // L R of each frame
  } cases[] = {
      {{1, 44100, 8}, {0x00, 0x80, 0xFF}, {-1.0f, -1.0f, 0.0f, 0.0f, 127 / 128.0f, 127 / 128.0f}},
      {{2, 44100, 8}, {0x40, 0xC0}, {-0.5f, 0.5f}},
      {{1, 44100, 16}, {0x00, 0x40}, {0.5f, 0.5f}},
      {{2, 44100, 24}, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x3F}, {-1.0f, 0x3FFFFF / 8388608.0f}},
      {{2, 44100, 32}, {0, 0, 0, 0x40, 0, 0, 0, 0xC0}, {0.5f, -0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.bits * 10 + c.format.channels);
    WaveOutDevice dev(&output);
    returned.clear();
    ASSERT_EQ(dev.Open(c.format, Recorder()), kWaveOutOk);
    virt->ClearCapture();
    Queue(dev, c.bytes);
    virt->RenderFrames(int64_t(c.expected.size() / 2));
    ASSERT_EQ(virt->Captured().size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(virt->Captured()[i], c.expected[i]) << i;
    EXPECT_EQ(returned.size(), 1u);
    EXPECT_EQ(dev.Close(), kWaveOutOk);
  }
}

TEST_F(WaveOutTest, PauseFreezesOnlyThisSourceResetReturnsAllAndZeroesThePosition) {
  WaveOutDevice dev(&output);
  ASSERT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
  EXPECT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutAllocated);
  EXPECT_EQ(dev.Pause(), kWaveOutOk);  // before the first write
  std::vector<uint8_t> a = Pcm16(std::vector<int16_t>(2000, 1000));
  std::vector<uint8_t> b = Pcm16(std::vector<int16_t>(2000, 2000));
  Queue(dev, a);
  Queue(dev, b);
  virt->RenderFrames(500);
  EXPECT_EQ(dev.PositionBytes(), 0);  // paused: nothing played
  dev.Restart();
  virt->RenderFrames(300);
  EXPECT_EQ(dev.PositionBytes(), 300 * 4);
  dev.Pause();
  virt->RenderFrames(400);  // the stream goes on, the position does not
  EXPECT_EQ(dev.PositionBytes(), 300 * 4);
  EXPECT_EQ(virt->Position(), 1200);
  EXPECT_EQ(dev.Close(), kWaveOutStillPlaying);
  EXPECT_EQ(dev.Reset(), kWaveOutOk);
  ASSERT_EQ(returned.size(), 2u);
  EXPECT_EQ(returned[0]->data, a.data());
  EXPECT_EQ(returned[1]->data, b.data());
  EXPECT_EQ(dev.PositionBytes(), 0);
  EXPECT_EQ(dev.QueuedBuffers(), 0);
  EXPECT_EQ(dev.Close(), kWaveOutOk);
  EXPECT_EQ(output.Mixer().SourceCount(), 0);
}

TEST_F(WaveOutTest, SoftwareVolumeScalesThisSourceOnly) {
  WaveOutDevice dev(&output);
  ASSERT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
  dev.SetVolume(0.25f);
  std::vector<uint8_t> b = Pcm16({16384, -16384, 8192, 0});
  Queue(dev, b);
  virt->RenderFrames(2);
  const std::vector<float> expected = {0.125f, -0.125f, 0.0625f, 0.0f};
  EXPECT_EQ(virt->Captured(), expected);
}

TEST_F(WaveOutTest, QueryRefusesWhatCannotPlay) {
  const WaveOutFormat bad[] = {{0, 44100, 16}, {3, 44100, 16}, {2, 0, 16}, {2, 44100, 12}, {2, 44100, 0}};
  for (const auto& f : bad) {
    SCOPED_TRACE(f.channels * 1000 + f.bits);
    EXPECT_EQ(WaveOutDevice::Query(f), kWaveOutBadFormat);
    WaveOutDevice dev(&output);
    EXPECT_EQ(dev.Open(f, nullptr), kWaveOutBadFormat);
  }
  EXPECT_EQ(WaveOutDevice::Query({1, 11025, 8}), kWaveOutOk);
  WaveOutHeader unprepared;
  WaveOutDevice dev(&output);
  ASSERT_EQ(dev.Open({2, 44100, 16}, nullptr), kWaveOutOk);
  EXPECT_EQ(dev.Write(&unprepared), kWaveOutUnprepared);
}

TEST_F(WaveOutTest, OtherRatesAndSpeedsChangeTheLengthByTheirRatio) {
  const struct {
    int rate;
    double speed;
  } cases[] = {{22050, 1.0}, {48000, 1.0}, {44100, 2.0}, {44100, 0.5}, {96000, 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate * 10 + c.speed);
    WaveOutDevice dev(&output);
    returned.clear();
    ASSERT_EQ(dev.Open({2, c.rate, 16}, Recorder()), kWaveOutOk);
    dev.SetSpeed(c.speed);
    const int frames = c.rate;  // one second
    std::vector<uint8_t> data = Pcm16(std::vector<int16_t>(size_t(2 * frames), 8000));
    Queue(dev, data);
    virt->ClearCapture();
    virt->RenderFrames(200000);
    int64_t expected = int64_t(44100 / c.speed);
    int64_t played = dev.PositionFrames44k();
    EXPECT_NEAR(double(played), double(expected), 256.0);
    // At the file's rate, the position is the bytes of output-domain frames.
    EXPECT_NEAR(double(dev.PositionBytes()), double(played) * c.rate / 44100 * 4, 4.0);
    EXPECT_EQ(returned.size(), 1u);
    EXPECT_EQ(dev.Close(), kWaveOutOk);
  }
}

// The end of a resampled stream: the converter's tail plays too, and the
// last buffer comes back only once its last frame has been rendered (the
// virtual device has no delay). Lengths against sox's speed effect.
TEST_F(WaveOutTest, AResampledStreamPlaysToItsLastFrameAsLongAsSoxSpeedMakesIt) {
  SoxFolder dir;
  ASSERT_TRUE(dir.Sox("-n -b 16 -c 2 -r 44100 -e signed in.raw synth 0.5 whitenoise gain -12"));
  const std::vector<uint8_t> data = dir.Bytes("in.raw");
  const int frames = int(data.size() / 4);
  ASSERT_GT(frames, 4 * 4096);
  const double semitone7 = std::exp2(7.0 / 12.0);
  for (double speed : {0.5, 0.75, 1.5, 2.0, semitone7, 1.0 / semitone7}) {
    SCOPED_TRACE(speed);
    ASSERT_TRUE(dir.Sox("-r 44100 -c 2 -b 16 -e signed -t raw in.raw -t raw out.raw speed " + std::to_string(speed)));
    const int64_t soxFrames = int64_t(dir.Bytes("out.raw").size() / 4);
    WaveOutDevice dev(&output);
    returned.clear();
    headers.clear();
    ASSERT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
    dev.SetSpeed(speed);
    // Four buffers of uneven size, the last one marked as the end.
    std::vector<std::vector<uint8_t>> parts;
    const size_t cuts[] = {0, 4 * 3001, 4 * 11000, 4 * 15777, data.size()};
    for (int i = 0; i < 4; ++i) parts.emplace_back(data.begin() + long(cuts[i]), data.begin() + long(cuts[i + 1]));
    for (auto& b : parts) Queue(dev, b);
    ASSERT_EQ(dev.MarkEndOfInput(), kWaveOutOk);
    virt->ClearCapture();
    int64_t rendered = 0;
    while (returned.size() < 4 && rendered < 4 * frames) {
      virt->RenderFrames(256);
      rendered += 256;
    }
    ASSERT_EQ(returned.size(), 4u);
    const int64_t played = dev.PositionFrames44k();
    EXPECT_NEAR(double(played), double(soxFrames), 4.0);
    // Nothing sounds after the end, and the last frames are not silence.
    const std::vector<float>& cap = virt->Captured();
    ASSERT_GE(int64_t(cap.size() / 2), played);
    EXPECT_TRUE(std::all_of(cap.begin() + 2 * played, cap.end(), [](float v) { return v == 0.0f; }));
    float tail = 0;
    for (int64_t i = std::max<int64_t>(played - 64, 0); i < played; ++i) tail = std::max(tail, std::fabs(cap[size_t(2 * i)]));
    EXPECT_GT(tail, 0.01f);
    EXPECT_EQ(dev.Close(), kWaveOutOk);
  }
}

// A pause scheduled on a stream frame stops the wave exactly there; the
// restart goes on with the next frame of the wave, none lost or repeated.
TEST_F(WaveOutTest, APauseOnAFrameStopsThereAndTheRestartGoesOnWithTheNextFrame) {
  WaveOutDevice dev(&output);
  const std::vector<int16_t> samples = PlayRampPausingAt5555(dev);
  ASSERT_FALSE(HasFailure());
  virt->RenderFrames(9000);  // to stream frame 10000: 4445 frames of silence
  EXPECT_TRUE(dev.IsPaused());
  EXPECT_EQ(dev.PositionFrames44k(), 5555);
  ASSERT_EQ(dev.RestartAtFrame(12000), kWaveOutOk);
  virt->RenderFrames(10000);
  const std::vector<int16_t> out = virt->CapturedInt16();
  ASSERT_EQ(out.size(), size_t(2 * 20000));
  for (int f = 0; f < 20000; ++f) {
    int16_t want = f < 5555 ? samples[size_t(2 * f)] : f < 12000 ? 0 : samples[size_t(2 * (5555 + f - 12000))];
    ASSERT_EQ(out[size_t(2 * f)], want) << "frame " << f;
  }
  dev.Reset();
}

// A resume whose device kept its queued frames: the restart comes on the
// frame of a pause that the stream has not reached yet, and the wave plays on
// through it as if it had never paused: every frame once, in order.
TEST_F(WaveOutTest, ARestartOnAPauseFrameNotYetReachedPlaysOnWithoutABreak) {
  WaveOutDevice dev(&output);
  const std::vector<int16_t> samples = PlayRampPausingAt5555(dev);
  ASSERT_FALSE(HasFailure());
  virt->RenderFrames(2000);  // the stream stood still here, short of the pause
  ASSERT_EQ(dev.RestartAtFrame(5555), kWaveOutOk);
  virt->RenderFrames(17000);
  EXPECT_FALSE(dev.IsPaused());
  EXPECT_EQ(dev.PositionFrames44k(), 20000);
  const std::vector<int16_t> out = virt->CapturedInt16();
  ASSERT_EQ(out.size(), samples.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], samples[i]) << "sample " << i;
  dev.Reset();
}


// frame on it; when the schedule comes after that frame was rendered, the
// late part is dropped so that the rest still lies on its frames.
TEST_F(WaveOutTest, AScheduledStartPutsWaveFrameKOnStreamFrameStartPlusK) {
  struct Case {
    const char* name;
    int64_t renderedBefore;  // stream frames rendered before the schedule
    int64_t start;           // the scheduled frame
  };
  const Case cases[] = {
      {"inside a later render", 0, 5000},
      {"on the next frame", 777, 777},
      {"late by 300 frames", 2000, 1700},
  };
  std::vector<int16_t> ramp;  // frame k holds k (left) and -k (right)
  for (int k = 0; k < 6000; ++k) {
    ramp.push_back(int16_t(k));
    ramp.push_back(int16_t(-k));
  }
  const std::vector<uint8_t> bytes = Pcm16(ramp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveOutDevice dev(&output);
    ASSERT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
    dev.Pause();
    Queue(dev, bytes);
    virt->ClearCapture();
    int64_t first = virt->Position();
    virt->RenderFrames(c.renderedBefore);
    ASSERT_EQ(dev.RestartAtFrame(first + c.start), kWaveOutOk);
    virt->RenderFrames(c.start + 6000 - c.renderedBefore + 100);
    const std::vector<int16_t> out = virt->CapturedInt16();
    const int64_t late = std::max<int64_t>(c.renderedBefore - c.start, 0);
    EXPECT_EQ(dev.LateStartFrames(), late);
    for (int64_t f = 0; f < int64_t(out.size() / 2); ++f) {
      int64_t k = f - c.start;  // the wave frame that belongs on stream frame f
      int16_t want = k >= late && k < 6000 ? int16_t(k) : 0;
      if (out[size_t(f) * 2] != want || out[size_t(f) * 2 + 1] != int16_t(-want)) {
        ADD_FAILURE() << "stream frame " << f << " holds " << out[size_t(f) * 2] << ", not " << want;
        break;
      }
    }
    EXPECT_EQ(dev.Reset(), kWaveOutOk);
    EXPECT_EQ(dev.Close(), kWaveOutOk);
  }
}

// A queue that ran dry while playing: when data comes again the frames
// missed meanwhile are dropped, so the wave stays on its stream frames.
TEST_F(WaveOutTest, AfterRunningDryTheWaveKeepsItsPlaceInTheStream) {
  std::vector<int16_t> a, b;
  for (int k = 0; k < 1000; ++k) a.insert(a.end(), {int16_t(k + 1), int16_t(k + 1)});
  for (int k = 1000; k < 3000; ++k) b.insert(b.end(), {int16_t(k + 1), int16_t(k + 1)});
  const std::vector<uint8_t> first = Pcm16(a), second = Pcm16(b);
  WaveOutDevice dev(&output);
  ASSERT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
  Queue(dev, first);
  virt->ClearCapture();
  virt->RenderFrames(1400);  // 400 frames with nothing queued
  Queue(dev, second);
  virt->RenderFrames(2000);
  const std::vector<int16_t> out = virt->CapturedInt16();
  ASSERT_EQ(out.size(), 3400u * 2);
  for (int f = 0; f < 3400; ++f) {
    // Frames 1000..1399 of the wave are dropped; after frame 2999 the data has ended.
    int16_t want = (f < 1000 || (f >= 1400 && f < 3000)) ? int16_t(f + 1) : 0;
    if (out[size_t(f) * 2] != want) {
      ADD_FAILURE() << "stream frame " << f << " holds " << out[size_t(f) * 2] << ", not " << want;
      break;
    }
  }
  EXPECT_EQ(dev.PositionBytes(), 3000 * 4);
  EXPECT_EQ(dev.Reset(), kWaveOutOk);
  EXPECT_EQ(dev.Close(), kWaveOutOk);
}

// The capture file holds exactly the frames the device was handed.
TEST_F(WaveOutTest, TheStreamCaptureWritesTheMixedStreamAsAWaveFile) {
  const std::string path = ::testing::TempDir() + "/capture_test.wav";
  std::string error;
  ASSERT_TRUE(output.StartCapture(path, &error)) << error;
  WaveOutDevice dev(&output);
  ASSERT_EQ(dev.Open({2, 44100, 16}, Recorder()), kWaveOutOk);
  std::vector<int16_t> s;
  for (int i = 0; i < 2 * 3000; ++i) s.push_back(int16_t((i * 7919) % 60000 - 30000));
  const std::vector<uint8_t> bytes = Pcm16(s);
  Queue(dev, bytes);
  virt->ClearCapture();
  virt->RenderFrames(3500);
  output.StopCapture();
  EXPECT_EQ(output.CaptureDropped(), 0u);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> file(44 + 3500 * 4 + 16);
  file.resize(std::fread(file.data(), 1, file.size(), f));
  std::fclose(f);
  ASSERT_EQ(file.size(), 44u + 3500 * 4);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(file[40] | file[41] << 8 | file[42] << 16 | file[43] << 24, 3500 * 4);
  const std::vector<int16_t> heard = virt->CapturedInt16();
  ASSERT_EQ(heard.size(), 3500u * 2);
  EXPECT_EQ(std::memcmp(file.data() + 44, heard.data(), heard.size() * 2), 0);
  std::remove(path.c_str());
}
}  // namespace
