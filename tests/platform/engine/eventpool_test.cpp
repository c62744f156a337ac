/*
 * Checks the node pool's promises: a handle resolves only while its own allocation lives, a freed
 * slot comes back zeroed, and a node keeps its address as the pool grows. Each test has a fresh
 * pool, so its own calls alone decide which index is handed out.
 */
#include <gtest/gtest.h>

#include "platform/engine/EventNode.h"

namespace {
TEST(EventPool, HandlesGoStaleWhenTheirNodeIsFreed) {
  EventPool pool;
  NodeIndex a = pool.Allocate();
  NodeIndex b = pool.Allocate();
  ASSERT_NE(a, kNilNode);
  ASSERT_NE(a, b);
  pool[a].SetTick(0x123456);
  EXPECT_EQ(pool[a].Tick(), 0x123456);
  EventHandle ha = pool.HandleOf(a);
  EXPECT_EQ(pool.Resolve(ha), &pool[a]);
  pool.Free(a);
  EXPECT_EQ(pool.Resolve(ha), nullptr);
  NodeIndex c = pool.Allocate();  // reuses the slot
  // The slot must match here, or the next check would not prove that the generation alone rejects
  // ha.
  EXPECT_EQ(c, a);
  EXPECT_EQ(pool.Resolve(ha), nullptr);  // still stale: another generation
  EXPECT_NE(pool.Resolve(pool.HandleOf(c)), nullptr);
  EXPECT_EQ(pool[c].Tick(), 0);  // reused nodes come back zeroed
}

TEST(EventPool, ClearMakesEveryHandleStale) {
  EventPool pool;
  std::vector<EventHandle> handles;
  for (int i = 0; i < 1000; ++i) handles.push_back(pool.HandleOf(pool.Allocate()));
  EXPECT_EQ(pool.LiveCount(), 1000u);
  pool.Clear();
  EXPECT_EQ(pool.LiveCount(), 0u);
  for (const auto& h : handles) ASSERT_FALSE(pool.IsLive(h));
  EXPECT_FALSE(pool.IsLive(EventHandle{}));
  EXPECT_FALSE(pool.IsLive(EventHandle{0xFFFFFFFFu, 0}));  // out of range is never live
}

TEST(EventPool, NodesNeverMoveAcrossChunks) {
  EventPool pool;
  NodeIndex first = pool.Allocate();
  TEventNode* address = &pool[first];
  // With first, this is one node more than two chunks hold, so the pool must grow.
  for (uint32_t i = 0; i < EventPool::kChunkSize * 2; ++i) ASSERT_NE(pool.Allocate(), kNilNode);
  EXPECT_EQ(&pool[first], address);
  pool.Free(kNilNode);  // harmless
  pool.Free(first);
  pool.Free(first);     // a double free does not corrupt the free list
  EXPECT_EQ(pool.Allocate(), first);
  // Had the second Free linked the slot twice, first would come out again here.
  EXPECT_NE(pool.Allocate(), first);
}
}  // namespace
