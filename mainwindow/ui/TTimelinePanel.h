// The timeline panel of the tool bar: the song's 620-column overview, the
// loop marks above and below the track, and the position line. Painted only
// in paintEvent from TimelineState; a position update repaints just the two
// columns of the old and the new line.
//
// Window thread only. The host (the main window) is not owned.
#pragma once
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "audio/Overview.h"
#include "mainwindow/Timeline.h"

class TTimelinePanel : public QWidget {
  Q_OBJECT
public:
  explicit TTimelinePanel(QWidget* parent = nullptr);

  void SetHost(TimelineHost* host) { host_ = host; }
  // The song's audio overview (the 620 column bytes, or its own ".OVB"
  // picture); ClearOverview when the song has none.
  void SetOverview(const OverviewBytes& columns, const QPixmap* bitmap = nullptr);
  void ClearOverview();
  void SetSongLength(int64_t ms);
  int64_t SongLength() const { return songLengthMs_; }
  // After every position update: the line moves when its column changed.
  void UpdatePositionLine(int64_t heardMs);
  TimelineState& State() { return state_; }
  // The marks from the loop (columns 1..620).
  void SetMarks(int startColumn, int endColumn);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  TimelineState state_;
  TimelineHost* host_ = nullptr;
  std::optional<OverviewBytes> overview_;
  QPixmap overviewBitmap_;
  int64_t songLengthMs_ = 0;
};
