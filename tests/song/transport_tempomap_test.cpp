// The tempo map of an audio song from its bar starts (samples at 44.1 kHz).
#include <gtest/gtest.h>

#include <cmath>

#include "SongTestSupport.h"
#include "TransportTestSupport.h"

namespace {
struct Node3 {
  int32_t tempo, tick;
  double ms;
};
// Copies the tempo list from TempoFirst to its null end, so a test can index the nodes and check
// their number.
std::vector<Node3> TempoNodes() {
  std::vector<Node3> v;
  for (const TTempoNode* n = TempoFirst; n; n = n->next) v.push_back({n->Tempo, n->tick, n->ms});
  return v;
}

class TransportTempoMapTest : public TransportTest {};

// Each bar's tempo follows from its length: 88,200 samples are 2 s, and four beats in 2 s are 120
// bpm. A 4/4 bar advances 4 * 480 = 1920 ticks. The second argument is where the audio ends, which
// gives the last bar its length.
TEST_F(TransportTempoMapTest, SteadyBarsGiveOneTempoPerBarAndTheSegmentOfTheLast) {
  std::vector<int32_t> bars = {0, 88200, 176400, 264600};  // 2 s bars of 4/4: 120 bpm
  EXPECT_EQ(BuildTempoMapFromAudioBars(bars, 352800), 4);
  auto nodes = TempoNodes();
  ASSERT_EQ(nodes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i].tempo, 120);
    EXPECT_EQ(nodes[i].tick, int32_t(1920 * i));
    EXPECT_DOUBLE_EQ(nodes[i].ms, 2000.0 * i);
  }
  EXPECT_EQ(TempoVars->Tempo, 120);
  EXPECT_EQ(TempoVars->TicksPerSecond, 960);
  EXPECT_DOUBLE_EQ(TempoVars->TicksPerFrame, 32.0);
  // The current segment is that of the last bar, which starts at 3 * 1920 ticks and 3 * 2000 ms.
  EXPECT_EQ(TempoVars->SegmentTick, 5760);
  EXPECT_DOUBLE_EQ(TempoVars->SegmentMs, 6000.0);
  EXPECT_EQ(TempoCursor, nullptr);
  EXPECT_TRUE(boxes_.boxes().empty());
  ExpectModelConsistent();
}

TEST_F(TransportTempoMapTest, BarLengthsFollowTheMeterAndFasterBarsGetFasterTempos) {
  // Bar 3 onwards in 3/4.
  auto* three = new TMeterNode{nullptr, MeterFirst, 3, 3840, 3, 4};
  // The meter node is linked in by hand, so next, the back link and MeterLast must all agree.
  MeterFirst->next = three;
  MeterLast = three;
  // 2 s, 1.6 s (150 bpm), 3/4 bars of 1.5 s (120 bpm) and 1 s (180 bpm), and
  // a last bar with a tail of 2 s: it keeps the tempo of the bar before.
  std::vector<int32_t> bars = {0, 88200, 158760, 224910, 269010};
  EXPECT_EQ(BuildTempoMapFromAudioBars(bars, 269010 + 88200), 5);
  auto nodes = TempoNodes();
  ASSERT_EQ(nodes.size(), 5u);
  // A 3/4 bar is 1440 ticks, hence 3840, 5280, 6720. Three beats in 1.5 s give 120 bpm and in 1 s
  // 180. The tail of 2 s would give 90, but the last bar keeps 180.
  const int32_t tempos[] = {120, 150, 120, 180, 180}, ticks[] = {0, 1920, 3840, 5280, 6720};
  const double ms[] = {0, 2000, 3600, 5100, 6100};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i].tempo, tempos[i]);
    EXPECT_EQ(nodes[i].tick, ticks[i]);
    EXPECT_NEAR(nodes[i].ms, ms[i], 1e-9);
  }
}

TEST_F(TransportTempoMapTest, RoundingErrorsAreCarriedSoTheMapNeverDrifts) {
  // 300 bars of 1999.3 ms: each rounds to 120 bpm (2000 ms); without the
  // carried error the map would end 210 ms late.
  std::vector<int32_t> bars;
  for (int i = 0; i < 300; ++i) bars.push_back(int32_t(std::llround(i * 1999.3 * 44.1)));
  int64_t end = std::llround(300 * 1999.3 * 44.1);
  ASSERT_EQ(BuildTempoMapFromAudioBars(bars, end), 300);
  auto nodes = TempoNodes();
  double worst = 0;
  for (size_t i = 0; i < nodes.size(); ++i) worst = std::max(worst, std::abs(nodes[i].ms - bars[i] / 44.1));
  // A bar at 121 bpm lasts 1983.5 ms, 16.5 ms less than one at 120. Carrying the error puts in
  // such a bar whenever enough has built up, so the distance to the real bar start stays below 17
  // ms.
  EXPECT_LT(worst, 17.0) << "within one tempo step of a bar, however many bars";
  int faster = 0;
  for (const Node3& n : nodes) faster += n.tempo == 121;
  EXPECT_GT(faster, 0);
}

TEST_F(TransportTempoMapTest, FirstBarIsMovedToZeroWithAMessage) {
  std::vector<int32_t> bars = {441, 88200};
  // The start at sample 441 is set to 0 in the caller's list, so the first bar is measured from 0:
  // 88,200 samples, 120 bpm.
  BuildTempoMapFromAudioBars(bars, 176400);
  EXPECT_EQ(bars[0], 0);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(209));
  ASSERT_EQ(TempoNodes().size(), 2u);
  EXPECT_EQ(TempoNodes()[0].tempo, 120);
}

TEST_F(TransportTempoMapTest, UnplayableTemposAreClampedAndNamedOnce) {
  // Bar 2 lasts 10 minutes (tempo 0.4), bar 3 one millisecond (240,000 bpm).
  std::vector<int32_t> bars = {0, 88200, 88200 + 26'460'000, 88200 + 26'460'000 + 44};
  BuildTempoMapFromAudioBars(bars, 88200 + 26'460'000 + 44 + 88200);
  auto nodes = TempoNodes();
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[1].tempo, 1);
  // 8191 * 480 / 60 = 65,528 ticks a second still fits in 16 bits; 8192 would give 65,536.
  EXPECT_EQ(nodes[2].tempo, 8191) << "the fastest tempo whose ticks per second fit in 16 bits at 480";
  for (const Node3& n : nodes) {
    EXPECT_GE(TicksPerSecondFor(n.tempo, 480), 1);
    EXPECT_TRUE(std::isfinite(n.ms));
  }
  for (size_t i = 1; i < nodes.size(); ++i) EXPECT_GT(nodes[i].ms, nodes[i - 1].ms);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  // Both bars 2 and 3 are clamped, but the single message names the first of them with the tempo
  // it was given.
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(kStrBarTempoOutOfRange) + " 2 (1)");
  ExpectModelConsistent();
}

TEST_F(TransportTempoMapTest, StopsAtABarThatDoesNotMoveOn) {
  // Bars 2 and 3 start at the same sample, so bar 2 has no length to take a tempo from and the map
  // ends after bar 1, which lasts 1 s: 240 bpm.
  std::vector<int32_t> bars = {0, 44100, 44100, 132300};
  EXPECT_EQ(BuildTempoMapFromAudioBars(bars, 220500), 1);
  ASSERT_EQ(TempoNodes().size(), 1u);
  EXPECT_EQ(TempoNodes()[0].tempo, 240);
  EXPECT_EQ(BuildTempoMapFromAudioBars({}, 1000), 0);
}
}  // namespace
