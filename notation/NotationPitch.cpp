#include "notation/NotationPitch.h"

#include <algorithm>

#include "song/Rounding.h"

int TransposeForNotation(int pitch, int transpose) {
  // Wide arithmetic: any int transposition is folded, none overflows.
  long long sum = (long long)std::clamp(pitch, 0, 127) + transpose;
  if (sum >= 0 && sum <= 127) return int(sum);
  int pitchClass = ModPositive(int(sum % 12), 12);
  if (sum < 0) return pitchClass;
  return pitchClass + 12 * ((127 - pitchClass) / 12);
}
