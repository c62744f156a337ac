// The event list window: a developer tool that lists the song's events as
// fixed-width lines (EventListModel), moves through them, sounds one
// (Transmit, Silence) and inserts, deletes or changes events through the
// event dialogs. Selecting a line moves the play position to its event;
// while the song plays the list follows the position and ignores every other
// input (keys, clicks, the scroll bar, the buttons).
//
// The main window opens it with OpenEventList, keeps EventListOpen, calls
// FollowPlayPosition on every position update and forwards WM_NOTIFY_VIEWS
// sub-message 1 as WM_EVENTLIST_REFRESH (HandleMessage). The window is freed
// when it closes (EventListOpen back to 0). Window thread only.
#pragma once
#include <QPointer>
#include <cstdint>
#include <memory>

#include "platform/ui/Messages.h"
#include "shared/ui/TXQForm.h"
#include "song/EventList.h"

class QLabel;
class QListWidget;
class QPushButton;
class QScrollBar;

// The window's own messages.
inline constexpr uint32_t WM_EVENTLIST_REFRESH = WM_USER + 1;   // a new snapshot, refilled at the play position
inline constexpr uint32_t WM_EVENTLIST_RERENDER = WM_USER + 2;  // the rows' texts again (no sender here)
// Help context of F1 and of the event dialogs.
inline constexpr int kEventListHelpContext = 22;

// 1 while the window exists.
extern uint8_t EventListOpen;

class TEventList : public TXQForm {
  Q_OBJECT
public:
  // `owner` (the main window) keeps it above itself; hooks as the model's
  // (an empty wait hook waits with WaitMsPumping). WM_NOTIFY_VIEWS is posted
  // with wParam 1 and lParam this window.
  explicit TEventList(QWidget* owner = nullptr, EventListHooks hooks = {});
  ~TEventList() override;

  void FollowPlayPosition();
  // WM_EVENTLIST_REFRESH and WM_EVENTLIST_RERENDER; other messages are ignored.
  void HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  // Lists a track too (the model's AddTrack), with its caption and rows.
  void ShowTrack(int track);

  // The commands of the buttons and keys (each ignored while playing).
  void Ins();
  void Del();
  void Change();
  void Transmit();
  void Silence();

  EventListModel& Model() { return model_; }
  QListWidget* List() const { return list_; }
  QScrollBar* ScrollBar() const { return scroll_; }
  // Character cell of the fixed-pitch face.
  int CharWidth() const { return cw_; }
  int CharHeight() const { return ch_; }
  int ListWidth() const { return listWidth_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void FormClose(CloseAction& action) override;

private:
  bool HandleKey(int key);
  void ApplyLayout();
  void Render();
  void OnScrollAction(int action);
  bool Playing() const;

  EventListModel model_;
  QLabel* header_ = nullptr;
  QListWidget* list_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  QPushButton* buttons_[5] = {};
  int cw_ = 8;
  int ch_ = 16;
  int itemHeight_ = 18;
  int listWidth_ = 400;  // 50 characters and the view's margins
  bool rendering_ = false;
  bool scrolling_ = false;  // setting the bar back re-enters OnScrollAction
};

// The open window, or nullptr.
TEventList* EventListWindow();
// Opens the window (or brings the open one forward) and shows it.
TEventList* OpenEventList(QWidget* owner, EventListHooks hooks = {});
