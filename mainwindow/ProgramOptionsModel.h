// What the program options dialog does to the MIDI parts while it is open:
// every control stores its value in TrackSettings (and the engine's track
// settings) and sends it to the synthesizer at once, so the user hears it;
// Cancel puts the settings back as they were when the dialog opened and
// sends them again. The dialog window (mainwindow/ui/TQJMIDISETTINGS) calls
// one function per control.
//
// Messages go through SendTrackEvent on the part's channel (1 for a part on
// "none", which SendTrackEvent then drops; the guitar part fans out to its six
// channels). Parts are 1..PartCount (the content's NUMBEROFTRACKS=).
//
// Window thread only; needs the engine blocks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "shared/SettingsBinary.h"

class ProgramOptionsModel {
public:
  // Takes the copies Cancel restores (TrackSettings, AudioTrackLevels, the
  // MIDI thru switch, NoPatchChanges) and makes CurrentTrack the current
  // part (clamped into 1..PartCount, so a content's CURRENTTRACK=0 shows part 1).
  ProgramOptionsModel();

  int CurrentPart() const { return part_; }
  // Makes p (clamped into 1..PartCount) the current part and CurrentTrack.
  void SelectPart(int p);
  // The lowest channel the channel spin offers: 0 for the guitar part.
  static int ChannelMinimum(int p);

  // Knobs (0..127).
  void SetVolume(int v);      // controller 7
  void SetAllVolume(int v);   // every part's volume, controller 7 each
  void SetReverb(int v);      // controller 91
  void SetChorus(int v);      // controller 93
  void SetPan(int v);         // controller 10
  // Patch 0..127, bank MSB and LSB 0..127: stored; unless NoPatchChanges,
  // bank select (not on channel 10) and the program are sent.
  void SetPatch(int v);
  void SetBankMSB(int v);
  void SetBankLSB(int v);
  // A new channel (the same one does nothing): unless NoPatchChanges bank
  // select and the program on it, then pan, chorus, reverb and volume.
  void SetChannel(int channel);
  // All notes off and sustain off, then the transposition (drums on channel
  // 10 are not shifted by the song's semitone shift).
  void SetTranspose(int semitones);
  void SetVelocity(int boost);
  void SetMute(bool muted);
  void SetForcedGuitarChannel(bool forced);
  void SetMidiThru(bool on);
  void SetNoPatchChanges(bool on);

  // The tuning knob: pressing it sounds the reference tone (note 81), each
  // value sends the fine tuning, letting go ends the tone.
  void TunePressed();
  void SetFineTuning(int value);  // -8192..8191
  void TuneReleased();

  // Restores the copies and sends every part 1..PartCount again.
  void Cancel();

  // The wait between parts' program changes (25 ms); tests replace it.
  std::function<void(int ms)> sleepMs;

private:
  uint8_t Nibble() const;
  void SendController(uint8_t cc, uint8_t value) const;
  void SendBankAndProgram(int p) const;
  void PatchChanged();

  int part_ = 1;
  TTrackSettings savedTracks_;
  TAudioTrackLevels savedLevels_;
  uint8_t savedThru_ = 0;
  uint8_t savedNoPatch_ = 0;
};

// The solo strength box: it shows the user's SoloStrength (never the
// effective 100 of Full Solo Strength, which OK would then store as the
// user's). On OK an unchanged text keeps the stored value (a content may give
// 0..9); a changed one must be 10..100.
inline constexpr int kSoloStrengthMin = 10, kSoloStrengthMax = 100;
std::string SoloStrengthText();
inline bool SoloStrengthNeedsCheck(const std::string& shown, const std::string& typed) { return shown != typed; }
