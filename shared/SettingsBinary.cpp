/*
 * Keeps the binary settings in global blocks and converts them to and from one fixed byte layout.
 * The Visit overloads list each block's fields in file order, and Encoder, Decoder and Counter are
 * the operations run over those lists. ReadBinarySettings checks the magic, lays the file's bytes
 * over the current values, decodes them and clamps the result; WriteBinarySettings encodes the
 * globals as they stand. Call SetBinarySettingsDefaults before reading, because a missing or short
 * file leaves the values it does not supply unchanged.
 */
#include "shared/SettingsBinary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

uint8_t RandomPlayback = 0;
TTrackSettings TrackSettings{};
TDmaTable DmaTable{};
TAudioTrackLevels AudioTrackLevels{};
TOptions Options{};
// Cleared only by a read that got past the end of the whole table; SetBinarySettingsDefaults sets
// it again.
bool DmaTableMissing = true;

std::string TLogFont::Face() const {
  // Without a zero byte the search ends at the array's end, so an unterminated name gives the
  // whole array.
  auto end = std::find(FaceName.begin(), FaceName.end(), '\0');
  return std::string(FaceName.begin(), end);
}

void TLogFont::SetFace(const std::string& face) {
  // Clearing first removes the rest of a longer old name, which would otherwise go into the file.
  // The copy stops one byte short, so a terminator always remains.
  FaceName.fill('\0');
  std::memcpy(FaceName.data(), face.data(), std::min(face.size(), FaceName.size() - 1));
}

std::string PageNameText(const TPageName& name) {
  // Byte 0 holds the length and the text starts at byte 1, with no terminator needed: "Intro" is
  // stored as 5 and then its five letters.
  return std::string(reinterpret_cast<const char*>(name.data() + 1), name[0]);
}

void SetPageNameText(TPageName& name, const std::string& text) {
  // The length has to fit one byte. Without the cut, a text of 300 bytes would be stored with
  // length 44 (300 - 256).
  size_t n = std::min<size_t>(text.size(), 255);
  name.fill(0);
  name[0] = uint8_t(n);
  std::memcpy(name.data() + 1, text.data(), n);
}

namespace {
// ---- one field list serves the encoder, the decoder and the size count ----

template <class B, class V>
void VisitParts(B& a, V& v) {
  // Parts count from 1; element 0 is not part of the file.
  for (int p = 1; p <= kPartCount; ++p) v(a[p]);
}

// Pass first = 1 for arrays that count from 1, so that their unused element 0 stays out of the
// file.
template <class B, class V>
void VisitAll(B& a, V& v, size_t first = 0) {
  for (size_t i = first; i < a.size(); ++i) v(a[i]);
}

// The order and the integer widths of these calls are the file format. Moving, adding or resizing
// a field shifts everything behind it, and existing files would be read wrongly. The constraint
// strips const, so the same list serves a const block being counted and a writable one being
// decoded.
template <class T, class V>
void Visit(T& t, V& v) requires std::is_same_v<std::remove_const_t<T>, TTrackSettings> {
  VisitParts(t.PartChannel, v);
  VisitParts(t.PartPatch, v);
  VisitParts(t.PartVolume, v);
  VisitParts(t.PartChorus, v);
  VisitParts(t.PartReverb, v);
  v(t.SortBySecondTitle);
  v(t.AllPartsVolume);
  VisitParts(t.PartPan, v);
  VisitParts(t.PartVelocity, v);
  VisitParts(t.PartTranspose, v);
  v(t.FineTuning);
  v(t.Spare86);
  v(t.ForcedGuitarChannel);
  VisitParts(t.PartMute, v);
  VisitParts(t.PartBankMSB, v);
  VisitParts(t.PartBankLSB, v);
}

template <class T, class V>
void Visit(T& t, V& v) requires std::is_same_v<std::remove_const_t<T>, TDmaTable> {
  // Size and offset alternate code by code, unlike the audio levels below, where all volumes come
  // before all pans.
  for (int code = 1; code <= kWaveFormatCodes; ++code) {
    v(t[code].Size);
    v(t[code].Offset);
  }
}

template <class T, class V>
void Visit(T& t, V& v) requires std::is_same_v<std::remove_const_t<T>, TAudioTrackLevels> {
  VisitAll(t.Volume, v, 1);
  VisitAll(t.Pan, v, 1);
}

template <class T, class V>
void Visit(T& f, V& v) requires std::is_same_v<std::remove_const_t<T>, TLogFont> {
  v(f.Height);
  v(f.Width);
  v(f.Escapement);
  v(f.Orientation);
  v(f.Weight);
  v(f.Italic);
  v(f.Underline);
  v(f.StrikeOut);
  v(f.CharSet);
  v(f.OutPrecision);
  v(f.ClipPrecision);
  v(f.Quality);
  v(f.PitchAndFamily);
  VisitAll(f.FaceName, v);
}

// The unused and spare fields are visited too: they hold later fields at their offsets, and what a
// file has in them survives reading and writing. Fonts go through their own Visit, because the
// visitors accept integers only.
template <class T, class V>
void Visit(T& o, V& v) requires std::is_same_v<std::remove_const_t<T>, TOptions> {
  VisitAll(o.Unused0, v);
  v(o.UseIndexFingerPosition);
  v(o.ShowAeolianPosition);
  v(o.ShowPhrygianPosition);
  v(o.ScaleMarkLines);
  v(o.NoteNamesMode);
  VisitAll(o.Unused13, v);
  v(o.AutoSetPosition);
  v(o.AutoPositionBoth);
  v(o.Spare17);
  v(o.AutoSetOctave);
  v(o.Spare19);
  v(o.Spare23);
  v(o.ShowOutOfRangeNotes);
  v(o.FretsInsidePosition);
  v(o.ShowSongMemos);
  v(o.PrintFontPercent);
  v(o.PictureFileType);
  v(o.PictureResolution);
  v(o.PictureJpgQuality);
  v(o.PictureJpgSmoothing);
  v(o.ScreenFontPercent);
  v(o.Unused38);
  VisitAll(o.TrebleStaffPrinted, v, 1);
  VisitAll(o.BassStaffPrinted, v, 1);
  VisitAll(o.TablaturePrinted, v, 1);
  v(o.JazzFont);
  v(o.FontChoice1);
  Visit(o.Font1, v);
  v(o.FontChoice2);
  Visit(o.Font2, v);
  v(o.FontChoice3);
  Visit(o.Font3, v);
  VisitAll(o.Unused367, v);
  VisitAll(o.FontSizePercent, v);
  v(o.NotationOption);
  v(o.NotationPrintOption);
  // Kept for the file's layout only: set, no played buffer would come back
  // and the wave would stop after its first seconds; buffers always return.
  v(o.WaveThreadCallback);
  v(o.Force16BitOutput);
  VisitAll(o.SoundCardAnalysis, v);
  v(o.TextPagesFollowSongs);
  v(o.AutoScrollTextPages);
  v(o.HintMode);
  v(o.ExpandVideoWidth);
  v(o.ReopenLastSession);
  v(o.LastSong);
  VisitAll(o.LastChapterPage, v);
  VisitAll(o.LastContentsPage, v);
  v(o.LastViewMode);
  v(o.KeyboardRangeVariant);
  VisitAll(o.KeyboardFlags919, v);
  VisitAll(o.KeyboardLowestKey, v);
  VisitAll(o.KeyboardOctaves, v);
  v(o.KeyboardHeight);
  v(o.KeyboardFlag929);
  // Kept for the file's layout only: the main window places the keyboard in
  // its own strip (left and top follow the window), and a palette is
  // realised only on a display of 256 colours, which this program has not.
  v(o.KeyboardLeft);
  v(o.KeyboardTop);
  v(o.UseKeyPalette);
  v(o.MarkOutOfScaleKeys);
  v(o.ShowScaleMarksOnKeys);
  v(o.KeyMarkNamesMode);
  v(o.ColourByEventNumber);
  v(o.ShowToolbarCaptions);
  v(o.ExpandNotationBitmaps);
}

// Writes the low byte first whatever the machine's own byte order. The unsigned copy makes the
// shifts well defined for negative values: a two-byte -2 is 0xFFFE and goes out as FE FF.
struct Encoder {
  std::vector<uint8_t>& out;
  template <class T>
  void operator()(const T& value) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(uint8_t(u >> (8 * i)));
  }
};

// The reverse of Encoder: FE FF gives 0xFFFE and, in a signed two-byte field, -2 again. There is
// no bounds check, so in must hold at least as many bytes as the visited fields take.
struct Decoder {
  std::span<const uint8_t> in;
  size_t pos = 0;
  template <class T>
  void operator()(T& value) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u = U(u | (U(in[pos + i]) << (8 * i)));
    pos += sizeof(T);
    value = static_cast<T>(u);
  }
};

// Adds up the sizes of the fields, not of the struct, so padding the compiler inserts does not
// count.
struct Counter {
  size_t bytes = 0;
  template <class T>
  void operator()(const T&) {
    bytes += sizeof(T);
  }
};

template <class T>
size_t EncodedSize(const T& block) {
  Counter c;
  Visit(block, c);
  return c.bytes;
}

// The limits are converted to the field's type before comparing, so both must fit it: 300 for a
// uint8_t field would turn into 44.
template <class T, class L, class H>
void ClampTo(T& v, L lo, H hi) {
  if (v < T(lo)) v = T(lo);
  if (v > T(hi)) v = T(hi);
}

template <class A, class L, class H>
void ClampParts(A& a, L lo, H hi) {
  for (int p = 1; p <= kPartCount; ++p) ClampTo(a[p], lo, hi);
}

// Every nonzero byte becomes 1, so 255 counts as set.
void ClampFlag(uint8_t& v) { ClampTo(v, 0, 1); }

// A stored font the font dialog and the notation window can use: sizes and
// angles in the ranges a logical font has, flags 0/1, a known character set
// (else the default set), a face name that ends inside its 32 bytes.
void ClampLogFont(TLogFont& f) {
  ClampTo(f.Height, -1000, 1000);
  ClampTo(f.Width, 0, 1000);
  ClampTo(f.Escapement, -3600, 3600);
  ClampTo(f.Orientation, -3600, 3600);
  ClampTo(f.Weight, 0, 1000);
  ClampFlag(f.Italic);
  ClampFlag(f.Underline);
  ClampFlag(f.StrikeOut);
  static constexpr uint8_t kCharSets[] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};
  // An unlisted value is replaced by 1 rather than moved to the nearest listed one, since
  // neighbouring numbers are unrelated sets.
  if (std::find(std::begin(kCharSets), std::end(kCharSets), f.CharSet) == std::end(kCharSets)) f.CharSet = 1;
  f.FaceName.back() = '\0';
}

std::string SettingsBinaryPath(const SettingsPaths& paths) {
  return SettingsFilePath(paths.settingsFolder, paths.BinaryFileName());
}
}  // namespace

BinaryBlockSizes EncodedBlockSizes() {
  // The magic and the single RandomPlayback byte belong to no block and are not counted here. The
  // sizes depend on the field types only, not on the current values.
  return {EncodedSize(TrackSettings), EncodedSize(DmaTable), EncodedSize(AudioTrackLevels), EncodedSize(Options)};
}

void SetBinarySettingsDefaults() {
  RandomPlayback = 0;
  DmaTable = TDmaTable{};
  DmaTableMissing = true;

  // Clears the whole block first; transpose and bank values are not set below and keep what this
  // gives them.
  TrackSettings = TTrackSettings{};
  for (int p = 1; p <= kPartCount; ++p) {
    TrackSettings.PartChannel[p] = uint8_t(p);
    TrackSettings.PartVolume[p] = 127;
    TrackSettings.PartChorus[p] = 0;
    TrackSettings.PartReverb[p] = 40;
    TrackSettings.PartPan[p] = 64;
    TrackSettings.PartVelocity[p] = 0;
    TrackSettings.PartMute[p] = 0;
  }
  // These two replace the numbers the loop gave: part 1 gets channel 2 and part 2 channel 10,
  // while the other parts keep their own number.
  TrackSettings.PartChannel[1] = 2;   // bass
  TrackSettings.PartChannel[2] = 10;  // drums
  const uint8_t patches[] = {32, 0, 0, 26, 11};
  // The list counts from 0 and the parts from 1, so part 4 gets patches[3], which is 26. Parts
  // after the fifth keep the value from the reset above.
  for (int p = 1; p <= 5; ++p) TrackSettings.PartPatch[p] = patches[p - 1];
  TrackSettings.AllPartsVolume = 127;
  TrackSettings.FineTuning = 0;
  TrackSettings.Spare86 = 0;
  TrackSettings.ForcedGuitarChannel = 1;

  for (int t = 1; t <= 4; ++t) {
    AudioTrackLevels.Volume[t] = 80;
    AudioTrackLevels.Pan[t] = 64;
  }
  // This block is not reset as a whole, so element 0, which the loop leaves out, is cleared by
  // hand.
  AudioTrackLevels.Volume[0] = AudioTrackLevels.Pan[0] = 0;

  // Options not named below keep what TOptions{} gives them.
  Options = TOptions{};
  Options.UseIndexFingerPosition = Options.ShowAeolianPosition = Options.ShowPhrygianPosition = 1;
  Options.NoteNamesMode = 3;
  Options.AutoPositionBoth = 1;
  Options.FretsInsidePosition = 1;
  Options.ShowSongMemos = 1;
  Options.PrintFontPercent = 100;
  Options.PictureResolution = 5;
  Options.PictureJpgQuality = 100;
  Options.ScreenFontPercent = 100;
  Options.FontSizePercent = {100, 100, 100, 100};
  Options.TextPagesFollowSongs = Options.AutoScrollTextPages = Options.HintMode = Options.ExpandVideoWidth =
      Options.ReopenLastSession = 1;
  Options.KeyboardLowestKey = {24, 24};
  Options.KeyboardOctaves = {0, 8};
  Options.KeyMarkNamesMode = 1;
  Options.ShowToolbarCaptions = 1;
}

std::vector<uint8_t> EncodeBinarySettings() {
  std::vector<uint8_t> out;
  out.reserve(kBinarySettingsSize);
  out.insert(out.end(), kBinarySettingsMagic, kBinarySettingsMagic + kMagicSize);
  Encoder e{out};
  // The block order from here on must be the same in DecodeBinarySettings; a block added to one
  // has to be added to the other at the same place.
  e(RandomPlayback);
  Visit(TrackSettings, e);
  Visit(DmaTable, e);
  Visit(AudioTrackLevels, e);
  Visit(Options, e);
  return out;
}

void DecodeBinarySettings(std::span<const uint8_t> afterMagic) {
  // Lay what the file holds over the current image, so that a short file
  // leaves the rest of a block (even the rest of a field) as it was.
  std::vector<uint8_t> image = EncodeBinarySettings();
  // Bytes beyond the known layout are ignored. If the input ends after the first byte of a
  // two-byte field, that field gets its low byte from the file and keeps its current high byte.
  size_t n = std::min(afterMagic.size(), image.size() - kMagicSize);
  std::copy_n(afterMagic.begin(), n, image.begin() + kMagicSize);
  // Reads from the full-size image and not from afterMagic, so the decoder cannot run past the end
  // however short the input is.
  Decoder d{std::span<const uint8_t>(image).subspan(kMagicSize)};
  d(RandomPlayback);
  Visit(TrackSettings, d);
  Visit(DmaTable, d);
  Visit(AudioTrackLevels, d);
  Visit(Options, d);
}

// Brings decoded values into their ranges, as the file can hold any byte pattern. Most fields move
// to the nearest limit; LastSong and a font's character set fall back to a fixed value instead.
void ClampBinarySettings(int32_t songCount) {
  ClampFlag(RandomPlayback);

  TTrackSettings& t = TrackSettings;
  ClampParts(t.PartChannel, 0, 16);
  ClampParts(t.PartPatch, 0, 127);
  ClampParts(t.PartVolume, 0, 127);
  ClampParts(t.PartChorus, 0, 127);
  ClampParts(t.PartReverb, 0, 127);
  ClampFlag(t.SortBySecondTitle);
  ClampTo(t.AllPartsVolume, 0, 127);
  ClampParts(t.PartPan, 0, 127);
  ClampParts(t.PartVelocity, -127, 127);
  ClampParts(t.PartTranspose, -24, 24);
  ClampTo(t.FineTuning, -8192, 8191);
  ClampFlag(t.ForcedGuitarChannel);
  ClampParts(t.PartMute, 0, 1);
  ClampParts(t.PartBankMSB, 0, 127);
  ClampParts(t.PartBankLSB, 0, 127);

  // The audio settings dialog's range.
  for (int code = 1; code <= kWaveFormatCodes; ++code) {
    ClampTo(DmaTable[code].Size, -50000, 50000);
    ClampTo(DmaTable[code].Offset, -50000, 50000);
  }
  for (int a = 1; a <= 4; ++a) {
    ClampTo(AudioTrackLevels.Volume[a], 0, 127);
    ClampTo(AudioTrackLevels.Pan[a], 0, 127);
  }

  TOptions& o = Options;
  // The list holds uint8_t pointers, so a flag of another type does not fit in. A new 0/1 option
  // has to be added to one of the two lists or it stays unclamped.
  for (uint8_t* flag : {&o.UseIndexFingerPosition, &o.ShowAeolianPosition, &o.ShowPhrygianPosition, &o.ScaleMarkLines,
                        &o.AutoPositionBoth, &o.AutoSetOctave, &o.ShowOutOfRangeNotes, &o.FretsInsidePosition,
                        &o.ShowSongMemos, &o.JazzFont, &o.NotationOption, &o.WaveThreadCallback, &o.Force16BitOutput,
                        &o.TextPagesFollowSongs, &o.AutoScrollTextPages, &o.ExpandVideoWidth, &o.ReopenLastSession,
                        &o.ShowToolbarCaptions, &o.ExpandNotationBitmaps})
    ClampFlag(*flag);
  // The printed-track arrays count from 1, as in their Visit calls.
  for (int t = 1; t <= 48; ++t) {
    ClampFlag(o.TrebleStaffPrinted[size_t(t)]);
    ClampFlag(o.BassStaffPrinted[size_t(t)]);
    ClampFlag(o.TablaturePrinted[size_t(t)]);
  }
  ClampTo(o.PictureFileType, 0, 10);
  ClampTo(o.PictureResolution, 0, 5);
  ClampLogFont(o.Font1);
  ClampLogFont(o.Font2);
  ClampLogFont(o.Font3);
  ClampTo(o.NoteNamesMode, 0, 3);
  ClampTo(o.AutoSetPosition, 0, 2);
  ClampTo(o.PrintFontPercent, 25, 400);
  ClampTo(o.PictureJpgQuality, 0, 100);
  ClampTo(o.PictureJpgSmoothing, 0, 100);
  ClampTo(o.ScreenFontPercent, 10, 1000);
  ClampTo(o.FontChoice1, 0, 3);
  ClampTo(o.FontChoice2, 0, 3);
  ClampTo(o.FontChoice3, 0, 3);
  for (int32_t& p : o.FontSizePercent) ClampTo(p, 10, 1000);
  ClampTo(o.HintMode, 0, 2);
  // A song that does not exist becomes 0 and not the nearest one: with 10 songs, 12 gives 0. With
  // a songCount of 0 every value is reset.
  if (o.LastSong < 1 || o.LastSong > songCount) o.LastSong = 0;
  ClampTo(o.LastViewMode, 0, 1);
  for (uint8_t& k : o.KeyboardLowestKey) ClampTo(k, 0, 108);
  for (uint8_t& n : o.KeyboardOctaves) ClampTo(n, 0, 10);
  ClampTo(o.KeyboardHeight, 0, 2000);
  ClampTo(o.KeyboardLeft, -32000, 32000);
  ClampTo(o.KeyboardTop, -32000, 32000);
  for (uint8_t* flag : {&o.KeyboardRangeVariant, &o.KeyboardFlags919[0], &o.KeyboardFlags919[1], &o.KeyboardFlag929,
                        &o.UseKeyPalette, &o.MarkOutOfScaleKeys, &o.ShowScaleMarksOnKeys, &o.ColourByEventNumber})
    ClampFlag(*flag);
  ClampTo(o.KeyMarkNamesMode, 0, 3);
}

void ReadBinarySettings(const SettingsPaths& paths, int32_t songCount, const std::function<void(bool busy)>& busy) {
  IoError = 0;
  std::FILE* f = std::fopen(SettingsBinaryPath(paths).c_str(), "rb");
  // A missing file is not an error: the settings keep their current values, and busy is not
  // called.
  if (!f) return;
  uint8_t magic[kMagicSize] = {};
  size_t got = std::fread(magic, 1, kMagicSize, f);
  // A file too short for the magic is treated like one with a wrong magic. Nothing has been
  // decoded yet, so the settings are untouched.
  if (got != kMagicSize || std::memcmp(magic, kBinarySettingsMagic, kMagicSize) != 0) {
    std::fclose(f);
    ShowErrorBox(LoadStringById(196));
    return;
  }
  // Both early returns lie above this call, so each busy(true) is followed by the busy(false) at
  // the end.
  if (busy) busy(true);
  std::vector<uint8_t> rest(kBinarySettingsSize - kMagicSize);
  size_t n = std::fread(rest.data(), 1, rest.size(), f);
  // Tells a real read error from a file that merely ends early. ferror needs the open stream, so
  // this has to come before fclose.
  if (n < rest.size()) IoError = std::ferror(f) ? IoCodeFromErrno(errno ? errno : EIO) : uint8_t(kIoUnexpectedEof);
  std::fclose(f);
  rest.resize(n);

  DecodeBinarySettings(rest);
  // The 1 is the RandomPlayback byte in front of the track settings. The flag is cleared only if
  // the table arrived complete; otherwise it keeps its value.
  if (n >= 1 + kTrackSettingsSize + kDmaTableSize) DmaTableMissing = false;
  ClampBinarySettings(songCount);
  // A short or damaged file is reported, but what could be read from it has already been taken
  // over.
  if (IoError != 0) ShowIOError(IoError);
  if (busy) busy(false);
}

bool WriteBinarySettings(const SettingsPaths& paths, const BinaryFileWriter& writer) {
  // Cleared so that the error reported below can only come from this write.
  IoError = 0;
  std::vector<uint8_t> bytes = EncodeBinarySettings();
  std::string data(bytes.begin(), bytes.end());
  const std::string path = SettingsBinaryPath(paths);
  bool ok = writer ? writer(path, data) : WriteFileAtomically(path, data);
  // In an unusable folder the failure is not shown, and the caller learns of it only from the
  // result. A writer that fails without setting IoError is reported as a hardware failure, so the
  // box never shows error 0.
  if (!ok && !InUnusableFolder(path)) ShowIOError(IoError != 0 ? IoError : uint8_t(kIoHardwareFailure));
  return ok;
}
