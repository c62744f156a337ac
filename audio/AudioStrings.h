// String ids of the song's audio (the program's table; the new texts are in
// resources/strings/audio.txt, ids 9700..9749).
#pragma once
#include <cstdint>

// Plain 16-bit numbers with no code or state behind them: users pass an id, and the wording stays
// in the string table. The compiler cannot check that a number and its text belong together, so a
// change to either side must be matched in the other. The values have gaps and follow no formula,
// so an id cannot be worked out from its neighbour.
inline constexpr uint16_t kStrErrorTitle = 28;
inline constexpr uint16_t kStrBufferNotAllocated = 988;
inline constexpr uint16_t kStrCouldNotOpenFile = 989;
inline constexpr uint16_t kStrNotAWaveFile = 990;
inline constexpr uint16_t kStrFailedToReadFormat = 991;
inline constexpr uint16_t kStrFormatInfoNotFound = 996;
inline constexpr uint16_t kStrWaveFormatNotPlayable = 1002;
inline constexpr uint16_t kStrHeaderNotAllocated = 1003;
inline constexpr uint16_t kStrWaveDeviceOpenTitle = 1004;
inline constexpr uint16_t kStrWriteBlockFailed = 1006;
inline constexpr uint16_t kStrErrorCode = 1228;
inline constexpr uint16_t kStrDeviceAllocated1 = 1263;
inline constexpr uint16_t kStrDeviceAllocated2 = 1264;
inline constexpr uint16_t kStrDeviceAllocated3 = 1265;
inline constexpr uint16_t kStrNoDataChunk = 1514;
inline constexpr uint16_t kStrMoreTracksThan = 1517;
inline constexpr uint16_t kStrTracksToIncrease = 1518;
inline constexpr uint16_t kStrSettingInDefine = 1519;
inline constexpr uint16_t kStrWaveThreadCallback1 = 1959;
inline constexpr uint16_t kStrWaveThreadCallback2 = 1960;

// The block for new texts starts here; 9703 is the first number in it that no constant here uses.
inline constexpr uint16_t kStrWaveBadFormat = 9700;
inline constexpr uint16_t kStrWaveNotPcm = 9701;
inline constexpr uint16_t kStrWaveDataPastEnd = 9702;
