/*
 * Turns note heads red while their notes sound, plays the notes under the mouse, and keeps fonts
 * and scale in step with zoom and window size. Drawing the line fills the page cells. Playback,
 * through StaffNote, and scrubbing, through Audition, then look an event handle up among those
 * cells and end in DrawHead. DrawHead restores a head from the clean copy, so that copy has to be
 * taken after a line is drawn and before a head turns red. Playback remembers its notes in the
 * held table and scrubbing in the pitch cursors, and ClearNotes works through both.
 */
#include "notation/ui/StaffWinObj2.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>

#include "song/Rounding.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MidiPort.h"
#include "song/SongModel.h"

// The snap to 100 keeps rounding from drifting past the normal size: 100 goes out to 91, and 91
// goes in to 100.1, so 100 again. It also catches near misses, as 87 goes in to 96 and becomes
// 100. At 10, zooming out gives 9 and is clamped back to 10.
int ZoomedFontPercent(int percent, bool zoomIn) {
  const long double size = percent;
  int next = int(RoundEven(zoomIn ? size * 110 / 100 : 100.0L / 110 * size));
  next = std::clamp(next, 10, 1000);
  if (next >= 96 && next <= 104) next = 100;
  return next;
}

// Builds into a local set first, so a failure leaves the fonts in use untouched; Zoom relies on
// this.
bool StaffWinObj2::CreateNotationFonts() {
  TNotationFonts next;
  if (!::CreateNotationFonts(host_.fonts, next)) return false;
  fonts_ = std::move(next);
  return true;
}

bool StaffWinObj2::AddPageNote(const TPageNoteCell& cell) {
  if (pageNoteCount_ >= kPageNoteCapacity) return false;
  TPageNoteCell& c = pageNotes_[size_t(pageNoteCount_++)];
  c = cell;
  c.highlighted = 0;
  return true;
}

bool StaffWinObj2::AddGridLine(int staff, TGridLine line) {
  const size_t s = size_t(staff & 1);
  if (gridCount_[s] >= kGridLineCapacity) return false;
  grid_[s][size_t(gridCount_[s]++)] = line;
  return true;
}

EventHandle StaffWinObj2::HeldNote(int track, int key) const {
  if (track < 1 || track > kHeldTracks || key < 0 || key > 127) return {};
  return held_[size_t(track)][size_t(key)];
}

// Unlisted head codes, 100 among them, give the filled head. The glyph is scaled about its own
// origin before it is moved, so the scale does not shift the cell's position.
QPainterPath StaffWinObj2::HeadPath(const TPageNoteCell& cell) const {
  GlyphRole role = cell.role;
  double scale = cell.scale;
  if (!cell.hasGlyph) {
    scale = 1;
    switch (cell.headCode) {
      case 1: role = GlyphRole::NoteUpWhole; break;
      case 101: role = GlyphRole::HeadHollow; break;
      case 255: role = GlyphRole::GraceUp; break;
      default: role = GlyphRole::HeadBlack; break;
    }
  }
  QPainterPath path = fonts_.glyphs->path(role);
  if (scale != 1) path = QTransform::fromScale(scale, scale).map(path);
  return path.translated(cell.x, cell.y);
}

void StaffWinObj2::DrawHead(int index, bool red) {
  if (!host_.canvas || host_.minimised || !fonts_.glyphs || host_.canvas->isNull()) return;
  const TPageNoteCell& cell = pageNotes_[size_t(index)];
  // The index is not checked here; callers pass one below pageNoteCount_.
  if (aheadRight_ > 0 && cell.x < aheadRight_) return;
  QImage& canvas = *host_.canvas;
  // The note area only: never the tool strip, never past the canvas.
  const QRect area(0, host_.toolStripHeight, canvas.width(), std::max(0, canvas.height() - host_.toolStripHeight));
  const QPainterPath path = HeadPath(cell);
  QPainter p(&canvas);
  p.setClipRect(area);
  if (red) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, QColor(255, 0, 0));
    return;
  }
  // A clean copy of another size or format does not match the canvas pixel for pixel, so the head
  // is painted black instead.
  if (clean_.size() != canvas.size() || clean_.format() != canvas.format()) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(path, QColor(0, 0, 0));
    return;
  }
  // Two extra pixels on each side take in the soft edge that antialiasing leaves around the red
  // head.
  const QRect where = path.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2) & area;
  if (where.isEmpty()) return;
  // Source mode replaces the pixels outright instead of blending them over the red.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(where.topLeft(), clean_, where);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // A neighbour still sounding keeps its red where the two overlap.
  p.setRenderHint(QPainter::Antialiasing, true);
  // Neighbours are repainted only inside the restored patch; a second antialiased pass elsewhere
  // would thicken their edges.
  p.setClipRect(where);
  for (int i = 0; i < pageNoteCount_; ++i) {
    const TPageNoteCell& other = pageNotes_[size_t(i)];
    if (i == index || !other.highlighted || (aheadRight_ > 0 && other.x < aheadRight_)) continue;
    const QPainterPath o = HeadPath(other);
    if (o.boundingRect().toAlignedRect().intersects(where)) p.fillPath(o, QColor(255, 0, 0));
  }
}

void StaffWinObj2::HighlightEvent(EventHandle event, bool on) {
  for (int i = 0; i < pageNoteCount_; ++i) {
    TPageNoteCell& c = pageNotes_[size_t(i)];
    if (!(c.event == event)) continue;
    // The flag is set before drawing because DrawHead reads the flags of neighbouring cells when
    // it restores a patch.
    c.highlighted = on ? 1 : 0;
    DrawHead(i, on);
    return;
  }
}

void StaffWinObj2::StaffNote(int track, bool noteOff, EventHandle event) {
  if (track < 1 || track > kHeldTracks || track != host_.shownTrack || !host_.highlightPlayedNotes) return;
  std::array<EventHandle, 128>& held = held_[size_t(track)];
  const TEventNode* node = Events().Resolve(event);
  if (!node) {
    // The event is gone: nothing to draw; only forget it.
    for (EventHandle& h : held)
      if (h == event) h = {};
    return;
  }
  const size_t key = node->Data1 & 127;
  for (int i = 0; i < pageNoteCount_; ++i) {
    TPageNoteCell& c = pageNotes_[size_t(i)];
    if (!(c.event == event)) continue;
    c.highlighted = noteOff ? 0 : 1;
    // A note enters the held table only when its head is on the page.
    held[key] = noteOff ? EventHandle{} : event;
    DrawHead(i, !noteOff);
    return;
  }
  // With no head on the page, a note-off still forgets its own entry, but leaves the key alone if
  // another event holds it.
  if (noteOff && held[key] == event) held[key] = {};
}

void StaffWinObj2::ClearNotes() {
  for (int track = 1; track <= kHeldTracks; ++track)
    for (EventHandle& h : held_[size_t(track)]) {
      if (h.index == kNilNode) continue;
      const EventHandle event = h;
      h = {};
      if (Events().Resolve(event)) HighlightEvent(event, false);
    }
  if (host_.scrubbingEnabled) {
    // Notes sounded by scrubbing are silenced too: nothing else would end them.
    for (size_t key = 0; key < 128; ++key)
      if (pitchCursors_[key].index != kNilNode && host_.output)
        host_.output->Note(host_.shownTrack, pitchCursorChannel_[key], int(key), 0);
    pitchCursors_.fill({});
  }
}

// Held notes are forgotten without repainting their heads; ClearNotes is the call that restores
// them.
void StaffWinObj2::Refresh() {
  for (auto& track : held_) track.fill({});
  if (!fonts_.glyphs) return;
  ComputeHorizontalGeometry(host_.fonts, fonts_.metrics);
  ComputeHorizontalScale(fonts_.metrics, host_.clientWidth, host_.fonts.ppq, host_.fonts.device.kind == kDevicePreview);
}

void StaffWinObj2::Zoom(bool zoomIn) {
  const int before = host_.fonts.screenFontPercent;
  // The new percent must be in the request before the fonts are made from it, and is put back if
  // that fails. Refresh runs in both cases.
  host_.fonts.screenFontPercent = ZoomedFontPercent(before, zoomIn);
  if (!CreateNotationFonts()) host_.fonts.screenFontPercent = before;
  Refresh();
}

// A new height is only stored in the font request; the fonts are not rebuilt here.
void StaffWinObj2::Resize(int width, int height) {
  if (host_.minimised) return;
  host_.clientWidth = std::max(0, width);
  if (height > 0) host_.fonts.windowHeight = height;
  if (!fonts_.glyphs) return;
  ComputeHorizontalGeometry(host_.fonts, fonts_.metrics);
  ComputeHorizontalScale(fonts_.metrics, host_.clientWidth, host_.fonts.ppq, host_.fonts.device.kind == kDevicePreview);
}

int32_t StaffWinObj2::ScrubTick(int x) const {
  const TNotationMetrics& m = fonts_.metrics;
  const int d = std::max(0, x - m.noteAreaLeft);
  // With a note area 800 wide from 100 and 1920 ticks to the line, x 300 gives 200 / 800 * 1920 =
  // 480 ticks past the first. An x beyond the right edge gives a tick after the line's end.
  return int32_t(RoundEven((long double)d / std::max(1, m.noteAreaWidth) * m.lineTicks)) + host_.screenFirstTick;
}

void StaffWinObj2::ScrubTo(int x) {
  if (host_.playing || !host_.scrubbingEnabled) return;
  const int32_t tick = ScrubTick(x);
  host_.playPosition = tick;
  Audition(tick);
}

void StaffWinObj2::Audition(int32_t tick) {
  const int track = host_.shownTrack;
  if (track < 1 || track > kTrackCount || TrackFirst[size_t(track)] == kNilNode) return;
  // Notes that began more than twelve quarters back are ignored, which is 5760 ticks at 480 per
  // quarter. The 64-bit sum cannot wrap.
  const int64_t from = int64_t(tick) - 12LL * std::max(1, host_.fonts.ppq);
  std::array<EventHandle, 128> sounding{};
  std::array<uint8_t, 128> channel{};
  std::array<uint8_t, 128> velocity{};
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode; n = Node(n).next) {
    const TEventNode& e = Node(n);
    const int32_t start = e.Tick();
    // Stopping here relies on the track's list being in tick order.
    if (start > tick) break;
    if (start < from || (e.status & 0xF0) != 0x90 || e.Data2 == 0) continue;
    // The end is exclusive: a note at 480 lasting 240 sounds from 480 to 719.
    if (tick >= int64_t(start) + e.word) continue;
    const size_t key = e.Data1 & 127;
    sounding[key] = Events().HandleOf(n);
    channel[key] = e.status & 0x0F;
    velocity[key] = e.Data2;
  }
  // A note found in both sets gets no message, so dragging within it does not strike it again.
  // When another event takes over the same key, the old one is silenced before the new one sounds.
  for (size_t key = 0; key < 128; ++key) {
    const EventHandle old = pitchCursors_[key], now = sounding[key];
    const bool had = old.index != kNilNode, has = now.index != kNilNode;
    if (had && (!has || !(old == now))) {
      // Silenced with the channel it was sounded on: the event may be gone.
      if (host_.output) host_.output->Note(track, pitchCursorChannel_[key], int(key), 0);
      if (Events().Resolve(old)) HighlightEvent(old, false);
    }
    if (has && (!had || !(old == now))) {
      if (host_.output) host_.output->Note(track, channel[key], int(key), velocity[key]);
      HighlightEvent(now, true);
    }
  }
  pitchCursors_ = sounding;
  pitchCursorChannel_ = channel;
}

// The track is ignored. A note-on with velocity 0 is a note-off in MIDI, so one status byte serves
// both.
void PortNoteOutput::Note(int, int channel, int key, int velocity) {
  const uint8_t bytes[3] = {uint8_t(0x90 | (channel & 15)), uint8_t(key & 127), uint8_t(velocity & 127)};
  port_.Send(bytes, 3, 0, 0);
}

// The denominator comes before the numerator, and swapping the two ints would still compile.
void StaffWinObj2::DrawTimeSignature(QPainter& painter, int staffTop, int denominator, int numerator, int x) const {
  if (!fonts_.glyphs) return;
  const TNotationMetrics& m = fonts_.metrics;
  // Digits stand on their baseline: the ink of each number is digitHeight
  // above it.
  const int numeratorTop = staffTop + int(RoundEven((m.staffHeight - 2 * m.digitHeight - 4) / 2.0L));
  // For a staff 40 high and digits 17 high, the numerator starts 1 below the staff top and the
  // denominator 21 below, ending at 38.
  const int denominatorTop = numeratorTop + m.digitHeight + 3;
  painter.save();
  painter.setFont(fonts_.digits);
  painter.setPen(Qt::black);
  auto draw = [&](int value, int top) {
    const QString text = QString::number(std::clamp(value, 0, 99));
    // Half a digit left centres two digits over one: with digits 10 wide at x 100, they span 95 to
    // 115 around the single digit's 100 to 110.
    const int left = text.size() > 1 ? x - m.digitWidth / 2 : x;
    painter.drawText(QPoint(left, top + m.digitHeight), text);
  };
  draw(numerator, numeratorTop);
  draw(denominator, denominatorTop);
  painter.restore();
}

void EngineNoteOutput::Note(int, int channel, int key, int velocity) {
  SendOut(1, uint8_t(0x90 | (channel & 15)), uint8_t(key & 127), uint8_t(velocity & 127), 3);
}
