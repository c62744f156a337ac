#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <atomic>

namespace {
// A thread that posts (the audio thread's returned buffers) hands the event
// over through Qt's queue, whose locks ThreadSanitizer cannot see: this
// release and the window thread's acquire make the hand-over visible to it.
std::atomic<uint64_t> gPosted{0};
}  // namespace

QEvent::Type PostedMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

intptr_t SendMessage(MessageTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return target ? target->HandleMessage(msg, wParam, lParam) : 0;
}

bool PostMessage(MessageTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!target) return false;
  auto* event = new PostedMessageEvent(msg, wParam, lParam);
  gPosted.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(target->MessageObject(), event);
  return true;
}

bool DeliverPostedMessage(MessageTarget* target, QEvent* event) {
  gPosted.load(std::memory_order_acquire);
  if (event->type() != PostedMessageEvent::EventType()) return false;
  auto* m = static_cast<PostedMessageEvent*>(event);
  target->HandleMessage(m->msg, m->wParam, m->lParam);
  return true;
}
