// The program's private window messages over Qt events.
//
// A window that receives private messages derives from MessageTarget.
// SendMessage calls its handler at once on the calling thread (the window
// thread); PostMessage queues a Qt event that the event loop delivers later,
// and is safe to call from any thread. Message numbers keep their
// established values.
#pragma once
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>

inline constexpr uint32_t WM_USER = 0x400;
inline constexpr uint32_t WM_CLOSE = 0x0010;

// To the main window.
inline constexpr uint32_t WM_ENGINE_EVENTS = WM_USER + 1;
inline constexpr uint32_t WM_SYNC_POSITION = WM_USER + 2;
inline constexpr uint32_t WM_SHOW_TEMPO = WM_USER + 3;
inline constexpr uint32_t WM_POSITION_CHANGED = WM_USER + 4;
inline constexpr uint32_t WM_NOTIFY_VIEWS = WM_USER + 10;
inline constexpr uint32_t WM_CANCELPRINT = WM_USER + 20;
inline constexpr uint32_t WM_STEP_FORWARD = WM_USER + 21;
inline constexpr uint32_t WM_STEP_BACK = WM_USER + 22;
inline constexpr uint32_t WM_CHORD_FORWARD = WM_USER + 23;
inline constexpr uint32_t WM_CHORD_BACK = WM_USER + 24;
inline constexpr uint32_t WM_PLAY_CURRENT_SONG = WM_USER + 26;
inline constexpr uint32_t WM_INSTANCE_QUERY = WM_USER + 259;
inline constexpr uint32_t WM_FINISH_INIT = WM_USER + 300;

class MessageTarget;

// The Qt event that carries a posted message.
class PostedMessageEvent : public QEvent {
public:
  static QEvent::Type EventType();
  PostedMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
      : QEvent(EventType()), msg(msg), wParam(wParam), lParam(lParam) {}
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

// Mixin for QObjects that take private messages.
class MessageTarget {
public:
  virtual ~MessageTarget() = default;
  // Handles one message; the result is what SendMessage returns.
  virtual intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
  // The QObject that receives posted events (the derived window itself).
  virtual QObject* MessageObject() = 0;
};

// Calls the handler at once; 0 when target is null.
intptr_t SendMessage(MessageTarget* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Queues the message; false when target is null. Thread-safe.
bool PostMessage(MessageTarget* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

// For a QObject-derived MessageTarget's event(): delivers a posted message.
// Returns true when the event was one.
bool DeliverPostedMessage(MessageTarget* target, QEvent* event);

// A plain receiver for tests and for windows that only need a handler
// function: posts go through its own event().
class MessageReceiver : public QObject, public MessageTarget {
public:
  using Handler = std::function<intptr_t(uint32_t, uintptr_t, intptr_t)>;
  explicit MessageReceiver(Handler handler, QObject* parent = nullptr)
      : QObject(parent), handler_(std::move(handler)) {}
  intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    return handler_ ? handler_(msg, wParam, lParam) : 0;
  }
  QObject* MessageObject() override { return this; }
  bool event(QEvent* e) override { return DeliverPostedMessage(this, e) || QObject::event(e); }

private:
  Handler handler_;
};
