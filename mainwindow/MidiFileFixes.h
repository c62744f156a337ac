// The fixes a MIDI file gets after it is read, and the song's last note end.
#pragma once
#include <cstdint>

// The fixes after a MIDI file is read: a first program change in each
// track's opening events becomes the part's patch (with useFilePatches) and
// leaves the track; a brush kit the sound card cannot play drops the first
// drum track. Returns whether the song asked for brushes.
bool ApplyPatchAndDrumFixes(bool useFilePatches, bool cardSupportsBrushes);
// The latest end of a note among each track's last events.
int32_t LastNoteEndTick();
