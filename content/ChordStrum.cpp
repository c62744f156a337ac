/*
 * Turns a button record into a timed list of notes and plays it in a polling loop that returns
 * when the last note is released. CurrentStrumSettings gathers the channels and tuning,
 * PlanChordStrum computes all times and notes without sending, and RunChordStrum stops the song,
 * sends the sound, plays the plan and restores the part's patch. The global settings are read
 * before the first message goes out, so the plan is fixed for the whole strum.
 */
#include "content/ChordStrum.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "content/PageButtons.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/ui/Clock.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/Rounding.h"
#include "song/Transport.h"

namespace {
// Per string 1..6 (index 0 = string 1): note-on and note-off in 120ths of a
// quarter at 120 bpm, and the velocity.
constexpr int kOnUnits[6] = {67, 54, 41, 26, 10, 1};
constexpr int kOffUnits[6] = {916, 915, 918, 918, 918, 917};
constexpr int kVelocity[6] = {85, 81, 76, 70, 65, 60};
// Equal to the latest release above, so at each speed the plan's end is not earlier than a note's
// release.
constexpr int kEndUnits = 918;
}  // namespace

void StrumHost::WaitTick() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

int64_t StrumUnitMs(int x, int speed) {
  // A quarter lasts 500 ms at 120 bpm, so one unit is 25/6 ms. The two roundings are separate
  // steps: x = 41 gives 170.83, so 171, and at speed 200 85.5, so 86. The speed must not be 0.
  int64_t base = RoundEven(static_cast<long double>(x) * 25 / 6);
  return RoundEven(static_cast<long double>(base) * 100 / speed);
}

StrumPlan PlanChordStrum(const TButtonRecord& r, const StrumSettings& s) {
  StrumPlan plan;
  plan.guitarMode = r.Data[1] > 0;
  plan.program = std::clamp<int>(r.Data[2], 0, 128);
  // The 0 is replaced before the clamp, which would otherwise make it 50 percent.
  int speed = r.Data[9] == 0 ? 100 : r.Data[9];
  plan.speed = std::clamp(speed, kStrumMinSpeed, kStrumMaxSpeed);
  plan.endMs = StrumUnitMs(kEndUnits, plan.speed);
  for (int string = 6; string >= 1; --string) {
    int value = r.Data[static_cast<size_t>(3 + (6 - string))];  // data 4 = string 6 .. data 9 = string 1
    if (value < 0) continue;
    StrumNote n;
    n.string = string;
    n.velocity = kVelocity[string - 1];
    if (plan.guitarMode) {
      int fret = std::min(value, kStrumMaxFret);
      n.note = std::clamp(s.tuning[static_cast<size_t>(string - 1)] + fret, 0, 127);
      // With base channel 11, string 1 sounds on channel 11 and string 6 on 16.
      n.channel = s.guitarOneChannel ? s.guitarPartChannel : s.guitarBaseChannel + string - 1;
      n.onMs = StrumUnitMs(kOnUnits[string - 1], plan.speed);
      n.offMs = StrumUnitMs(kOffUnits[string - 1], plan.speed);
    } else {
      n.note = std::clamp(value, 0, 127);
      n.channel = s.currentPartChannel;
      n.onMs = 0;
      n.offMs = plan.endMs;
    }
    n.channel = std::clamp(n.channel, 1, 16);
    plan.notes.push_back(n);
  }
  return plan;
}

StrumSettings CurrentStrumSettings(int currentPart) {
  StrumSettings s;
  s.tuning = UserSettings.GuitarTuning;
  s.guitarOneChannel = !GuitarFansOut();
  s.guitarPartChannel = std::max<int>(TrackSettings.PartChannel[GuitarTrackNumber], 1);
  s.guitarBaseChannel = std::clamp<int>(GuitarBaseChannel, 1, 11);
  int part = std::clamp(currentPart, 1, static_cast<int>(kPartCount));
  s.currentPartChannel = std::max<int>(TrackSettings.PartChannel[part], 1);
  return s;
}

namespace {

void SendPartPatch(int part, int msb, int lsb, int program) {
  int channel = std::max<int>(TrackSettings.PartChannel[part], 1);
  auto nibble = static_cast<uint8_t>(channel - 1);
  // Bank select (controllers 0 and 32) has to come before the program change, which is what makes
  // the bank take effect.
  SendTrackEvent(part, static_cast<uint8_t>(0xB0 | nibble), 0, static_cast<uint8_t>(msb), 3);
  SendTrackEvent(part, static_cast<uint8_t>(0xB0 | nibble), 32, static_cast<uint8_t>(lsb), 3);
  SendTrackEvent(part, static_cast<uint8_t>(0xC0 | nibble), static_cast<uint8_t>(program), 0, 2);
}

}  // namespace

void RunChordStrum(const TButtonRecord& record, StrumHost& host) {
  int current = host.CurrentPart();
  StrumPlan plan = PlanChordStrum(record, CurrentStrumSettings(current));
  int part = plan.guitarMode ? GuitarTrackNumber : std::clamp(current, 1, static_cast<int>(kPartCount));
  if (host.SongPlaying()) host.StopCurrentSong();
  bool patches = !NoPatchChanges && plan.program > 0;
  if (patches) SendPartPatch(part, 0, 0, plan.program - 1);

  std::vector<bool> on(plan.notes.size(), false), off(plan.notes.size(), false);
  int64_t start = NowMs();
  for (;;) {
    int64_t t = NowMs() - start;
    bool allReleased = true;
    for (size_t i = 0; i < plan.notes.size(); ++i) {
      const StrumNote& n = plan.notes[i];
      auto status = static_cast<uint8_t>(0x90 | (n.channel - 1));
      // Comparing with >= lets a late round catch up, and the flags send each message once. The
      // start is tested before the release, so even a very late round sends them in that order.
      if (!on[i] && t >= n.onMs) {
        SendMixerMessage(1, status, static_cast<uint8_t>(n.note), static_cast<uint8_t>(n.velocity), 3);
        host.ShowGuitarNote(10 + n.string, n.note, true);
        on[i] = true;
      }
      if (on[i] && !off[i] && t >= n.offMs) {
        SendMixerMessage(1, status, static_cast<uint8_t>(n.note), 0, 3);
        host.ShowGuitarNote(10 + n.string, n.note, false);
        off[i] = true;
      }
      if (!off[i]) allReleased = false;
    }
    // The time test also makes a plan without notes last its full length.
    if (t >= plan.endMs && allReleased) break;
    host.WaitTick();
  }

  // Done before the patch is read below, so that a stored 255 is replaced by the part's own patch
  // and not sent as a program.
  if (TrackVars) {
    if (NoPatchChanges) TrackVars->TrackPatch[part] = 255;
    else if (TrackVars->TrackPatch[part] == 255) TrackVars->TrackPatch[part] = TrackSettings.PartPatch[part];
  }
  if (patches) {
    int program = TrackVars ? static_cast<int>(TrackVars->TrackPatch[part]) : TrackSettings.PartPatch[part];
    // The bank is restored too, since the strum's own program was sent with bank 0.
    SendPartPatch(part, TrackSettings.PartBankMSB[part], TrackSettings.PartBankLSB[part], program);
  }
}
