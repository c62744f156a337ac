// LilyPond text of what the engine spells: notes and chords with their
// values, dots, manual beams, tuplets and ties, and a bar check after every
// bar. Pitches are written absolutely (MIDI 60 = c'), with sharps, or with
// flats in a flat key.
#pragma once
#include <string>

#include "notation/Engraver.h"

class LilyWriter {
public:
  explicit LilyWriter(bool flats) : flats_(flats) {}

  void Group(const TEngraver& e);    // a regular group (CurrentGroup)
  void Columns(const TEngraver& e);  // an irregular beat (IrregularResult)
  void Time(int numerator, int denominator);
  void EndBar(int barNumber);
  const std::string& Text() const { return text_; }

private:
  std::string Pitches(const TPitchNotes& events) const;
  void Item(const std::string& body, int code, int dots, bool rest, bool beamStart, bool beamEnd, bool tieIn,
            bool tieOut);

  bool flats_;
  std::string text_;
  size_t lastNoteEnd_ = std::string::npos;  // where a "~" goes for the last written note
};
