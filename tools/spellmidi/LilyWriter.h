// LilyPond text of what the engine spells: notes and chords with their
// values, dots, manual beams, tuplets and ties, and a bar check after every
// bar. Pitches are written absolutely (MIDI 60 = c') as the notation
// spells them (SpellPitch) in the key in force.
#pragma once
#include <string>

#include "notation/Engraver.h"

class LilyWriter {
public:
  // The key for the notes that follow; writes \key when it changes.
  // The key in force (sharps or flats) and its mode.
  void Key(int key, bool minor = false);
  // A bar left out: a skip of its length, so later bars stay in place.
  void Skip(int numerator, int denominator);

  void Group(const TEngraver& e);    // a regular group (CurrentGroup)
  void Columns(const TEngraver& e);  // an irregular beat (IrregularResult)
  void Time(int numerator, int denominator);
  void EndBar(int barNumber);
  const std::string& Text() const { return text_; }

private:
  std::string Pitches(const TPitchNotes& events) const;
  void Item(const std::string& body, int code, int dots, bool rest, bool beamStart, bool beamEnd, bool tieIn,
            bool tieOut);

  int key_ = 0;
  bool minor_ = false;
  bool keyWritten_ = false;
  std::string text_;
  size_t lastNoteEnd_ = std::string::npos;  // where a "~" goes for the last written note
};
