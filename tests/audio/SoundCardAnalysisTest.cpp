// The sound-card analysis over a fake device whose position steps as
// scripted, and the latency made from a table entry.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "audio/SoundCardAnalysis.h"
#include "shared/StringTable.h"
#include "audio/WaveFile.h"
#include "shared/MessageBox.h"

namespace {
// Reports `positions` one per read (the first at once after the start), then
// stays at the last. The clock moves only in the waits.
class SteppedProbe : public WaveProbe {
public:
  std::vector<int64_t> positions{0};
  std::set<int> failing;         // codes that do not open
  std::vector<int> opened;
  int stops = 0;
  bool open = false;
  int64_t nowMs = 0;

  bool Open(int code) override {
    if (failing.count(code)) return false;
    opened.push_back(code);
    next_ = 0;
    open = true;
    return true;
  }
  int64_t PositionBytes() override {
    EXPECT_TRUE(open);
    int64_t p = positions[std::min(next_, positions.size() - 1)];
    ++next_;
    return p;
  }
  void Stop() override {
    open = false;
    ++stops;
  }
  AnalysisHooks Hooks() {
    AnalysisHooks h;
    h.nowMs = [this] { return nowMs; };
    h.waitMsPumping = [this](int ms) { nowMs += ms; };
    return h;
  }

private:
  size_t next_ = 0;
};

TEST(SoundCardAnalysis, EntryFromTheSteppedPositions) {
  struct Case {
    std::vector<int64_t> positions;
    TDmaEntry want;
  };
  const Case cases[] = {
      {{0, 4096, 8192, 12288}, {4096, -8192}},
      {{8192, 12288, 16384, 20480}, {4096, 0}},  // p0 = 2 x size
      {{4096, 8192, 12288, 16384}, {4096, -4096}},
      {{0, 4096, 8192, 10240}, {0, 0}},         // 4096, 4096, 2048
      {{0, 64, 128, 192}, {0, 0}},              // equal but below 128
      {{0, 0}, {0, 0}},                         // never moves: the 2000 ms limit
      {{1000, 1000, 5096, 5096, 9192, 13288}, {4096, -7192}},  // repeats between steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.positions));
    SteppedProbe probe;
    probe.positions = c.positions;
    ASSERT_TRUE(probe.Open(1));
    TDmaEntry e = MeasureProbe(probe, probe.Hooks());
    EXPECT_EQ(e.Size, c.want.Size);
    EXPECT_EQ(e.Offset, c.want.Offset);
    EXPECT_LE(probe.nowMs, 2001);
  }
}

TEST(SoundCardAnalysis, AllFormatsMeasuredAFailingOneKeepsItsEntryAndTheFormatComesBack) {
  RecordingMessageSink boxes;
  SteppedProbe probe;
  probe.positions = {0, 4096, 8192, 12288};
  probe.failing = {3, 14};
  TDmaTable table{};
  for (auto& e : table) e = {7, 9};
  WaveFormat.channels = 1;
  WaveFormat.rate = 22050;
  WaveFormat.outputBits = 8;
  std::vector<int> progress;
  AnalysisHooks hooks = probe.Hooks();
  hooks.progress = [&](int p) { progress.push_back(p); };

  EXPECT_EQ(AnalyzeSoundCard(probe, table, hooks), 16);
  for (int code = 1; code <= kWaveFormatCodes; ++code) {
    SCOPED_TRACE(code);
    const bool failed = code == 3 || code == 14;
    EXPECT_EQ(table[code].Size, failed ? 7 : 4096);
    EXPECT_EQ(table[code].Offset, failed ? 9 : -8192);
  }
  EXPECT_FALSE(probe.open);
  EXPECT_EQ(progress.size(), 18u);
  EXPECT_EQ(progress.front(), 6);  // round(1 / 18 x 100)
  EXPECT_EQ(progress.back(), 100);
  // Only the classic formats (1..12) name their failure.
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("11.025"), std::string::npos) << boxes.boxes()[0].text;
  EXPECT_EQ(WaveFormat.channels, 1);
  EXPECT_EQ(WaveFormat.rate, 22050);
  EXPECT_EQ(WaveFormat.outputBits, 8);
}

// A format that does not open is named in the program's own text, unless a
// language module brings the three texts the analysis is written with.
TEST(SoundCardAnalysis, AFormatNotOpenedIsToldInTheLanguageModulesTextsWhenItHasThem) {
  RecordingMessageSink boxes;
  SteppedProbe probe;
  probe.positions = {0, 4096, 8192, 12288};
  probe.failing = {2};
  for (bool module : {false, true}) {
    SCOPED_TRACE(module);
    if (module) InstallLanguageTable({{1530, "Format "}, {1533, "not available."}, {1532, "Check the card."}});
    boxes.Clear();
    TDmaTable table{};
    AnalyzeSoundCard(probe, table, probe.Hooks());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, module ? "Format not available. Check the card." : LoadStringById(9380) + " 16-Bit, Stereo, 22.05");
  }
  UnloadLanguageTable();
}

TEST(SoundCardAnalysis, CancelLeavesTheFormatsNotYetMeasured) {
  SteppedProbe probe;
  probe.positions = {0, 4096, 8192, 12288};
  TDmaTable table{};
  AnalysisHooks hooks = probe.Hooks();
  hooks.cancelled = [&] { return probe.opened.size() >= 2; };
  EXPECT_EQ(AnalyzeSoundCard(probe, table, hooks), 2);
  EXPECT_EQ(table[2].Size, 4096);
  EXPECT_EQ(table[3].Size, 0);
}

TEST(SoundCardAnalysis, LatencyFromAnEntry) {
  struct Case {
    TDmaEntry entry;
    int64_t bps;
    int32_t ms;
  };
  const Case cases[] = {
      {{4096, 0}, 176400, 35},      // round(6144 / 176400 x 1000)
      {{4096, 4096}, 176400, 58},   // + round(23.2)
      {{4096, -8192}, 176400, 0},   // would be 35 - 46: never below 0
      {{0, 0}, 176400, 0},
      {{4096, 0}, 0, 0},
      {{2048, 0}, 22050, 139},      // 8-bit mono 22.05 kHz
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entry.Size << "/" << c.entry.Offset << " at " << c.bps);
    EXPECT_EQ(OutputLatencyMs(c.entry, c.bps), c.ms);
  }
}

TEST(SoundCardAnalysis, FormatNames) {
  EXPECT_EQ(DmaFormatName(1), "16-Bit, Stereo, 44.1");
  EXPECT_EQ(DmaFormatName(6), "16-Bit, Mono, 11.025");
  EXPECT_EQ(DmaFormatName(11), "8-Bit, Mono, 22.05");
  EXPECT_EQ(DmaFormatName(0), "");
}
}  // namespace

// The probe on the program's own wave output, on a virtual device.
#include "audio/WaveOutProbe.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"

namespace {
class WaveOutProbeTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto v = std::make_unique<VirtualAudioDevice>(false);
    virt_ = v.get();
    ASSERT_TRUE(output_.UseDevice(std::move(v)));
  }
  void TearDown() override { output_.Close(); }
  AudioOutput output_;
  VirtualAudioDevice* virt_ = nullptr;
};

TEST_F(WaveOutProbeTest, OpensEveryFormatWithFiftyBuffersAndItsDacPositionGivesZeroEntries) {
  WaveOutProbe probe(output_);
  ASSERT_TRUE(probe.Open(1));
  ASSERT_NE(probe.Device(), nullptr);
  EXPECT_EQ(probe.Device()->QueuedBuffers(), WaveOutProbe::kBuffers);
  EXPECT_FALSE(probe.Device()->IsPaused());
  EXPECT_EQ(probe.PositionBytes(), 0);
  probe.Stop();
  EXPECT_EQ(probe.Device(), nullptr);

  // Each wait plays 1 ms of the stream. Polled at that steady rate the
  // position would show equal steps of 44 frames, which are no transfer
  // block: the entries must be 0 all the same.
  AnalysisHooks hooks;
  int64_t now = 0;
  hooks.nowMs = [&] { return now; };
  hooks.waitMsPumping = [&](int ms) {
    now += ms;
    virt_->RenderFrames(int64_t(ms) * 441 / 10);
  };
  TDmaTable table{};
  for (auto& e : table) e = {1, 1};
  RecordingMessageSink boxes;
  EXPECT_EQ(AnalyzeSoundCard(probe, table, hooks), kWaveFormatCodes);
  for (int code = 1; code <= kWaveFormatCodes; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(table[code].Size, 0);
    EXPECT_EQ(table[code].Offset, 0);
  }
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_GT(virt_->Position(), 0) << "the probes played";
}

TEST_F(WaveOutProbeTest, APositionPolledAtASteadyRateLooksLikeABlockToTheMeasurement) {
  // Why a DAC position is not measured: the same probe measured directly.
  WaveOutProbe probe(output_);
  ASSERT_TRUE(probe.Open(1));
  AnalysisHooks hooks;
  int64_t now = 0;
  hooks.nowMs = [&] { return now; };
  hooks.waitMsPumping = [&](int ms) {
    now += ms;
    virt_->RenderFrames(int64_t(ms) * 441 / 10);
  };
  EXPECT_EQ(MeasureProbe(probe, hooks).Size, 44 * 4);
}
}  // namespace
