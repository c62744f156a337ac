/*
 * Applies the options dialog's edits to the current part at once. A typical setter clamps its
 * value, stores it in TrackSettings, updates TrackVars where the engine has its own field, then
 * sends the MIDI message. Patch, bank and channel edits all run through PatchChanged, which
 * NoPatchChanges can cut short. The constructor copies the settings first, and Cancel writes those
 * copies back and replays them to the engine and the synthesizer.
 */
#include "mainwindow/ProgramOptionsModel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/MixDown.h"
#include "content/ContentDefinition.h"
#include "mainwindow/ProgramEnvironment.h"
#include "platform/engine/Engine.h"
#include "song/MidiDevices.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsKeys.h"
#include "song/Transport.h"

namespace {
constexpr int kDrumChannel = 10;
constexpr uint8_t kToneNote = 81;

// Keeps loops and indexes inside the part arrays: a PartCount of 0 still gives one part, and one
// above kPartCount is cut to it.
int Parts() { return std::clamp<int>(PartCount, 1, kPartCount); }
// MIDI data bytes hold seven bits, so 200 becomes 127 and -5 becomes 0.
uint8_t Byte(int v) { return uint8_t(std::clamp(v, 0, 127)); }
// Turns a stored channel 1..16 into the status byte's low four bits: channel 10 gives 9, so a
// controller goes out as 0xB9. Channel 0 is raised to 1 first, because 0 - 1 would wrap to 255 and
// spoil the status byte.
uint8_t NibbleOf(int p) { return uint8_t(std::max<int>(TrackSettings.PartChannel[p], 1) - 1); }

// The engine channel of a part, as the transport's set-up gives it.
uint8_t EngineChannel(int p) {
  if (p == GuitarTrackNumber && GuitarFansOut()) return 0;
  return TrackSettings.PartChannel[p];
}

void SendPartController(int p, uint8_t cc, uint8_t value) {
  SendTrackEvent(p, uint8_t(0xB0 | NibbleOf(p)), cc, value, 3);
}

void Wait() { WaitForBufferToEmpty(); }
}  // namespace

ProgramOptionsModel::ProgramOptionsModel()
    : savedTracks_(TrackSettings),
      savedLevels_(AudioTrackLevels),
      savedThru_(Switches ? Switches->MidiThru.load() : 0),
      savedNoPatch_(NoPatchChanges) {
  sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  SelectPart(CurrentTrack);
}

void ProgramOptionsModel::SelectPart(int p) {
  part_ = std::clamp(p, 1, Parts());
  CurrentTrack = part_;
  // TrackVars may still be null here; the part is then kept in part_ and CurrentTrack alone.
  if (TrackVars) TrackVars->CurrentTrack = part_;
}

int ProgramOptionsModel::ChannelMinimum(int p) { return p == GuitarTrackNumber ? 0 : 1; }

uint8_t ProgramOptionsModel::Nibble() const { return NibbleOf(part_); }

void ProgramOptionsModel::SendController(uint8_t cc, uint8_t value) const { SendPartController(part_, cc, value); }

void ProgramOptionsModel::SetVolume(int v) {
  TrackSettings.PartVolume[part_] = Byte(v);
  SendController(7, Byte(v));
}

// Overwrites the individual volume of each part in use, so earlier differences between parts are
// lost unless Cancel restores them.
void ProgramOptionsModel::SetAllVolume(int v) {
  TrackSettings.AllPartsVolume = Byte(v);
  for (int p = 1; p <= Parts(); ++p) {
    TrackSettings.PartVolume[p] = Byte(v);
    SendPartController(p, 7, Byte(v));
  }
}

void ProgramOptionsModel::SetReverb(int v) {
  TrackSettings.PartReverb[part_] = Byte(v);
  SendController(91, Byte(v));
}

void ProgramOptionsModel::SetChorus(int v) {
  TrackSettings.PartChorus[part_] = Byte(v);
  SendController(93, Byte(v));
}

void ProgramOptionsModel::SetPan(int v) {
  TrackSettings.PartPan[part_] = Byte(v);
  SendController(10, Byte(v));
}

// Bank select (not for drums on channel 10) and the program. Tempo tracking
// stays on: the sends move no tempo, and while it is off the playing engine
// would not publish a tempo segment it enters.
void ProgramOptionsModel::SendBankAndProgram(int p) const {
  // Bank select has to precede the program change, since a synthesizer applies a new bank only
  // when the next program arrives.
  if (TrackSettings.PartChannel[p] != kDrumChannel) {
    SendPartController(p, 0, TrackSettings.PartBankMSB[p]);
    SendPartController(p, 32, TrackSettings.PartBankLSB[p]);
  }
  SendTrackEvent(p, uint8_t(0xC0 | NibbleOf(p)), TrackSettings.PartPatch[p], 0, 2);
}

void ProgramOptionsModel::PatchChanged() {
  if (NoPatchChanges) return;  // stored only; TrackPatch stays "none"
  TrackVars->TrackPatch[part_] = TrackSettings.PartPatch[part_];
  // Track pointers are reassigned only while stopped; during playback the new patch reaches the
  // synthesizer through the sends alone.
  if (!Switches->Playing) AssignAllTrackPointers();
  SendBankAndProgram(part_);
  CacheThePatches(0);
}

void ProgramOptionsModel::SetPatch(int v) {
  TrackSettings.PartPatch[part_] = Byte(v);
  PatchChanged();
}

void ProgramOptionsModel::SetBankMSB(int v) {
  TrackSettings.PartBankMSB[part_] = Byte(v);
  PatchChanged();
}

void ProgramOptionsModel::SetBankLSB(int v) {
  TrackSettings.PartBankLSB[part_] = Byte(v);
  PatchChanged();
}

void ProgramOptionsModel::SetChannel(int channel) {
  const uint8_t c = uint8_t(std::clamp(channel, ChannelMinimum(part_), 16));
  if (c == TrackSettings.PartChannel[part_]) return;
  TrackSettings.PartChannel[part_] = c;
  // Goes through EngineChannel so that a guitar part that fans out keeps engine channel 0 whatever
  // channel is stored.
  TrackVars->TrackChannel[part_] = EngineChannel(part_);
  PatchChanged();
  // Controller values belong to a MIDI channel, so the new one knows nothing of this part's
  // settings. These sends also happen when NoPatchChanges made PatchChanged return early.
  SendController(10, TrackSettings.PartPan[part_]);
  SendController(93, TrackSettings.PartChorus[part_]);
  SendController(91, TrackSettings.PartReverb[part_]);
  SendController(7, TrackSettings.PartVolume[part_]);
}

void ProgramOptionsModel::SetTranspose(int semitones) {
  // Silences what sounds before the shift changes, so no note begun at the old pitch is left
  // hanging.
  SendNoteOffs(1);
  SendControllerChanges(64, 0);
  const int8_t t = int8_t(std::clamp(semitones, -24, 24));
  TrackSettings.PartTranspose[part_] = t;
  const bool drums = TrackSettings.PartChannel[part_] == kDrumChannel;
  // With t = 12 and SemitoneShift = 3 a melodic part gets 15, while a drum part gets 12.
  // TrackSettings keeps the unshifted 12.
  TrackVars->TrackTranspose[part_] = int8_t(std::clamp(drums ? t : t + SemitoneShift, -127, 127));
}

void ProgramOptionsModel::SetVelocity(int boost) {
  TrackSettings.PartVelocity[part_] = int8_t(std::clamp(boost, -127, 127));
  // With PlayMediaType 3 the boost is stored but the engine's velocity stays untouched; Cancel
  // makes the same exception.
  if (PlayMediaType != 3) TrackVars->TrackVelocity[part_] = TrackSettings.PartVelocity[part_];
}

void ProgramOptionsModel::SetMute(bool muted) {
  TrackSettings.PartMute[part_] = muted ? 1 : 0;
  TrackVars->TrackMode[part_] = muted ? 1 : 2;
  SyncAudioTrackMutes();
}

void ProgramOptionsModel::SetForcedGuitarChannel(bool forced) {
  TrackSettings.ForcedGuitarChannel = forced ? 1 : 0;
  TrackVars->TrackChannel[GuitarTrackNumber] = forced ? TrackSettings.PartChannel[GuitarTrackNumber] : 0;
}

void ProgramOptionsModel::SetMidiThru(bool on) {
  Switches->MidiThru = on ? 1 : 0;
  UpdateOutputBuffer();
}
void ProgramOptionsModel::SetNoPatchChanges(bool on) { NoPatchChanges = on ? 1 : 0; }

// The tone goes straight to port 1 on part 1's channel; a part 1 on "none"
// sounds it on channel 1 (never on a status byte made from channel 0).
void ProgramOptionsModel::TunePressed() {
  SendNoteOffs(1);
  SendControllerChanges(64, 0);
  const uint8_t on = uint8_t(0x90 | NibbleOf(1));
  // A note-on with velocity 0 acts as a note-off, ending a tone still sounding before the next
  // line starts it at velocity 100.
  SendOut(1, on, kToneNote, 0, 3);
  SendOut(1, on, kToneNote, 100, 3);
}

void ProgramOptionsModel::SetFineTuning(int value) {
  // The range is that of a signed 14-bit value centred on 0.
  TrackSettings.FineTuning = std::clamp(value, -8192, 8191);
  SendChannelFineTuning(TrackSettings.FineTuning);
}

void ProgramOptionsModel::TuneReleased() { SendOut(1, uint8_t(0x90 | NibbleOf(1)), kToneNote, 0, 3); }

// The copies go back first because all later steps read TrackSettings. NoPatchChanges is restored
// before it is tested, so the setting from when the dialog opened decides whether programs are
// sent.
void ProgramOptionsModel::Cancel() {
  TrackSettings = savedTracks_;
  AudioTrackLevels = savedLevels_;
  Switches->MidiThru = savedThru_;
  UpdateOutputBuffer();
  NoPatchChanges = savedNoPatch_;
  SendChannelFineTuning(TrackSettings.FineTuning);
  Wait();
  // Covers all kPartCount parts, not just those in use, so no engine entry keeps an edited value;
  // the sending loops below stop at Parts().
  for (int p = 1; p <= kPartCount; ++p) {
    TrackVars->TrackChannel[p] = EngineChannel(p);
    if (PlayMediaType != 3) TrackVars->TrackVelocity[p] = TrackSettings.PartVelocity[p];
    const bool drums = TrackSettings.PartChannel[p] == kDrumChannel;
    const int8_t t = TrackSettings.PartTranspose[p];
    TrackVars->TrackTranspose[p] = int8_t(std::clamp(drums ? t : t + SemitoneShift, -127, 127));
  }
  if (!NoPatchChanges) {
    if (!Switches->Playing) AssignAllTrackPointers();
    for (int p = 1; p <= Parts(); ++p) {
      TrackVars->TrackPatch[p] = TrackSettings.PartPatch[p];
      const bool drums = TrackSettings.PartChannel[p] == kDrumChannel;
      if (!drums) {
        SendPartController(p, 0, TrackSettings.PartBankMSB[p]);
        SendPartController(p, 32, TrackSettings.PartBankLSB[p]);
      }
      // A drum part of a brushes song gets program 40 if the sound card supports it: a stored
      // patch of 0 goes out as 40, while TrackSettings and TrackPatch keep 0.
      const uint8_t program = drums && SongUsesBrushes && UserSettings.SoundCardSupportsBrushes ? 40 : TrackSettings.PartPatch[p];
      SendTrackEvent(p, uint8_t(0xC0 | NibbleOf(p)), program, 0, 2);
      Wait();
      // The pause comes once per part, so ten parts add 250 ms in all; an empty sleepMs skips it.
      if (sleepMs) sleepMs(25);
    }
    CacheThePatches(0);
  }
  // Runs even when no programs were sent, and after them when they were, so the restored
  // controller values are the last thing each channel receives.
  for (int p = 1; p <= Parts(); ++p) {
    Wait();
    SendPartController(p, 10, TrackSettings.PartPan[p]);
    SendPartController(p, 93, TrackSettings.PartChorus[p]);
    Wait();
    SendPartController(p, 91, TrackSettings.PartReverb[p]);
    SendPartController(p, 7, TrackSettings.PartVolume[p]);
    TrackVars->TrackMode[p] = TrackSettings.PartMute[p] ? 1 : 2;
    Wait();
  }
}

// Serves as the shown text for SoloStrengthNeedsCheck, which compares characters, not numbers:
// "050" typed over "50" counts as a change.
std::string SoloStrengthText() { return std::to_string(int(UserSettings.SoloStrength)); }
