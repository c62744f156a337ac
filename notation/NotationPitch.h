// The shown pitch of a note: the pitch the notation indexes its slot tables
// by and draws.
#pragma once

// pitch (cut to 0..127) + transpose, moved by whole octaves into 0..127 when
// it falls outside: above 127 the highest octave of the transposed pitch class
// that fits, below 0 the lowest. The pitch class always follows the
// transposition (a note is never shown untransposed).
int TransposeForNotation(int pitch, int transpose);
