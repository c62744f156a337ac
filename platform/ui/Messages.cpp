#include "platform/ui/Messages.h"

#include <QCoreApplication>

QEvent::Type PostedMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

intptr_t SendMessage(MessageTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return target ? target->HandleMessage(msg, wParam, lParam) : 0;
}

bool PostMessage(MessageTarget* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!target) return false;
  QCoreApplication::postEvent(target->MessageObject(), new PostedMessageEvent(msg, wParam, lParam));
  return true;
}

bool DeliverPostedMessage(MessageTarget* target, QEvent* event) {
  if (event->type() != PostedMessageEvent::EventType()) return false;
  auto* m = static_cast<PostedMessageEvent*>(event);
  target->HandleMessage(m->msg, m->wParam, m->lParam);
  return true;
}
