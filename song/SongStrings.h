// Ids of the song model's own texts (resources/strings/song.txt), beside the
// established ids the song code uses directly (36, 42..45).
#pragma once
#include <cstdint>

inline constexpr uint16_t kStrMeterEventMisplaced = 9100;
inline constexpr uint16_t kStrInvalidSmpteFrames = 9101;
inline constexpr uint16_t kStrInvalidTempoEvent = 9102;
inline constexpr uint16_t kStrInvalidTimeSignature = 9103;
inline constexpr uint16_t kStrInvalidTimeDivision = 9104;
inline constexpr uint16_t kStrTicksPastEnd = 9105;
inline constexpr uint16_t kStrInvalidSequencerEvent = 9106;
inline constexpr uint16_t kStrInvalidPort = 9107;
inline constexpr uint16_t kStrInvalidKeySignature = 9108;
inline constexpr uint16_t kStrMeterTooFineForResolution = 9109;
// resources/strings/songlimits.txt
inline constexpr uint16_t kStrMeterPastLastBar = 9150;
