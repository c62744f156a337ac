/*
 * Exercises the ring that carries timed entries from one producer to one consumer: their order,
 * the capacity, the index wrap and which entries a drain hands out. Entry stamps each item with
 * the load generation current at that moment, and Drain collects the values given up, so a test is
 * a run of pushes followed by the list expected back. Each test makes its own ring, but the load
 * generation lives outside it, so an entry has to be built after a bump to outlive it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/engine/CircBuf.h"

namespace {
TCircBufEntry Entry(uint8_t kind, int64_t due, uint32_t value = 0) {
  TCircBufEntry e;
  e.kind = kind;
  e.due = due;
  e.value = value;
  e.loadGeneration = CurrentLoadGeneration();
  return e;
}

std::vector<uint32_t> Drain(TCircBuf& ring, bool playing, int64_t now) {
  std::vector<uint32_t> seen;
  DrainRing(ring, playing, now, [&](const TCircBufEntry& e) { seen.push_back(e.value); });
  return seen;
}

TEST(CircBuf, DrainRule) {
  auto ring = std::make_unique<TCircBuf>();
  ring->TryPush(Entry(kRingPosition, 0, 1));      // due at once
  ring->TryPush(Entry(kRingSongNote, 1000, 2));   // due now
  ring->TryPush(Entry(kRingSongNote, 1500, 3));   // in the future: stops the drain
  ring->TryPush(Entry(kRingPosition, 0, 4));      // behind it, waits too
  EXPECT_EQ(Drain(*ring, true, 1000), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(Drain(*ring, true, 1499), (std::vector<uint32_t>{}));
  EXPECT_EQ(Drain(*ring, true, 1500), (std::vector<uint32_t>{3, 4}));
  EXPECT_TRUE(ring->Empty());
}

TEST(CircBuf, NotPlayingTakesEverything) {
  auto ring = std::make_unique<TCircBuf>();
  ring->TryPush(Entry(kRingSongNote, 9000, 1));
  ring->TryPush(Entry(kRingSongEnd, 9999, 2));
  // With playing false the due times do not hold anything back: both lie far past a now of 0.
  EXPECT_EQ(Drain(*ring, false, 0), (std::vector<uint32_t>{1, 2}));
}

TEST(CircBuf, IndexesWrapFrom1000To1) {
  auto ring = std::make_unique<TCircBuf>();
  for (uint32_t i = 0; i < 2500; ++i) {
    ASSERT_TRUE(ring->TryPush(Entry(kRingPosition, 0, i)));
    ASSERT_EQ(Drain(*ring, false, 0), (std::vector<uint32_t>{i}));
    ASSERT_GE(ring->ReadIndex.load(), 1);
    ASSERT_LE(ring->ReadIndex.load(), 1000);
  }
  // The index starts at 1; 2500 entries go round the 1000 places twice and 500 further, so it ends
  // on 501.
  EXPECT_EQ(ring->ReadIndex.load(), 2500 % 1000 + 1);
}

TEST(CircBuf, FullRingNeverOverwrites) {
  auto ring = std::make_unique<TCircBuf>();
  int pushed = 0;
  while (ring->TryPush(Entry(kRingPosition, 0, uint32_t(pushed)))) ++pushed;
  // One of the 1000 places stays unused, so the 1000th push is refused and the oldest entry
  // survives.
  EXPECT_EQ(pushed, 999);
  EXPECT_EQ(ring->FreePlaces(), 0);
  auto seen = Drain(*ring, false, 0);
  ASSERT_EQ(seen.size(), 999u);
  for (uint32_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i);
}

TEST(CircBuf, FlushAndOlderLoadsAreDropped) {
  auto ring = std::make_unique<TCircBuf>();
  ring->TryPush(Entry(kRingSongEnd, 0, 1));
  ring->Flush();
  EXPECT_TRUE(ring->Empty());
  ring->TryPush(Entry(kRingSongEnd, 0, 2));  // an entry of the old song ...
  BumpLoadGeneration();                      // ... and a new song is loaded
  ring->TryPush(Entry(kRingSongEnd, 0, 3));
  EXPECT_EQ(Drain(*ring, false, 0), (std::vector<uint32_t>{3}));
}

// A real producer thread against the consumer: every entry arrives once, in order.
TEST(CircBuf, SingleProducerSingleConsumer) {
  auto ring = std::make_unique<TCircBuf>();
  constexpr uint32_t kCount = 200000;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kCount;) {
      // The value moves on only after a successful push, so a full ring makes the producer retry
      // the same one and none is skipped.
      if (ring->TryPush(Entry(kRingThruNote, 0, i))) ++i;
      else std::this_thread::yield();
    }
  });
  uint32_t expected = 0;
  while (expected < kCount) {
    DrainRing(*ring, false, 0, [&](const TCircBufEntry& e) {
      ASSERT_EQ(e.value, expected);
      ++expected;
    });
  }
  producer.join();
  EXPECT_TRUE(ring->Empty());
}
}  // namespace
