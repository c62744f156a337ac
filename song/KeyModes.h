// Whether the key in force is minor: the mode byte of the file's key events.
// The key itself (its sharps or flats) is KeySignature and KeyChanges; these
// run beside them, filled by the MIDI reader and cleared with the song.
// Window thread only.
#pragma once
#include <cstdint>
#include <vector>

extern bool KeyIsMinor;  // the song's key, as KeySignature
struct TKeyModeChange {
  int32_t tick = 0;
  bool minor = false;
};
extern std::vector<TKeyModeChange> KeyModeChanges;  // in tick order
// The mode in force at a tick, chosen as KeySignatureAtTick chooses the key.
bool KeyIsMinorAtTick(int32_t tick);
