// The tension map the engine fills for the program: six bytes per chord
// type (256 types), the alterations of the chord's degrees, read by the
// note spelling of chord notes.
//
// Bytes of type c (at 6c + i):
//   0 third:      0 none, 1 major, 2 minor
//   1 fifth:      0 none, 1 perfect, 2 flat, 3 sharp
//   2 seventh:    0 none, 1 major, 2 minor, 3 diminished
//   3 ninth:      0 none, 1 natural, 2 flat, 3 sharp
//   4 eleventh:   0 none, 1 natural, 3 sharp
//   5 thirteenth: 0 none, 1 natural, 2 flat
// Types without a name are all zero.
#pragma once
#include <cstdint>

struct TTensionMap;

void FillTensionMap(TTensionMap* map);
// The name of a chord type as the engine knows it ("" for unnamed types).
const char* EngineChordTypeName(int type);
