// One line (system) of notation: the staves, clefs, key and time signatures,
// bar lines and numbers, and the bars the rhythm-notation engine spells
// there, drawn onto an IStaffCanvas. The screen and every printed line go
// through it; the window decides what line to draw, this draws it.
//
// The engine's gathering requests go to the gatherer the window passes in
// (the notation model); its drawing requests go to the beat drawer. A bar of
// another meter than 1..4 quarter beats shows empty between its bar lines and
// counts as a jump for the engine (nothing is carried across it).
#pragma once
#include <cstdint>
#include <memory>

#include "notation/Engraver.h"
#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "notation/ui/BeatDrawing.h"
#include "notation/ui/StaffCanvas.h"

class StaffWinObj2;

struct TLineRequest {
  int32_t firstTick = 0;
  int32_t lineTicks = 1920;
  int32_t stopTick = INT32_MAX;  // bars starting at or after it are not drawn (printing)
  int noteAreaLeft = 100;
  int noteAreaWidth = 800;
  int staffLeft = 0;
  int staffRight = 1000;
  int upperTop = 0, lowerTop = 0, tabTop = 0;
  bool upper = true, lower = true, tablature = false;
  bool clef = true, keySignature = true, timeSignature = false;
  bool printing = false;
  int key = 0;
  int track = 1;
  int ppq = 480;
  int clefSplitPitch = 60;
  bool spellNotes = true;
  bool barNumbers = true;
  int barNumberOffset = 0;
};

class TStaffLine : public IEngraverWindow {
public:
  // `gatherer` answers GatherBar and GatherBeat from the shown track, `bars`
  // is the song's meter map; `records` gets the page note cells and grid
  // lines (all borrowed).
  TStaffLine(const TNotationFonts& fonts, StaffWinObj2* records, TStaffGatherer* gatherer, const TBarMap* bars);

  // Draws one line. `painter` (may be null) draws the time signature.
  void Draw(IStaffCanvas& canvas, QPainter* painter, const TLineRequest& request);
  // Forget the last spelled bar: the next line starts the engine afresh.
  void ResetSpelling() { lastSpelledBar_ = -2; }
  void SetGatherer(TStaffGatherer* gatherer) { gatherer_ = gatherer; }
  void SetFonts(const TNotationFonts& fonts);
  TEngraver& engine() { return *engine_; }
  TBeatDrawer& drawer() { return *drawer_; }
  // The x of a tick on the line drawn last.
  int TickX(int32_t tick) const;
  int BarsDrawn() const { return barsDrawn_; }
  int LastBarDrawn() const { return lastBarDrawn_; }

  void GatherBar(TEngraver& e) override;
  void DrawGroup(TEngraver& e) override;
  void GatherBeat(TEngraver& e) override;
  void DrawColumns(TEngraver& e) override;

private:
  int KeySignatureWidth(int key) const;
  void DrawKeySignature(IStaffCanvas& canvas, int x, int top, bool lower, int key);

  const TNotationFonts* fonts_;
  StaffWinObj2* records_;
  TStaffGatherer* gatherer_;
  const TBarMap* bars_;
  TRecordingCanvas nothing_;
  std::unique_ptr<TEngraver> engine_;
  std::unique_ptr<TBeatDrawer> drawer_;
  TLineRequest request_;
  int lastSpelledBar_ = -2;
  int barsDrawn_ = 0;
  int lastBarDrawn_ = 0;
};
