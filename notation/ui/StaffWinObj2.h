// The notation window's font and playback layer: fonts and metrics, the
// highlight of sounding notes, clearing and refreshing, zoom, resizing,
// scrubbing and auditioning the notes under the mouse.
//
// It draws on its host's canvas (an offscreen image for tests and tools; the
// window's backing image in the program) and sends notes through its host's
// output. Notes are held as event handles, so after a reload every table
// entry is stale (resolves to nothing) and is skipped, never read.
//
// Tables are bounded: 1000 page note cells, 48 tracks x 128 keys of held
// notes, 128 pitch cursors, 2048 grid lines per staff. Window thread only.
#pragma once
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "notation/ui/NotationFonts.h"
#include "platform/engine/EventNode.h"

// Where the layer's notes go: a note-on (velocity 0 = off) on a channel 0..15.
class INoteOutput {
public:
  virtual ~INoteOutput() = default;
  virtual void Note(int track, int channel, int key, int velocity) = 0;
};

class MidiOutputPort;
// Sends straight to an open port (the recording port in tests and tools).
class PortNoteOutput : public INoteOutput {
public:
  explicit PortNoteOutput(MidiOutputPort& port) : port_(port) {}
  void Note(int track, int channel, int key, int velocity) override;

private:
  MidiOutputPort& port_;
};

// Sends through the engine's output port 1 on the note's own channel, as
// the program auditions.
class EngineNoteOutput : public INoteOutput {
public:
  void Note(int track, int channel, int key, int velocity) override;
};

// What the layer needs of its window.
struct TStaffHost {
  QImage* canvas = nullptr;   // the window's drawing surface; nullptr = nothing drawn
  INoteOutput* output = nullptr;
  TFontRequest fonts;
  int shownTrack = 1;
  bool highlightPlayedNotes = true;
  bool scrubbingEnabled = true;
  bool playing = false;
  bool minimised = false;
  int32_t screenFirstTick = 0;
  int32_t playPosition = 0;     // set by scrubbing
  int toolStripHeight = 0;
  int clientWidth = 1000;       // the window's client width (the line may be wider)
};

inline constexpr int kPageNoteCapacity = 1000;
inline constexpr int kGridLineCapacity = 2048;
inline constexpr int kHeldTracks = 48;

struct TPageNoteCell {
  int32_t x = 0, y = 0;      // window position: the head's left edge and its step's centre
  int32_t pitch = 0;         // shown pitch
  int32_t track = 0;
  uint8_t velocity = 0;
  EventHandle event;
  uint8_t highlighted = 0;
  int8_t step = 0;
  uint8_t accidentalDecision = 254;
  uint8_t headCode = 100;    // 1 whole, 101 hollow, 100 filled, 255 grace
  uint8_t upperStaff = 1;
  uint16_t chordCode = 0;
  // The glyph drawn at (x, y), as the highlight repaints it; no glyph: the
  // head's role by headCode, at scale 1.
  bool hasGlyph = false;
  GlyphRole role = GlyphRole::HeadBlack;
  float scale = 1;
};

struct TGridLine {
  int32_t x = 0;
  int32_t tick = 0;
};

// Zoom of the screen font percent by one step: Round(size x 1.1) in,
// Round(size / 1.1) out, kept in 10..1000; 96..104 become 100.
int ZoomedFontPercent(int percent, bool zoomIn);

class StaffWinObj2 {
public:
  explicit StaffWinObj2(TStaffHost& host) : host_(host) {}

  // Fonts, pens and metrics from the host's request; false (with its message
  // shown) when a face is missing.
  bool CreateNotationFonts();
  const TNotationFonts& fonts() const { return fonts_; }
  const TNotationMetrics& metrics() const { return fonts_.metrics; }

  // ---- page note cells (filled by the drawing) ----
  // False, nothing recorded, once the page holds kPageNoteCapacity heads.
  bool AddPageNote(const TPageNoteCell& cell);
  int PageNoteCount() const { return pageNoteCount_; }
  const TPageNoteCell& PageNote(int i) const { return pageNotes_[size_t(std::clamp(i, 0, kPageNoteCapacity - 1))]; }
  void ClearPage() { pageNoteCount_ = 0; }
  // Notes left of this x are not repainted by the highlight (the part of
  // the next line drawn ahead stands there); 0: none.
  void SetAheadRight(int x) { aheadRight_ = x; }
  // The canvas as the line was drawn, before any head turned red: what an
  // un-highlighted head is put back from (after each whole line).
  void KeepCleanCanvas() { clean_ = host_.canvas ? host_.canvas->copy() : QImage(); }
  // Grid lines for the mouse, per staff (0 upper, 1 lower); false when full.
  bool AddGridLine(int staff, TGridLine line);
  int GridLineCount(int staff) const { return gridCount_[size_t(staff & 1)]; }

  // ---- messages ----
  // A note of `track` turned on or off during playback: its head is redrawn
  // red while it sounds, black again after.
  void StaffNote(int track, bool noteOff, EventHandle event);
  // Every held note turned off (entries whose event is gone are dropped);
  // the pitch cursors cleared when scrubbing is on.
  void ClearNotes();
  // The shown track re-read (held notes forgotten, the scale recomputed).
  void Refresh();
  // One zoom step: new fonts (kept when they cannot be made), refresh.
  void Zoom(bool zoomIn);
  // Client size changed: the visible part of the line is recomputed (the
  // line's own width is the font request's); a height of 0 is kept out of
  // the next font size.
  void Resize(int width, int height);

  // ---- scrubbing ----
  // The tick under window x (clamped to the note area's left).
  int32_t ScrubTick(int x) const;
  // Moves the play position to x and auditions there (not while playing or
  // with scrubbing off).
  void ScrubTo(int x);
  // Sounds and highlights the shown track's notes that sound at tick; keys
  // that stop sounding are silenced and un-highlighted.
  void Audition(int32_t tick);

  // A time signature on the staff whose top line is at staffTop: the two
  // numbers in the digit face, numerator above denominator, filling the staff
  // between its outer lines; a two-digit number moves left by half a digit.
  void DrawTimeSignature(QPainter& painter, int staffTop, int denominator, int numerator, int x) const;

  EventHandle HeldNote(int track, int key) const;
  EventHandle PitchCursor(int key) const { return pitchCursors_[size_t(key & 127)]; }

private:
  // Red: the cell's glyph painted red; not red: the clean pixels under it
  // put back (the glyph exactly as it was drawn) and the other red heads
  // there painted again. Without a clean copy the glyph is painted black.
  void DrawHead(int cell, bool red);
  void HighlightEvent(EventHandle event, bool on);
  QPainterPath HeadPath(const TPageNoteCell& cell) const;

  TStaffHost& host_;
  TNotationFonts fonts_;
  std::array<TPageNoteCell, kPageNoteCapacity> pageNotes_{};
  int pageNoteCount_ = 0;
  int aheadRight_ = 0;
  QImage clean_;
  std::array<std::array<TGridLine, kGridLineCapacity>, 2> grid_{};
  std::array<int, 2> gridCount_{};
  std::array<std::array<EventHandle, 128>, kHeldTracks + 1> held_{};
  std::array<EventHandle, 128> pitchCursors_{};
  std::array<uint8_t, 128> pitchCursorChannel_{};
};
