// The timeline panel of the tool bar: the song's 620-column overview, the
// loop marks above and below the track, and the position line. Painted only
// in paintEvent from TimelineState; a position update repaints just the two
// columns of the old and the new line.
//
// Window thread only. The host (the main window) is not owned.
#pragma once
#include <QWidget>
#include <cstdint>
#include <vector>

#include "mainwindow/Timeline.h"

class TTimelinePanel : public QWidget {
  Q_OBJECT
public:
  explicit TTimelinePanel(QWidget* parent = nullptr);

  void SetHost(TimelineHost* host) { host_ = host; }
  // One level 0..255 per column (the audio overview); empty: none.
  void SetOverview(std::vector<uint8_t> levels);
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
  std::vector<uint8_t> overview_;
  int64_t songLengthMs_ = 0;
};
