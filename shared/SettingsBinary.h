// The binary settings file (prefix + "_ZBP.CF2") and the five blocks it holds.
//
// Layout, no padding, integers little-endian (several int32 fields are not
// aligned in the file): the magic "VZCFG102" (8), RandomPlayback (1),
// TrackSettings (118), DmaTable (144), AudioTrackLevels (8), Options (945);
// 1,224 bytes in all. The blocks are plain records read and written field by
// field from byte arrays, never by casting; unused bytes are kept so that a
// file read and written again is byte for byte the same.
//
// Per-part arrays are indexed by part 1..10, audio tracks 1..4, wave format
// codes 1..18; index 0 is unused. After reading, every value is clamped to its
// range, so a damaged file can neither crash nor mislead the program.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shared/SettingsPaths.h"

inline constexpr int kPartCount = 10;
template <class T>
using PerPart = std::array<T, kPartCount + 1>;

struct TTrackSettings {             // 118 bytes
  PerPart<uint8_t> PartChannel;     // 1..16 (10 = percussion), 0 = none
  PerPart<uint8_t> PartPatch;       // program 0..127
  PerPart<uint8_t> PartVolume;      // 0..127
  PerPart<uint8_t> PartChorus;      // 0..127
  PerPart<uint8_t> PartReverb;      // 0..127
  uint8_t SortBySecondTitle;        // song lists sorted by second title
  uint8_t AllPartsVolume;           // 0..127
  PerPart<uint8_t> PartPan;         // 0..127, 64 centre
  PerPart<int8_t> PartVelocity;     // boost −127..127
  PerPart<int8_t> PartTranspose;    // semitones −24..24
  int32_t FineTuning;               // −8192..8191
  uint8_t Spare86;
  uint8_t ForcedGuitarChannel;      // part 4 on its own channel
  PerPart<uint8_t> PartMute;        // 1 muted
  PerPart<uint8_t> PartBankMSB;     // 0..127
  PerPart<uint8_t> PartBankLSB;     // 0..127
};

struct TDmaEntry {
  int32_t Size = 0;    // bytes of the device's transfer block
  int32_t Offset = 0;  // bytes
};
inline constexpr int kWaveFormatCodes = 18;
using TDmaTable = std::array<TDmaEntry, kWaveFormatCodes + 1>;  // 144 bytes in the file

struct TAudioTrackLevels {          // 8 bytes
  std::array<uint8_t, 5> Volume;    // tracks 1..4, 0..127
  std::array<uint8_t, 5> Pan;       // 0..127; 63 and 64 are centre
};

// A logical font description (60 bytes): five int32, eight bytes, a 32-byte
// zero-terminated face name.
struct TLogFont {
  int32_t Height, Width, Escapement, Orientation, Weight;
  uint8_t Italic, Underline, StrikeOut, CharSet, OutPrecision, ClipPrecision, Quality, PitchAndFamily;
  std::array<char, 32> FaceName;
  // The face name up to its zero (never past the 32 bytes).
  std::string Face() const;
  void SetFace(const std::string& face);  // cut to 31 bytes
};

using TPageName = std::array<uint8_t, 256>;  // length byte + 255 characters
std::string PageNameText(const TPageName& name);
void SetPageNameText(TPageName& name, const std::string& text);

struct TOptions {                              // 945 bytes; offsets within the block
  std::array<uint8_t, 8> Unused0;              // 0
  uint8_t UseIndexFingerPosition;              // 8
  uint8_t ShowAeolianPosition;                 // 9
  uint8_t ShowPhrygianPosition;                // 10
  uint8_t ScaleMarkLines;                      // 11
  uint8_t NoteNamesMode;                       // 12: 0..3
  std::array<uint8_t, 2> Unused13;             // 13
  uint8_t AutoSetPosition;                     // 15: 0..2
  uint8_t AutoPositionBoth;                    // 16
  uint8_t Spare17;                             // 17
  uint8_t AutoSetOctave;                       // 18
  int32_t Spare19, Spare23;                    // 19, 23
  uint8_t ShowOutOfRangeNotes;                 // 27
  uint8_t FretsInsidePosition;                 // 28: 0 = no fret is inside the position
  uint8_t ShowSongMemos;                       // 29: memos and song bitmaps
  uint16_t PrintFontPercent;                   // 30: 25..400
  uint8_t PictureFileType;                     // 32
  uint8_t PictureResolution;                   // 33
  uint8_t PictureJpgQuality;                   // 34: 0..100
  uint8_t PictureJpgSmoothing;                 // 35: 0..100
  uint16_t ScreenFontPercent;                  // 36: 10..1000
  uint8_t Unused38;                            // 38
  std::array<uint8_t, 49> TrebleStaffPrinted;  // 39: tracks 1..48
  std::array<uint8_t, 49> BassStaffPrinted;    // 87
  std::array<uint8_t, 49> TablaturePrinted;    // 135
  uint8_t JazzFont;                            // 183
  uint8_t FontChoice1;                         // 184: 0..3
  TLogFont Font1;                              // 185
  uint8_t FontChoice2;                         // 245
  TLogFont Font2;                              // 246
  uint8_t FontChoice3;                         // 306
  TLogFont Font3;                              // 307
  std::array<uint8_t, 4> Unused367;            // 367
  std::array<int32_t, 4> FontSizePercent;      // 371: 10..1000
  uint8_t NotationOption;                      // 387
  uint8_t NotationPrintOption;                 // 388
  uint8_t WaveThreadCallback;                  // 389
  uint8_t Force16BitOutput;                    // 390
  std::array<uint8_t, 5> SoundCardAnalysis;    // 391
  uint8_t TextPagesFollowSongs;                // 396
  uint8_t AutoScrollTextPages;                 // 397
  uint8_t HintMode;                            // 398: 0..2
  uint8_t ExpandVideoWidth;                    // 399
  uint8_t ReopenLastSession;                   // 400
  int32_t LastSong;                            // 401: a 32-bit song number, 0 = none
  TPageName LastChapterPage;                   // 405
  TPageName LastContentsPage;                  // 661
  uint8_t LastViewMode;                        // 917
  uint8_t KeyboardRangeVariant;                // 918: 0 the second lowest key and octave count, else the first
  std::array<uint8_t, 2> KeyboardFlags919;     // 919, 920: flags nothing reads (kept)
  std::array<uint8_t, 2> KeyboardLowestKey;    // 921: 0..108
  std::array<uint8_t, 2> KeyboardOctaves;      // 923: 0..10
  int32_t KeyboardHeight;                      // 925: pixels
  uint8_t KeyboardFlag929;                     // 929: a flag nothing reads (kept)
  int32_t KeyboardLeft;                        // 930
  int32_t KeyboardTop;                         // 934
  uint8_t UseKeyPalette;                       // 938
  uint8_t MarkOutOfScaleKeys;                  // 939: lit keys outside the key's scale in yellow
  uint8_t ShowScaleMarksOnKeys;                // 940
  uint8_t KeyMarkNamesMode;                    // 941: 0..3 as NoteNamesMode
  uint8_t ColourByEventNumber;                 // 942
  uint8_t ShowToolbarCaptions;                 // 943
  uint8_t ExpandNotationBitmaps;               // 944
};

inline constexpr char kBinarySettingsMagic[] = "VZCFG102";
inline constexpr size_t kMagicSize = 8;
inline constexpr size_t kTrackSettingsSize = 118;
inline constexpr size_t kDmaTableSize = 144;
inline constexpr size_t kAudioTrackLevelsSize = 8;
inline constexpr size_t kOptionsSize = 945;
inline constexpr size_t kBinarySettingsSize =
    kMagicSize + 1 + kTrackSettingsSize + kDmaTableSize + kAudioTrackLevelsSize + kOptionsSize;  // 1,224

// The blocks (global state; the start-up defaults are set by SetBinarySettingsDefaults).
extern uint8_t RandomPlayback;
extern TTrackSettings TrackSettings;
extern TDmaTable DmaTable;
extern TAudioTrackLevels AudioTrackLevels;
extern TOptions Options;
extern bool DmaTableMissing;  // the file held no (whole) latency table

// The start-up defaults of every block.
void SetBinarySettingsDefaults();

// The file's bytes for the blocks as they are (1,224 bytes).
std::vector<uint8_t> EncodeBinarySettings();
// Fills the blocks from a file image after its magic: a short image fills
// what it holds and the rest keeps its contents. No clamping here.
void DecodeBinarySettings(std::span<const uint8_t> afterMagic);
// Clamps every value to its range. `songCount` bounds LastSong (1..songCount, else 0).
// The file's bytes are taken as they are otherwise: a damaged or foreign file
// would put a channel 40 or a song past the list into tables they index.
void ClampBinarySettings(int32_t songCount);
// The byte sizes of the blocks as the encoder writes them (tests pin them).
struct BinaryBlockSizes {
  size_t trackSettings, dmaTable, audioTrackLevels, options;
};
BinaryBlockSizes EncodedBlockSizes();

// Reads the file from the settings folder. A missing file changes nothing and
// shows nothing. Another magic shows string 196 and changes nothing. A short
// file fills what it holds, shows the read error and keeps the rest.
// `busy` (true, then false) shows the busy cursor from the check of the
// magic until the file is closed, its read error included.
void ReadBinarySettings(const SettingsPaths& paths, int32_t songCount,
                        const std::function<void(bool busy)>& busy = {});

using BinaryFileWriter = std::function<bool(const std::string& path, const std::string& bytes)>;
// Writes the file atomically; on failure shows the I/O error and returns false.
bool WriteBinarySettings(const SettingsPaths& paths, const BinaryFileWriter& writer = {});
