/*
 * Reads time from the steady clock, or from the virtual clock whose address is held in one atomic
 * pointer.
 */
#include "platform/ui/Clock.h"

#include <chrono>

namespace {
std::atomic<VirtualClock*> gVirtual{nullptr};

int64_t RealUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int64_t NowUs() {
  VirtualClock* v = gVirtual.load(std::memory_order_acquire);
  return v ? v->Us() : RealUs();
}

int64_t NowMs() { return NowUs() / 1000; }

VirtualClock::VirtualClock(int64_t startUs) : nowUs_(startUs) {
  gVirtual.store(this, std::memory_order_release);
}

VirtualClock::~VirtualClock() {
  VirtualClock* self = this;
  // Clears the pointer only while it still names this clock, so destroying an older clock leaves a
  // later one installed.
  gVirtual.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

bool VirtualClockActive() { return gVirtual.load(std::memory_order_acquire) != nullptr; }
