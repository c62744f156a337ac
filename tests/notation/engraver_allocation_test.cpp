// Spelling a bar allocates nothing: this program's global operator new and
// delete are replaced by counting ones, armed only around the spelling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "EngraverFixture.h"

namespace {
thread_local bool gCounting = false;
thread_local long gAllocations = 0;

void* Allocate(std::size_t size, std::size_t alignment = 0) {
  if (gCounting) ++gAllocations;
  if (size == 0) size = 1;
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  return p;
}
}  // namespace

// Every form, so that new and delete always pair (the sanitizers check it).
void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = Allocate(n, std::size_t(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {
// Fills the bar from the fixture and only counts what it is handed.
class CountingWindow : public RecordingWindow {
public:
  int groups = 0;
  void DrawGroup(TEngraver&) override { ++groups; }
  void DrawColumns(TEngraver&) override { ++groups; }
};

TEST(EngraverAllocation, SpellingABarAllocatesNothing) {
  auto engine = std::make_unique<TEngraver>();
  engine->Settings.CleanMode = true;
  CountingWindow window;
  window.bar.notes = {FixtureNote{0, 3, {60, 61, 64}, 0, 100}, FixtureNote{3, 1, {67}}, FixtureNote{6, 6, {72}},
                      FixtureNote{13, 9, {48, 55}}};
  window.bar.irregular = {FixtureBeat{2, 5, {FixtureNote{0, 1}, FixtureNote{1, 7, {62, 65}}}, {3}}};
  gAllocations = 0;
  gCounting = true;
  for (int bar = 0; bar < 8; ++bar) {
    engine->FirstStaffOfBar = 1;
    engine->SpellBar(window, true, 4, 4);
    engine->FirstStaffOfBar = 0;
    engine->SpellBar(window, false, 4, 4);
  }
  gCounting = false;
  EXPECT_EQ(gAllocations, 0);
  EXPECT_GE(window.groups, 16 * 3);  // the bars were spelled
  // The counter works: an allocation while armed is seen.
  gCounting = true;
  auto probe = std::make_unique<int>(1);
  gCounting = false;
  EXPECT_EQ(gAllocations, 1);
}
}  // namespace
