// Objects the timing thread is done with, handed back to the window thread
// to be freed there: the timing thread never frees memory in steady state.
//
// The timing thread puts a shared object's last reference (a play plan, a
// chase snapshot, the notification target) or an abandoned SysEx buffer in
// the bin; the window thread empties it (at every engine request and at
// stop). A full bin (nobody emptied it for 1,024 hand-overs) frees in place,
// so nothing leaks.
//
// Threads: Put* on the timing thread (one producer), Release on the window
// thread (callers serialise it with their own lock).
#pragma once
#include <memory>

#include "platform/engine/SpscQueue.h"

struct TMidiOutBuffer;

class RetireBin {
public:
  // Timing thread. Takes the reference; `p` is empty afterwards.
  template <class T>
  void Put(std::shared_ptr<T>&& p) {
    if (!p) return;
    std::shared_ptr<const void> v(std::move(p));
    if (!objects_.TryPush(v)) return;  // full: v, the last reference, is freed here
    v.reset();                         // the bin holds it now
  }
  // Timing thread: a SysEx buffer whose owner gave up on it.
  void PutBuffer(TMidiOutBuffer* b);

  // Window thread: frees everything handed back so far.
  void Release();

private:
  SpscQueue<std::shared_ptr<const void>, 1024> objects_;
  SpscQueue<TMidiOutBuffer*, 256> buffers_;
};
