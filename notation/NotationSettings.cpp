/*
 * Copies the global UserSettings, with what the caller knows of the song and the transport, into
 * the records used for gathering, line layout and following playback. No state is kept here, so
 * each record is a snapshot. Some numbers are forced into range on the way, and the others pass
 * through as stored.
 */
#include "notation/NotationSettings.h"

#include <algorithm>

#include "shared/SettingsKeys.h"

TNotationSettings NotationSettingsFromUser(int32_t ppq, int firstTempo) {
  const TUserSettings& u = UserSettings;
  TNotationSettings s;
  s.PPQ = std::max<int32_t>(1, ppq);
  s.NotationTickOffset = std::clamp<int32_t>(u.NotationTickOffset, -120, 120);
  s.NotationTranspose = u.NotationTranspose;
  s.ClefSplit = u.ClefSplit;
  s.HandSplitting = u.HandSplitting != 0;
  s.AutoDetectMicroChords = u.AutoDetectMicroChords != 0;
  s.CleanMode = u.CleanMode != 0;
  s.GlitchVelocity = u.GlitchVelocity;
  s.GlitchDurationMS = u.GlitchDurationMS;
  s.ChordNoteSeparationMS = u.ChordNoteSeparationMS;
  s.ChordTotalSeparationMS = u.ChordTotalSeparationMS;
  s.FirstTempo = std::max(1, firstTempo);
  s.MaxColumnsPerBeat = std::clamp<int>(u.NotationResolution, 1, 4);
  return s;
}

TLayoutSettings LayoutSettingsFromUser(bool playing, bool printing) {
  const TUserSettings& u = UserSettings;
  TLayoutSettings s;
  s.OptionsBarsPerLine = u.OptionsBarsPerLine;
  s.QuarterNotesPerScreen = std::max<int>(1, u.QuarterNotesPerScreen);
  s.NotationResolution = std::clamp<int>(u.NotationResolution, 1, 4);
  s.Playing = playing;
  s.Printing = printing;
  return s;
}

TFollowSettings FollowSettingsFromUser(bool playing, bool looping, bool tempoTracking) {
  const TUserSettings& u = UserSettings;
  TFollowSettings f;
  f.ScrollAheadEnabled = u.ScrollAheadEnabled != 0;
  f.ScrollAheadTriggerAt = std::clamp<int>(u.ScrollAheadTriggerAt, 0, 100);
  // Cut against the trigger already limited on the line above, so the order matters: a stored
  // trigger of 120 and amount of 110 both come out as 100.
  f.ScrollAheadAmount = std::min<int>(u.ScrollAheadAmount, f.ScrollAheadTriggerAt);
  f.Playing = playing;
  f.Looping = looping;
  f.TempoTracking = tempoTracking;
  return f;
}
