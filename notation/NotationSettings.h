// The notation's settings records filled from the user's settings
// (UserSettings): what the gathering, the line layout and following playback
// read. The window takes a fresh copy whenever the settings change.
//
// Resolution: LINESPERBEAT= stores 1..8, the engine spells 1..4 slots per
// beat; values above 4 read as 4. ScrollAheadAmount is kept at most
// ScrollAheadTriggerAt.
#pragma once
#include <cstdint>

#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"

// ppq and firstTempo: the song's ticks per quarter and first tempo.
TNotationSettings NotationSettingsFromUser(int32_t ppq, int firstTempo);
TLayoutSettings LayoutSettingsFromUser(bool playing, bool printing);
TFollowSettings FollowSettingsFromUser(bool playing, bool looping, bool tempoTracking);
