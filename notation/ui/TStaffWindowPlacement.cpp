// The notation window's placement in the settings: the shown track, and for
// a window of its own its rectangle and state.
#include "notation/ui/TStaffWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "notation/ui/TStaffWindowParts.h"
#include "shared/SettingsKeys.h"
#include "song/SongModel.h"

using namespace staff_window;

namespace {
// A rectangle moved and shrunk into an area: wholly inside it when it fits,
// never smaller than the minimum the area allows.
QRect IntoArea(const QRect& r, const QRect& area, const QSize& minimum) {
  const int w = std::clamp(r.width(), std::min(minimum.width(), area.width()), area.width());
  const int h = std::clamp(r.height(), std::min(minimum.height(), area.height()), area.height());
  const int x = std::clamp(r.x(), area.left(), area.left() + area.width() - w);
  const int y = std::clamp(r.y(), area.top(), area.top() + area.height() - h);
  return QRect(x, y, w, h);
}
}  // namespace

void TStaffWindow::RestorePlacement() {
  // A track the song has nothing on would show an empty staff: the engine's
  // current track stays then. Inside the main window the track box says
  // which track is shown.
  const int track = UserSettings.StaffWindowTrack;
  if (isWindow() && track >= 1 && track <= kTrackCount && TrackFirst[size_t(track)] != kNilNode) shownTrack_ = track;
  if (!isWindow() || UserSettings.StaffWindowWidth <= 0 || UserSettings.StaffWindowHeight <= 0) return;
  const QRect stored(UserSettings.StaffWindowLeft, UserSettings.StaffWindowTop, UserSettings.StaffWindowWidth,
                     UserSettings.StaffWindowHeight);
  // Off the screens, or larger than the screen: brought back onto it.
  QScreen* s = QGuiApplication::screenAt(stored.center());
  if (!s) s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1280, 1024);
  placing_ = true;
  setGeometry(IntoArea(stored, area, minimumSize()));
  const int state = UserSettings.StaffWindowState;
  setWindowState(state == 2 ? Qt::WindowMaximized : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
  placing_ = false;
}

void TStaffWindow::SavePlacement() {
  if (!setUp_ || placing_) return;
  UserSettings.StaffWindowTrack = uint8_t(std::clamp(chosenTrack_, 1, int(kTrackCount)));
  if (!isWindow()) return;  // inside the main window its arrangement places it
  const Qt::WindowStates st = windowState();
  UserSettings.StaffWindowState = st & Qt::WindowMinimized ? 1 : st & Qt::WindowMaximized ? 2 : 0;
  // The normal rectangle, which a minimised or maximised window returns to.
  const QRect r = st & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen) ? normalGeometry() : geometry();
  if (r.width() <= 0 || r.height() <= 0) return;
  UserSettings.StaffWindowLeft = std::clamp(r.x(), -32000, 32000);
  UserSettings.StaffWindowTop = std::clamp(r.y(), -32000, 32000);
  UserSettings.StaffWindowWidth = std::clamp(r.width(), 1, 32000);
  UserSettings.StaffWindowHeight = std::clamp(r.height(), 1, 32000);
}

void TStaffWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (isVisible()) SavePlacement();
}

void TStaffWindow::hideEvent(QHideEvent* e) {
  SavePlacement();
  QWidget::hideEvent(e);
}

void TStaffWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) SavePlacement();
}

