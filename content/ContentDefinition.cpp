/*
 * Holds the settings and song tables of the loaded content set and fills them from its definition
 * file. ReadDefineFile finds and loads the file, and ReadDefineBytes hands it line by line to
 * ApplyDefineLineWith, with one context carried through all lines. A read can stop at the prefix
 * line, silently, or run to the end and report bad lines. ResetContentDefinition brings back the
 * defaults; AllocSongTables belongs after the definition is read, because it uses
 * FavoritesFileName and SongSortGiven. The small helpers deal with key names and with cutting text
 * at character borders.
 */
#include "content/ContentDefinition.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "content/DefineKeys.h"
#include "content/SongLibrary.h"
#include "shared/CodePage.h"
#include "shared/CommonHelpers.h"
#include "shared/ContentPath.h"
#include "shared/Language.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/Transport.h"

const char* const kDefaultWebPageAddress = "https://keyfolio.example/";

// The starting values from here on are repeated in ResetContentDefinition, so a changed default
// must be changed in both places.
int32_t SongCount = 400;
int32_t ListCount = 50;
std::string SongFilePrefix;
std::string FavoritesFileName;
std::string BinarySettingsFileName;
std::string TriviaFileBase;
std::string MemoFileBase;
std::string WmvSuffix;
std::string WebPageAddress = kDefaultWebPageAddress;
std::string ProgramTitle;
std::string SingleTrackName;
std::array<std::string, 11> MultiTrackNames;
std::array<std::string, 4> BitmapSetNames;
std::string CDDataSubfolder;

bool ShowCurrentBarInTitleBar = true;
bool DisableShowBarsInLoopSection = false;
bool SongComboLaunchesNotation = false;
bool ShowTempoControl = true;
bool SongSorting = true;
bool DeveloperMode = false;
bool ShowErrorMessages = true;
bool ToolBarOnBottom = false;
bool PianoVisible = true;
bool UsingBigPiano = false;
bool AlwaysShowGuitar = false;
bool UsingSongHistory = false;
bool UsingSongMemos = false;
bool MultiDiscContent = true;
bool ShowNumbersInTitles = false;
bool FullScreenVideo = false;

int32_t StartingSongNumber = 1;
int32_t StartingListNumber = 1;
int32_t ChapterFramePosition = 0;
int32_t ChapterFrameSize = 150;
std::array<int32_t, 3> VideoStripHeight = {120, 120, 120};
int32_t NotationBitmapHeight = 400;
int32_t NotationBitmapWidth = 632;
int32_t NumberOfBitmapSets = 1;
int32_t CurrentTrack = 1;
int32_t PianoTrack = 3;
int32_t MaxAudioTracks = 0;
TContentLayout ContentLayout;
THelpWindowRect HelpWindowRect;
std::array<int8_t, 11> PartNotationTranspose{};
std::vector<TControlPlacement> ControlPlacements;

std::vector<TSongTitleRecord> SongTitleTable;
std::vector<TSongListRecord> SongListTable;
int32_t SongListCapacity = 0;
std::vector<THTMLLoadRecord> HTMLLoadTable;
std::vector<uint8_t> AutoScrollHTMLTable;
std::vector<int32_t> SongTempoTable;
std::vector<uint8_t> SongResolutionTable;
std::vector<uint8_t> SongDiscTable;
std::vector<int32_t> VideoOffsetTable;
std::vector<uint8_t> SongKeyTable;
std::vector<uint8_t> GuitarWindowTable;
std::vector<int8_t> BarNumberOffsetTable;
std::vector<uint8_t> GuitarTrackTable;
std::array<int32_t, kSongTableSize> SongSortNumbers{};
// While this is false, AllocSongTables clears SongSortNumbers; when true, it leaves them alone.
bool SongSortGiven = false;

// The table has ten bytes per song, song 0 first: song 2, part 3 is index 22. A negative song or
// part 0 can wrap the unsigned index, but the range tests come before its use. An empty table
// gives false.
bool IsGuitarPart(int song, int part) {
  const size_t i = size_t(song) * 10 + size_t(part) - 1;
  return song >= 0 && part >= 1 && part <= 10 && i < GuitarTrackTable.size() && GuitarTrackTable[i] == 1;
}

// These four stay empty until AllocSongTables gives them kSongTableSize zeros, so they must not be
// indexed before that.
std::vector<int32_t> SongBoxIndex;
std::vector<uint16_t> PlayQueue;
std::vector<uint16_t> PlayQueueOrder;
std::vector<int32_t> SongSortOrder;

namespace {

// The position is the key's number, so the order must not change. 1 to 17 are major and 18 to 34
// minor; the two spellings of one key have different numbers, such as Db 2 and C# 13.
constexpr std::array<std::string_view, 35> kKeyNames = {
    "",    "C",   "Db",  "D",   "Eb",  "E",   "F",   "Gb",  "G",   "Ab",  "A",  "Bb",
    "B",   "C#",  "D#",  "F#",  "G#",  "A#",  "Cm",  "Dbm", "Dm",  "Ebm", "Em", "Fm",
    "Gbm", "Gm",  "Abm", "Am",  "Bbm", "Bm",  "C#m", "D#m", "F#m", "G#m", "A#m"};

}  // namespace

std::string_view SongKeyName(int index) {
  if (index < 1 || index >= static_cast<int>(kKeyNames.size())) return {};
  return kKeyNames[index];
}

// The spelling must match exactly, including case; an empty or unknown name gives 0, for which
// SongKeyName returns an empty text.
int SongKeyIndex(std::string_view name) {
  for (int i = 1; i <= kSongKeyCount; ++i)
    if (kKeyNames[i] == name) return i;
  return 0;
}

// Uses the language set at the time of the call, so text converted earlier does not follow a
// language change.
std::string ContentText(std::string_view bytes) {
  return ContentTextToUtf8(bytes, CodePageOfLanguage(LanguageIndex));
}

std::string CutContentText(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t i = 0;
  // The byte at the limit is the first one dropped; if it continues a character, the cut moves
  // back to that character's first byte. An "a" followed by a two-byte character, cut to 2 bytes,
  // leaves just the "a". Plain ASCII takes this way too.
  if (IsValidUtf8(text)) {
    // Shown as UTF-8: never end inside a character.
    i = limit;
    while (i > 0 && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) --i;
    return std::string(text.substr(0, i));
  }
  // In a double-byte code page a second byte can look like a lead byte, so the borders are found
  // by walking from the start. With two double-byte characters and limit 3, the second would end
  // at 4, so 2 bytes remain.
  while (i < limit) {
    size_t step = IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return std::string(text.substr(0, i));
}

void ResetContentDefinition() {
  SongCount = 400;
  ListCount = 50;
  SongFilePrefix.clear();
  FavoritesFileName.clear();
  BinarySettingsFileName.clear();
  TriviaFileBase.clear();
  MemoFileBase.clear();
  WmvSuffix.clear();
  WebPageAddress = kDefaultWebPageAddress;
  ProgramTitle.clear();
  SingleTrackName.clear();
  MultiTrackNames = {};
  BitmapSetNames = {};
  CDDataSubfolder.clear();
  ShowCurrentBarInTitleBar = true;
  DisableShowBarsInLoopSection = false;
  SongComboLaunchesNotation = false;
  ShowTempoControl = true;
  SongSorting = true;
  DeveloperMode = false;
  ShowErrorMessages = true;
  ToolBarOnBottom = false;
  PianoVisible = true;
  UsingBigPiano = false;
  AlwaysShowGuitar = false;
  UsingSongHistory = false;
  UsingSongMemos = false;
  MultiDiscContent = true;
  ShowNumbersInTitles = false;
  FullScreenVideo = false;
  StartingSongNumber = 1;
  StartingListNumber = 1;
  ChapterFramePosition = 0;
  ChapterFrameSize = 150;
  VideoStripHeight = {120, 120, 120};
  NotationBitmapHeight = 400;
  NotationBitmapWidth = 632;
  NumberOfBitmapSets = 1;
  CurrentTrack = 1;
  PianoTrack = 3;
  MaxAudioTracks = 0;
  ContentLayout = {};
  HelpWindowRect = {};
  PartNotationTranspose = {};
  ControlPlacements.clear();
  SongTitleTable.clear();
  SongListTable.clear();
  SongListCapacity = 0;
  HTMLLoadTable.clear();
  AutoScrollHTMLTable.clear();
  SongTempoTable.clear();
  SongResolutionTable.clear();
  SongDiscTable.clear();
  VideoOffsetTable.clear();
  SongKeyTable.clear();
  GuitarWindowTable.clear();
  BarNumberOffsetTable.clear();
  GuitarTrackTable.clear();
  SongSortNumbers = {};
  SongSortGiven = false;
  SongBoxIndex.clear();
  PlayQueue.clear();
  PlayQueueOrder.clear();
  SongSortOrder.clear();
}

// Language 0 goes straight to DEFINE.TXT; another language tries its own extension first and falls
// back to it. An empty result means that no definition was found.
std::string DefineFilePath(const std::string& dataFolder) {
  if (LanguageIndex != 0) {
    if (auto p = FindContentFile(dataFolder, "DEFINE." + TextFileExtension)) return p->string();
  }
  if (auto p = FindContentFile(dataFolder, "DEFINE.TXT")) return p->string();
  return {};
}

namespace {

// Far beyond any real definition file (a few kilobytes): a larger file is
// not one, and reading it would only hold the start.
constexpr uintmax_t kDefineFileLimitMiB = 1024;
constexpr uintmax_t kDefineFileLimit = kDefineFileLimitMiB << 20;
constexpr uint16_t kStrDefineTooLarge = 9789;
constexpr uint16_t kStrDefineNoMemory = 9790;

constexpr uint16_t kStrNoSuchKey = 9475;
constexpr size_t kShownLineLength = 80;

// The line as the message shows it: trimmed, a long LIST= line cut short.
std::string ShownLine(std::string_view raw) {
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 32) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 32) raw.remove_suffix(1);
  if (raw.size() <= kShownLineLength) return std::string(raw);
  return std::string(raw.substr(0, kShownLineLength)) + "...";
}

// A bad value names the line's number, then its key and value.
void ShowLineMessage(int lineNumber, std::string_view raw) {
  ShowErrorText(LoadStringById(296) + " " + std::to_string(lineNumber) + " " + LoadStringById(297) + ": " +
                ShownLine(raw));
}

// "NAME=..." with a name of letters, digits, "#" and "_": meant as a setting.
// Remarks are prose; a misspelt key would otherwise be one without a word.
bool LooksLikeSetting(std::string_view raw) {
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 32) raw.remove_prefix(1);
  size_t eq = raw.find('=');
  // An empty line has no "=", so the test ends before raw[0] is read. The casts are needed because
  // the character tests are undefined for negative values. A blank before the "=" makes the line a
  // remark: "see A=B" is not a setting.
  if (eq == 0 || eq == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(raw[0]))) return false;
  for (char c : raw.substr(0, eq))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '#' && c != '_') return false;
  return true;
}

void ShowUnknownKey(int lineNumber, std::string_view raw) {
  ShowErrorText(LoadStringById(kStrNoSuchKey) + " " + std::to_string(lineNumber) + ": " + ShownLine(raw));
}

}  // namespace

// These tables are cleared before the file is looked for, so they are empty after a failure too.
// The other settings are not reset here: what the definition leaves out keeps its present value.
bool ReadDefineFile(const DefineReadOptions& options) {
  SongTitleTable.clear();
  SongListTable.clear();
  SongListCapacity = 0;
  SongResolutionTable.clear();
  SongTypeTable.clear();

  std::string path = DefineFilePath(options.dataFolder);
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // A buffer of the file's own size (one byte more shows a file that grew
  // past the limit meanwhile).
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  auto tooLarge = [&] {
    ShowErrorText(LoadStringById(kStrDefineTooLarge) + " " + std::to_string(kDefineFileLimitMiB) + " MiB: " + path);
    return false;
  };
  if (size > kDefineFileLimit) return tooLarge();
  // The limit is tested first, so the extra byte cannot overflow the size.
  size_t capacity = static_cast<size_t>(size + 1);
  std::unique_ptr<char[]> buffer;
  try {
    buffer = std::make_unique_for_overwrite<char[]>(capacity);  // read over, never cleared
  } catch (const std::bad_alloc&) {
    ShowErrorText(LoadStringById(kStrDefineNoMemory) + " " + path);
    return false;
  }
  in.read(buffer.get(), static_cast<std::streamsize>(capacity));
  // Asking for one byte more than the file holds normally ends in end-of-file, which also sets the
  // fail bit; therefore only bad() counts as an error. For a 5,000-byte file, 5,001 are asked for
  // and 5,000 arrive.
  if (in.bad()) return false;
  size_t got = static_cast<size_t>(in.gcount());
  if (got > kDefineFileLimit) return tooLarge();
  // The view ends at the bytes really read, as the rest of the buffer is uninitialized. The buffer
  // is freed on return, so a line's text must be copied to outlast the read.
  return ReadDefineBytes(std::string_view(buffer.get(), got), options);
}

// The result is true even when lines were bad: a bad line is reported and the reading goes on.
// Remarks and blank lines count too, so the number shown is the line's place in the file.
bool ReadDefineBytes(std::string_view text, const DefineReadOptions& options) {
  DefineLineContext ctx;
  ctx.screenWidth = options.screenWidth;
  // The whole read defines the tool bar's placements; the first pass saw
  // those before the prefix already.
  if (!options.stopAfterPrefix) ControlPlacements.clear();
  int lineNumber = 0;
  size_t start = 0;
  text = WithoutByteOrderMark(text);
  std::string_view raw;
  while (TakeTextLine(text, start, raw)) {
    ++lineNumber;
    ctx.sawPrefix = false;
    bool good = ApplyDefineLineWith(raw, ctx);
    if (!good && !options.stopAfterPrefix) ShowLineMessage(lineNumber, raw);
    if (!ctx.matched && !options.stopAfterPrefix && LooksLikeSetting(raw)) ShowUnknownKey(lineNumber, raw);
    // A definition without a prefix line is applied to its end even when only the prefix was asked
    // for.
    if (ctx.sawPrefix && options.stopAfterPrefix) return true;
  }
  if (!options.stopAfterPrefix) {
    // The part count is only ever raised here: 6 tracks turn 4 parts into 6, but 2 tracks leave 4.
    if (MaxAudioTracks > PartCount) PartCount = static_cast<uint8_t>(MaxAudioTracks);
    // The song-type table always exists with a record for every song.
    if (SongTypeTable.empty()) SongTypeTable.assign(kSongTableSize, TSongTypeRecord{});
  }
  return true;
}

// Each call starts with a fresh context, so nothing carries over from an earlier line, and the
// caller learns only whether the line was good.
bool ApplyDefineLine(std::string_view line) {
  DefineLineContext ctx;
  return ApplyDefineLineWith(line, ctx);
}

bool AllocSongTables(const std::string& programFolder, const std::string& settingsFolder) {
  // Cleared first, so that flags of an earlier content set do not survive when there is no
  // favorites file. If both folders have one, both are read, the settings folder's last.
  FavoriteFlags = {};
  if (!FavoritesFileName.empty()) {
    if (auto p = FindContentFile(programFolder, FavoritesFileName)) ReadFavoritesFile(p->string());
    if (auto p = FindContentFile(settingsFolder, FavoritesFileName)) ReadFavoritesFile(p->string());
  }
  SongBoxIndex.assign(kSongTableSize, 0);
  PlayQueue.assign(kSongTableSize, 0);
  PlayQueueOrder.assign(kSongTableSize, 0);
  if (!SongSortGiven) SongSortNumbers = {};
  SongSortOrder.assign(kSongTableSize, 0);
  return true;
}
