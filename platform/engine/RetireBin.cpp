#include "platform/engine/RetireBin.h"

#include "platform/engine/Engine.h"

namespace {
void FreeBuffer(TMidiOutBuffer* b) {
  delete[] b->data;
  delete b;
}
}  // namespace

void RetireBin::PutBuffer(TMidiOutBuffer* b) {
  if (b && !buffers_.TryPush(b)) FreeBuffer(b);
}

void RetireBin::Release() {
  // Reset in the slot: a copy left behind would be freed by the timing
  // thread when it reuses the slot.
  while (std::shared_ptr<const void>* p = objects_.Front()) {
    p->reset();
    objects_.Pop();
  }
  TMidiOutBuffer* b = nullptr;
  while (buffers_.TryPop(b)) FreeBuffer(b);
}
