/*
 * Applies KEY=value lines of the content definition file to the global settings and the per-song
 * tables. ApplyDefineLineWith trims a line, walks kKeys in table order and gives the text after a
 * matching key to a generic flag or range store, or to a custom reader. The readers eat their
 * value from the front with TakeRecordNumber, TakeFirstInteger and TakeField, and report trouble
 * through ctx.bad. The order of lines matters: song, list and part numbers are mostly checked
 * against the counts in force when their line is read. Tables are made on first use, at a size
 * that does not depend on those counts.
 */
#include "content/DefineKeys.h"

#include <algorithm>
#include <array>
#include <limits>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "shared/CommonHelpers.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "song/Transport.h"

namespace {

// PosSkippingDbcs counts from 1 and gives 0 for "not found"; this turns that into an index from 0
// or npos. Skipping double-byte pairs matters for the backslash, since 0x5C can be the second byte
// of a Shift-JIS character and would otherwise split a title in its middle.
size_t FindDelimiter(std::string_view s, char c) {
  size_t p = PosSkippingDbcs(c, s);
  return p == 0 ? std::string_view::npos : p - 1;
}

// Blanks around a number field ("1, 2, 3") are the author's spacing.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A table that exists is left alone, so the fill value counts only for the first line that needs
// the table. It is what songs without a line of their own will read as.
template <class T>
void EnsureTable(std::vector<T>& table, T fill = T{}) {
  if (table.empty()) table.assign(kSongTableSize, fill);
}

// Uses SongCount as it stands now: a song accepted before QZNUMBEROFSONGS= lowers the count would
// be refused after it.
bool SongInRange(int32_t n) { return n >= 1 && n <= SongCount; }

// The first caller fixes SongListCapacity; a later ListCount does not move it. With the start
// value of 50 lists the capacity is 51, and with 400 it stays at 400. The vector itself has
// kMaxLists records in either case, so any list number within the capacity is a valid index.
void EnsureListTable() {
  if (!SongListTable.empty()) return;
  SongListCapacity = std::min<int32_t>(ListCount + 1, kMaxLists);
  SongListTable.assign(kMaxLists, TSongListRecord{});
}

// n=value with n a song number 1..SongCount; false (bad) otherwise.
bool TakeSong(std::string& value, int32_t& song) {
  // On success the number and its "=" are gone from value, and only the rest is left for the
  // caller to read.
  return TakeRecordNumber(value, song) && SongInRange(song);
}

// ---- custom readers ----

void ReadList(std::string& v, DefineLineContext& ctx) {
  // Members are only ever set here, not cleared, so several LIST= lines for the same list add up.
  // "LIST=2=1, 5,9" marks songs 1, 5 and 9 in record 1.
  int32_t list = 0;
  EnsureListTable();
  if (!TakeRecordNumber(v, list) || list < 1 || list > SongListCapacity) {
    ctx.bad = true;
    return;
  }
  TSongListRecord& rec = SongListTable[list - 1];
  if (v == "*.*" || v == "\"*.*\"") {
    // SongCount is at most 400 and Members has 405 bytes, so the index stays inside. Songs added
    // by a later, larger count are not marked.
    for (int s = 1; s <= SongCount; ++s) rec.Members[s] = 1;
    v.clear();
    return;
  }
  // Walked in place: a list of every song of a large set is one long line.
  std::string_view rest(v);
  while (!rest.empty()) {
    size_t comma = FindDelimiter(rest, ',');
    std::string_view field = TrimBlanks(rest.substr(0, comma));
    // After a closing comma the rest is empty and the loop ends without an error; "1,,3" instead
    // meets an empty field, stores song 1 and never reaches 3.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    int32_t s = 0;
    if (field.empty()) {
      ctx.bad = true;  // an empty field ends the list
      break;
    }
    if (ParseDefineInteger(field, s) && SongInRange(s))
      rec.Members[s] = 1;
    else
      ctx.bad = true;  // below 1 or beyond the songs: refused, the others still count
  }
  v.clear();
}

// Fields are stored as they are read, so a short line changes the first ones and then counts as
// bad: "10,20,300" sets X, Y and Width and leaves Height as it was.
void ReadHelpWindowPos(std::string& v, DefineLineContext& ctx) {
  int32_t* fields[4] = {&HelpWindowRect.X, &HelpWindowRect.Y, &HelpWindowRect.Width, &HelpWindowRect.Height};
  for (int32_t* f : fields) {
    if (v.empty()) {
      ctx.bad = true;
      return;
    }
    *f = TakeFirstInteger(v);
  }
}

// Reads one number for each part up to the current PartCount, so NUMBEROFTRACKS= has to come first
// to have an effect here. Parts before a missing or refused number keep their new values; the
// refused part and those after it keep the old ones.
void ReadPartBytes(std::string& v, DefineLineContext& ctx, PerPart<uint8_t>& bytes, int32_t max) {
  for (int part = 1; part <= PartCount; ++part) {
    if (v.empty()) {
      ctx.bad = true;
      return;
    }
    int32_t n = TakeFirstInteger(v);
    if (n < 0 || n > max) {
      ctx.bad = true;
      return;
    }
    bytes[part] = static_cast<uint8_t>(n);
  }
}
void ReadForcedChannels(std::string& v, DefineLineContext& ctx) { ReadPartBytes(v, ctx, TrackSettings.PartChannel, 16); }
void ReadPatches(std::string& v, DefineLineContext& ctx) { ReadPartBytes(v, ctx, TrackSettings.PartPatch, 127); }

// Takes "n=title\second name". Only the first backslash separates, and without one the second name
// becomes empty, replacing any earlier one. An empty title is refused before the table is made, so
// such a line stores nothing.
void ReadSongTitle(std::string& v, DefineLineContext& ctx) {
  int32_t song = 0;
  if (!TakeSong(v, song)) {
    ctx.bad = true;
    return;
  }
  std::string title = TakeField(v, '\\');
  if (title.empty()) {
    ctx.bad = true;
    return;
  }
  EnsureTable(SongTitleTable);
  SongTitleTable[song].Title = CutContentText(title, kSongTitleLimit);
  SongTitleTable[song].SecondName = CutContentText(v, kSecondNameLimit);
  v.clear();
}

// The number of fields decides Enabled. "5=a.htm" stores one page and leaves loading off,
// "5=a.htm=b.htm" turns it on, and a third field of TRUE or FALSE overrides that. An unreadable
// third field turns loading off and marks the line bad, but both pages stay stored.
void ReadHtmlLoad(std::string& v, DefineLineContext& ctx) {
  int32_t song = 0;
  if (!TakeSong(v, song)) {
    ctx.bad = true;
    return;
  }
  EnsureTable(HTMLLoadTable);
  THTMLLoadRecord& rec = HTMLLoadTable[song];
  rec.ChapterPage = CutContentText(TakeField(v, '='), kHtmlPageNameLimit);
  // The record may hold an earlier line for the same song, so the parts that this line may leave
  // out are reset first.
  rec.Enabled = 0;
  rec.ContentsPage.clear();
  if (v.empty()) return;
  rec.ContentsPage = CutContentText(TakeField(v, '='), kHtmlPageNameLimit);
  rec.Enabled = 1;
  if (v.empty()) return;
  auto flag = ParseDefineFlag(v);
  rec.Enabled = flag.value_or(false) ? 1 : 0;
  if (!flag) ctx.bad = true;
  v.clear();
}

void ReadAutoScroll(std::string& v, DefineLineContext& ctx) {
  int32_t song = 0;
  if (!TakeSong(v, song)) {
    ctx.bad = true;
    return;
  }
  EnsureTable(AutoScrollHTMLTable);
  auto flag = ParseDefineFlag(v);
  // An unreadable flag stores 0 as well as marking the line bad; the old entry is not kept.
  AutoScrollHTMLTable[song] = flag.value_or(false) ? 1 : 0;
  if (!flag) ctx.bad = true;
  v.clear();
}

// n=number with the number in lo..hi into a per-song table.
template <class T>
void ReadSongNumber(std::string& v, DefineLineContext& ctx, std::vector<T>& table, T fill, int32_t lo, int32_t hi) {
  // Everything is checked before EnsureTable, so a file with only bad lines for a key leaves its
  // vector empty, which means "not allocated". The callers' limits must fit T, as the cast does
  // not check.
  int32_t song = 0, n = 0;
  if (!TakeSong(v, song) || !ParseDefineInteger(v, n) || n < lo || n > hi) {
    ctx.bad = true;
    return;
  }
  EnsureTable(table, fill);
  table[song] = static_cast<T>(n);
  v.clear();
}

// Tempos of 8 to 500 are accepted; the fill of 0 lies outside that range, so "none" cannot be
// confused with a tempo that was given.
void ReadTempo(std::string& v, DefineLineContext& ctx) { ReadSongNumber<int32_t>(v, ctx, SongTempoTable, 0, 8, 500); }
void ReadResolution(std::string& v, DefineLineContext& ctx) {
  ReadSongNumber<uint8_t>(v, ctx, SongResolutionTable, 4, 1, 4);
}
void ReadDisc(std::string& v, DefineLineContext& ctx) { ReadSongNumber<uint8_t>(v, ctx, SongDiscTable, 1, 1, 20); }
void ReadVideoOffset(std::string& v, DefineLineContext& ctx) {
  // The limits are those of the type, so only an unreadable number or a bad song is refused.
  ReadSongNumber<int32_t>(v, ctx, VideoOffsetTable, 0, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
}

// Both the song and its sort number must lie in 1..SongCount. Two songs may be given the same
// number; nothing here compares them.
void ReadSongSort(std::string& v, DefineLineContext& ctx) {
  int32_t song = 0, m = 0;
  if (!TakeSong(v, song) || !ParseDefineInteger(v, m) || !SongInRange(m)) {
    ctx.bad = true;
    return;
  }
  SongSortNumbers[song] = m;
  // Tells AllocSongTables to keep these numbers instead of making its own.
  SongSortGiven = true;
  v.clear();
}

// The part is checked against the constant kPartCount and not the file's PartCount, so this line
// may stand before NUMBEROFTRACKS=. The limits of -127 and 127 keep the value within int8_t.
void ReadNotationTranspose(std::string& v, DefineLineContext& ctx) {
  int32_t part = 0, n = 0;
  if (!TakeRecordNumber(v, part) || part < 1 || part > kPartCount || !ParseDefineInteger(v, n) || n < -127 ||
      n > 127) {
    ctx.bad = true;
    return;
  }
  PartNotationTranspose[part] = static_cast<int8_t>(n);
  v.clear();
}

void ReadKey(std::string& v, DefineLineContext& ctx) {
  int32_t song = 0;
  int key = 0;
  // SongKeyIndex gives 0 for a name it does not accept, and 0 is also the table's "no key", so it
  // must not be stored as a key.
  if (!TakeSong(v, song) || (key = SongKeyIndex(v)) == 0) {
    ctx.bad = true;
    return;
  }
  EnsureTable(SongKeyTable);
  SongKeyTable[song] = static_cast<uint8_t>(key);
  v.clear();
}

// A pair outside the ranges is dropped without marking the line bad. Good pairs are appended, so
// repeated commands or slots all stay in the list, in file order.
void ReadControl(std::string& v, DefineLineContext&) {
  int32_t c = TakeFirstInteger(v);
  int32_t s = TakeFirstInteger(v);
  if (c >= 1 && c <= kToolbarCommands && s >= 1 && s <= kToolbarSlots) ControlPlacements.push_back({c, s});
}

// Errors are not reported here. An unreadable flag keeps the song's entry, but the table is made
// anyway, and its being non-empty is what shows the guitar options menu.
void ReadGuitarWindow(std::string& v, DefineLineContext&) {
  int32_t song = 0;
  if (!TakeSong(v, song)) return;
  EnsureTable(GuitarWindowTable);
  if (auto flag = ParseDefineFlag(v)) GuitarWindowTable[song] = *flag ? 1 : 0;
  v.clear();
}

void ReadBarNumberOffset(std::string& v, DefineLineContext&) {
  int32_t song = 0, n = 0;
  if (!TakeSong(v, song)) return;
  ParseDefineInteger(v, n);
  EnsureTable(BarNumberOffsetTable);
  // Keeps the low byte as a signed number: 255 becomes -1 and 300 becomes 44. An unreadable number
  // leaves n at 0, because ParseDefineInteger writes only on success.
  BarNumberOffsetTable[song] = static_cast<int8_t>(static_cast<uint8_t>(n & 0xFF));
  v.clear();
}

void ReadTrackIsGuitar(std::string& v, DefineLineContext& ctx) {
  int32_t song = 0, part = 0;
  if (!TakeSong(v, song) || !ParseDefineInteger(v, part) || part < 1 || part > PartCount) {
    ctx.bad = true;
    return;
  }
  // Naming a guitar part also makes the guitar window table, filled with 0, so callers that test
  // it for being empty see that the content has guitar parts.
  EnsureTable(GuitarWindowTable);
  if (GuitarTrackTable.empty()) GuitarTrackTable.assign(kGuitarTrackTableSize, 0);
  // Ten entries for each song: song 12, part 3 is entry 122. The largest pair, song 400 and part
  // 10, is entry 4009, the last of the 4010.
  GuitarTrackTable[song * 10 + part - 1] = 1;
  v.clear();
}

// The file names are derived here once, so they must be set together with the prefix: "AB" gives
// AB.FAV, AB_ZBP.CF2, ABTRIV and ABMEMO. A value of another length is bad, yet its first two bytes
// at most are still used.
void ReadPrefix(std::string& v, DefineLineContext& ctx) {
  if (v.size() != 2) ctx.bad = true;
  SongFilePrefix = v.substr(0, 2);
  FavoritesFileName = SongFilePrefix + ".FAV";
  BinarySettingsFileName = SongFilePrefix + "_ZBP.CF2";
  TriviaFileBase = SongFilePrefix + "TRIV";
  MemoFileBase = SongFilePrefix + "MEMO";
  // Not reset by ApplyDefineLineWith, unlike bad and matched, so it stays set for the lines that
  // follow.
  ctx.sawPrefix = true;
  v.clear();
}

void ReadWmvSuffix(std::string& v, DefineLineContext&) {
  WmvSuffix = v;
  v.clear();
}

void ReadBrowseTo(std::string& v, DefineLineContext& ctx) {
  if (v.size() > kWebAddressLimit) {
    ctx.bad = true;  // would not fit the address buffer: refused
    v.clear();
    return;
  }
  // A very short address is reported but still stored, unlike one that is too long.
  if (v.size() < 3) ctx.bad = true;
  WebPageAddress = v;
  v.clear();
}

void ReadHtmlFontName(std::string& v, DefineLineContext&) {
  UserSettings.HTMLFontName = CutContentText(v, kHtmlFontNameLimit);
  v.clear();
}

void ReadHtmlFontSize(std::string& v, DefineLineContext&) {
  int32_t n = 0;
  // Zero and unreadable numbers keep the present size, with no message.
  if (ParseDefineInteger(v, n) && n != 0) UserSettings.HTMLFontSize = n;
  v.clear();
}

void ReadFilesInDataFolder(std::string& v, DefineLineContext& ctx) {
  auto flag = ParseDefineFlag(v);
  if (!flag) ctx.bad = true;
  // Only TRUE changes the folder; FALSE leaves it as it is.
  if (flag.value_or(false)) CDDataSubfolder = "data\\";
  v.clear();
}

void ReadGuideNoteDefault(std::string& v, DefineLineContext& ctx) {
  auto flag = ParseDefineFlag(v);
  if (!flag) ctx.bad = true;
  // Only a readable FALSE clears the two options. TRUE does not switch them on, and an unreadable
  // flag counts as TRUE here.
  if (!flag.value_or(true)) {
    Options.ShowAeolianPosition = 0;
    Options.ShowPhrygianPosition = 0;
  }
  v.clear();
}

// The key and the setting have opposite senses: SHOWTASKBAR=TRUE stores IgnoreTaskBar 0.
void ReadShowTaskBar(std::string& v, DefineLineContext& ctx) {
  auto flag = ParseDefineFlag(v);
  if (flag)
    UserSettings.IgnoreTaskBar = *flag ? 0 : 1;
  else
    ctx.bad = true;
  v.clear();
}

void ReadFullScreenVideo(std::string& v, DefineLineContext& ctx) {
  // On narrower screens the value is dropped unread, so even a misspelt flag is not reported
  // there.
  if (ctx.screenWidth < 1024) {
    v.clear();
    return;
  }
  auto flag = ParseDefineFlag(v);
  if (!flag) ctx.bad = true;
  FullScreenVideo = flag.value_or(false);
  v.clear();
}

// An empty value is bad and keeps the present text, so these keys cannot be used to clear it.
void ReadRequiredText(std::string& v, DefineLineContext& ctx, std::string& target, size_t limit) {
  if (v.empty()) {
    ctx.bad = true;
    return;
  }
  target = CutContentText(v, limit);
  v.clear();
}
void ReadProgramTitle(std::string& v, DefineLineContext& ctx) { ReadRequiredText(v, ctx, ProgramTitle, kProgramTitleLimit); }
void ReadSingleTrackName(std::string& v, DefineLineContext& ctx) {
  ReadRequiredText(v, ctx, SingleTrackName, kTrackNameLimit);
}

template <size_t N>
void ReadNames(std::string& v, std::array<std::string, N>& names) {
  // Entry 0 is skipped because parts and sets count from 1. Names beyond the array are dropped
  // without an error, and entries the line does not reach keep their old names. An empty field
  // between two backslashes stores an empty name.
  for (size_t i = 1; i < N && !v.empty(); ++i) names[i] = CutContentText(TakeField(v, '\\'), kTrackNameLimit);
  v.clear();
}
void ReadMultiTrackNames(std::string& v, DefineLineContext&) { ReadNames(v, MultiTrackNames); }
void ReadBitmapSetNames(std::string& v, DefineLineContext&) { ReadNames(v, BitmapSetNames); }

// A count above 400 is reported and held to 400, while one below 1 or unreadable keeps the present
// count. This keeps SongCount within every per-song table.
void ReadSongCount(std::string& v, DefineLineContext& ctx) {
  int32_t n = 0;
  if (!ParseDefineInteger(v, n) || n < 1) {
    ctx.bad = true;
  } else if (n > kMaxSongs) {
    ctx.bad = true;
    SongCount = kMaxSongs;
  } else {
    SongCount = n;
  }
  // Made even when the count was bad, so the table exists after any QZNUMBEROFSONGS= line.
  if (SongTypeTable.empty()) SongTypeTable.assign(kSongTableSize, TSongTypeRecord{});
  v.clear();
}

void ReadListCount(std::string& v, DefineLineContext& ctx) {
  int32_t n = 0;
  if (!ParseDefineInteger(v, n) || n < 1) {
    ctx.bad = true;
  } else if (n > kMaxLists) {
    ctx.bad = true;
    ListCount = kMaxLists;
  } else {
    ListCount = n;
  }
  // ListCount must be set before this, as the capacity is worked out from it: 20 lists give a
  // capacity of 21. After a bad count the table is left for the first LIST= or LISTTITLES= line to
  // make.
  if (!ctx.bad) EnsureListTable();
  v.clear();
}

// Titles go to lists 1, 2, 3 and so on, and their number becomes ListCount, replacing a count read
// earlier. If this line makes the table while ListCount is 50, up to 51 titles fit; a further one
// marks the line bad and ends the reading.
void ReadListTitles(std::string& v, DefineLineContext& ctx) {
  EnsureListTable();
  int32_t stored = 0;
  while (!v.empty()) {
    if (stored >= SongListCapacity) {
      ctx.bad = true;
      break;
    }
    SongListTable[stored].Title = CutContentText(TakeField(v, '\\'), kListTitleLimit);
    ++stored;
  }
  if (stored > 0) ListCount = stored;
  v.clear();
}

// A start number 1..limit; above the limit or 0: bad, kept.
void ReadStartNumber(std::string& v, DefineLineContext& ctx, int32_t& target, int32_t limit) {
  int32_t n = 0;
  if (!ParseDefineInteger(v, n) || n < 1 || n > limit)
    ctx.bad = true;
  else
    target = n;
  v.clear();
}
// The limit is the song count at this moment; a smaller count read later does not correct the
// start number.
void ReadStartingSong(std::string& v, DefineLineContext& ctx) { ReadStartNumber(v, ctx, StartingSongNumber, SongCount); }
void ReadStartingList(std::string& v, DefineLineContext& ctx) { ReadStartNumber(v, ctx, StartingListNumber, ListCount); }

void ReadVideoStripHeight(std::string& v, DefineLineContext& ctx) {
  for (int i = 0; i < 3 && !v.empty(); ++i) {
    int32_t h = TakeFirstInteger(v);
    if (h < 10 || h > 640) {
      ctx.bad = true;
      continue;
    }
    // Each good height also fills the classes after it, so a short line covers all three:
    // "100,150" gives 100, 150, 150. A bad height is skipped, and "100,5,200" gives 100, 100, 200
    // with the line marked bad.
    for (int j = i; j < 3; ++j) VideoStripHeight[j] = h;
  }
  v.clear();
}

void ReadSoloStrength(std::string& v, DefineLineContext& ctx) {
  int32_t n = 0;
  if (!ParseDefineInteger(v, n) || n < 0 || n > 100) {
    ctx.bad = true;
  } else {
    // The settings file holds 10..100; a weaker solo is the weakest it keeps.
    UserSettings.SoloStrength = static_cast<uint8_t>(std::max<int32_t>(n, 10));
  }
  v.clear();
}

// Expands to two initialisers, a getter and a setter for x. The fields are reached through
// globals, so the lambdas capture nothing, and decltype gives the cast its target type whether x
// is a bool, a byte or an int.
#define KF_FIELD(x) []() -> int32_t { return static_cast<int32_t>(x); }, [](int32_t n) { x = static_cast<decltype(x)>(n); }
#define KF_FLAG(key, x, bad) {key, DefineKind::Flag, KF_FIELD(x), 0, 1, bad, nullptr}
#define KF_RANGE(key, x, lo, hi) {key, DefineKind::Range, KF_FIELD(x), lo, hi, kKeepOnBad, nullptr}
#define KF_CUSTOM(key, fn) {key, DefineKind::Custom, nullptr, nullptr, 0, 0, kKeepOnBad, fn}

// Each key ends at its only "=", so no key can be the start of another and the order does not
// affect which one a line matches first. It does matter for text that a reader leaves over, which
// is compared only with later entries. In KF_FLAG the last argument is the value stored for an
// unreadable flag, or kKeepOnBad.
const DefineKey kKeys[] = {
    KF_CUSTOM("LIST=", ReadList),
    KF_CUSTOM("HELPWINDOWPOS=", ReadHelpWindowPos),
    KF_CUSTOM("TRACKFORCEDCHANNELS=", ReadForcedChannels),
    KF_CUSTOM("TRACKPATCHES=", ReadPatches),
    KF_CUSTOM("SONGTITLE=", ReadSongTitle),
    KF_CUSTOM("HTMLLOAD=", ReadHtmlLoad),
    KF_CUSTOM("AUTOSCROLLHTMLPAGESWITHSECTIONS=", ReadAutoScroll),
    KF_CUSTOM("TEMPO=", ReadTempo),
    KF_CUSTOM("SONGSORT#=", ReadSongSort),
    KF_CUSTOM("SONGRESOLUTION=", ReadResolution),
    KF_CUSTOM("DISKNUMBER=", ReadDisc),
    KF_CUSTOM("MIDINOTATIONTRANSPOSETRACK=", ReadNotationTranspose),
    KF_CUSTOM("VIDEOOFFSET=", ReadVideoOffset),
    KF_CUSTOM("KEY=", ReadKey),
    KF_CUSTOM("CONTROL=", ReadControl),
    KF_CUSTOM("GUITARWINDOW=", ReadGuitarWindow),
    KF_CUSTOM("BARNUMBERDISPLAYOFFSET=", ReadBarNumberOffset),
    KF_CUSTOM("TRACKISGUITAR=", ReadTrackIsGuitar),
    KF_CUSTOM("PREFIX=", ReadPrefix),
    KF_CUSTOM("WMVSUFFIX=", ReadWmvSuffix),
    KF_FLAG("EXPANDVIDEOWIDTHDEFAULT=", Options.ExpandVideoWidth, 1),
    KF_CUSTOM("BROWSETO=", ReadBrowseTo),
    KF_CUSTOM("HTMLFONTNAME=", ReadHtmlFontName),
    KF_CUSTOM("HTMLFONTSIZE=", ReadHtmlFontSize),
    KF_FLAG("SHOWCURRENTBARINTITLEBAR=", ShowCurrentBarInTitleBar, kKeepOnBad),
    KF_FLAG("DISABLESHOWBARSINLOOPSECTION=", DisableShowBarsInLoopSection, kKeepOnBad),
    KF_FLAG("SONGCOMBOLAUNCHESNOTATION=", SongComboLaunchesNotation, kKeepOnBad),
    KF_FLAG("SHOWTEMPOCONTROL=", ShowTempoControl, kKeepOnBad),
    KF_FLAG("SONGSORTING=", SongSorting, kKeepOnBad),
    KF_FLAG("HTMLPAGESCANLOADASONG=", ContentLayout.HtmlPagesCanLoadASong, kKeepOnBad),
    KF_FLAG("SCROLLAHEADENABLED=", UserSettings.ScrollAheadEnabled, kKeepOnBad),
    KF_FLAG("SCROLLAHEADBITMAPS=", UserSettings.ScrollAheadNotation, kKeepOnBad),
    KF_CUSTOM("FILESINDATAFOLDER=", ReadFilesInDataFolder),
    KF_FLAG("DEVELOPERMODE=", DeveloperMode, kKeepOnBad),
    KF_FLAG("SHOWERRORMESSAGES=", ShowErrorMessages, kKeepOnBad),
    KF_FLAG("TOOLBARONBOTTOM=", ToolBarOnBottom, kKeepOnBad),
    KF_FLAG("HIDETOOLBAR=", UserSettings.ToolBarHidden, kKeepOnBad),
    KF_FLAG("PIANOVISIBLE=", PianoVisible, kKeepOnBad),
    KF_FLAG("USINGBIGPIANO=", UsingBigPiano, kKeepOnBad),
    KF_FLAG("BIGPIANOVISIBLE=", UserSettings.UserSelectedBigPiano, kKeepOnBad),
    KF_FLAG("ALWAYSSHOWGUITAR=", AlwaysShowGuitar, kKeepOnBad),
    KF_CUSTOM("GUITARGUIDENOTEDEFAULT=", ReadGuideNoteDefault),
    KF_FLAG("USINGSONGHISTORY=", UsingSongHistory, kKeepOnBad),
    KF_FLAG("USINGSONGMEMOS=", UsingSongMemos, kKeepOnBad),
    KF_FLAG("USINGSONGBITMAPS=", ContentLayout.UsingSongBitmaps, kKeepOnBad),
    {"SONGBMPANDMEMOHEIGHT=", DefineKind::Custom, nullptr, nullptr, 0, 0, kKeepOnBad,
     [](std::string& v, DefineLineContext&) {
       int32_t n = 0;
       // An unreadable number sets the height to 0 and is not reported, where the range keys would
       // keep the old value.
       ContentLayout.SongBmpAndMemoHeight = ParseDefineInteger(v, n) ? n : 0;
       v.clear();
     }},
    {"SONGBMPWIDTH=", DefineKind::Custom, nullptr, nullptr, 0, 0, kKeepOnBad,
     [](std::string& v, DefineLineContext&) {
       int32_t n = 0;
       ContentLayout.SongBmpWidth = ParseDefineInteger(v, n) ? n : 0;
       v.clear();
     }},
    KF_FLAG("MULTICD=", MultiDiscContent, kKeepOnBad),
    KF_FLAG("USEPATCHESINMIDIFILES=", ContentLayout.UsePatchesInMidiFiles, kKeepOnBad),
    KF_FLAG("SHOWNUMBERSINTITLES=", ShowNumbersInTitles, kKeepOnBad),
    KF_CUSTOM("SHOWTASKBAR=", ReadShowTaskBar),
    KF_CUSTOM("PROGRAMTITLE=", ReadProgramTitle),
    KF_CUSTOM("SINGLETRACKNAME=", ReadSingleTrackName),
    KF_CUSTOM("MULTITRACKNAMES=", ReadMultiTrackNames),
    KF_CUSTOM("BITMAPSETNAMES=", ReadBitmapSetNames),
    KF_CUSTOM("QZNUMBEROFSONGS=", ReadSongCount),
    KF_CUSTOM("QZNUMBEROFLISTS=", ReadListCount),
    KF_CUSTOM("LISTTITLES=", ReadListTitles),
    KF_CUSTOM("STARTINGSONGNUMBER=", ReadStartingSong),
    KF_CUSTOM("STARTINGLISTNUMBER=", ReadStartingList),
    KF_RANGE("NUMBEROFTRACKS=", PartCount, 0, 10),
    KF_RANGE("CHAPTERFRAMEPOSITION=", ChapterFramePosition, 0, 3),
    KF_RANGE("CHAPTERFRAMESIZE=", ChapterFrameSize, 0, 640),
    KF_CUSTOM("VIDEOSTRIPHEIGHT=", ReadVideoStripHeight),
    KF_RANGE("NOTATIONBITMAPHEIGHT=", NotationBitmapHeight, 10, 10000),
    KF_RANGE("NOTATIONBITMAPWIDTH=", NotationBitmapWidth, 10, 10000),
    KF_RANGE("GUITARHEIGHT640X480=", ContentLayout.GuitarHeight640, 80, 480),
    KF_RANGE("GUITARHEIGHT800X600=", ContentLayout.GuitarHeight800, 80, 600),
    KF_RANGE("GUITARHEIGHT1024X768=", ContentLayout.GuitarHeight1024, 80, 768),
    KF_RANGE("NUMBEROFBITMAPSETS=", NumberOfBitmapSets, 1, 3),
    // Part 0 would be read later as part -1: the current part is a real one.
    KF_RANGE("CURRENTTRACK=", CurrentTrack, 1, kMaxIsPartCount),
    KF_RANGE("PIANOTRACK=", PianoTrack, 0, kMaxIsPartCount),
    KF_RANGE("DEFAULTVIDEOMODE=", UserSettings.CurrentVideoMode, 0, 3),
    KF_CUSTOM("FULLSCREENVIDEO=", ReadFullScreenVideo),
    KF_FLAG("EXPANDEDBITMAPS=", Options.ExpandNotationBitmaps, 0),
    KF_FLAG("SHOWEXPANDEDBITMAPSOPTION=", ContentLayout.ShowExpandedBitmapsOption, 0),
    KF_CUSTOM("SOLOSTRENGTH=", ReadSoloStrength),
    KF_RANGE("MAXAUDIOTRACKS=", MaxAudioTracks, 0, 4),
};

#undef KF_FIELD
#undef KF_FLAG
#undef KF_RANGE
#undef KF_CUSTOM

// Only the line is turned to upper case, so keys in the table must be written in capitals. The
// conversion covers a to z alone and does not depend on the locale.
bool StartsWithKey(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != key[i]) return false;
  }
  return true;
}

}  // namespace

std::span<const DefineKey> DefineKeyTable() { return kKeys; }

// Accepts an optional sign and digits, nothing else; blanks make it fail, so callers that allow
// them trim first. value is written only on success, and callers rely on keeping their own default
// otherwise.
bool ParseDefineInteger(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
    // One more than the largest int32_t is let through so that -2147483648 can be read; the check
    // after the sign refuses the positive case. Stopping here also keeps a long run of digits from
    // overflowing n.
    if (n > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) n = -n;
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(n);
  return true;
}

// Splits "12=rest" into 12 and "rest". On failure number is 0 and value is untouched, so the
// caller must clear it or leave it to the later keys.
bool TakeRecordNumber(std::string& value, int32_t& number) {
  number = 0;
  size_t eq = FindDelimiter(value, '=');
  if (eq == std::string::npos) return false;
  int32_t n = 0;
  // Looks at no more than five characters before the "=", so "123456=" reads as 12345.
  if (!ParseDefineInteger(std::string_view(value).substr(0, std::min<size_t>(eq, 5)), n)) return false;
  number = n;
  value.erase(0, eq + 1);
  return true;
}

// Takes one comma-separated number off the front. An unreadable field gives 0 and the rest stays,
// but a blank field gives 0 and drops the rest: "10,,300" yields 10, then 0, and then value is
// empty.
int32_t TakeFirstInteger(std::string& value) {
  size_t comma = FindDelimiter(value, ',');
  std::string_view field = TrimBlanks(std::string_view(value).substr(0, comma));
  if (field.empty()) {
    value.clear();
    return 0;
  }
  int32_t n = 0;
  if (!ParseDefineInteger(field, n)) n = 0;
  if (comma == std::string::npos)
    value.clear();
  else
    value.erase(0, comma + 1);
  return n;
}

// Without a delimiter the whole value is the field. The delimiter is removed too, so "A\" and "A"
// both leave value empty and callers cannot tell them apart.
std::string TakeField(std::string& value, char delimiter) {
  size_t p = FindDelimiter(value, delimiter);
  std::string field;
  if (p == std::string::npos) {
    field = std::move(value);
    // A moved-from string has no defined content, and callers test value for being empty.
    value.clear();
  } else {
    field = value.substr(0, p);
    value.erase(0, p + 1);
  }
  return field;
}

// An empty result means neither word was found, which lets each caller choose between keeping,
// clearing or a default. Blanks are not trimmed here.
std::optional<bool> ParseDefineFlag(std::string_view value) {
  std::string up = UpperCaseText(value);
  if (up == "TRUE") return true;
  if (up == "FALSE") return false;
  return std::nullopt;
}

// Returns false only for a bad line; a line with no known key returns true with ctx.matched false.
// Blanks and control bytes are trimmed at both ends, compared as unsigned so that bytes of
// double-byte text above 127 are not taken for them.
bool ApplyDefineLineWith(std::string_view raw, DefineLineContext& ctx) {
  ctx.bad = false;
  ctx.matched = false;
  // The line is copied once, as the value of the key it starts with: a
  // LIST= line may hold megabytes.
  std::string_view view = raw;
  while (!view.empty() && static_cast<unsigned char>(view.front()) <= 32) view.remove_prefix(1);
  while (!view.empty() && static_cast<unsigned char>(view.back()) <= 32) view.remove_suffix(1);
  std::string line;
  bool owned = false;  // `line` holds what the keys read so far left
  for (const DefineKey& k : kKeys) {
    std::string_view key(k.key);
    std::string_view current = owned ? std::string_view(line) : view;
    if (!StartsWithKey(current, key)) continue;
    std::string value(current.substr(key.size()));
    switch (k.kind) {
      case DefineKind::Flag: {
        auto flag = ParseDefineFlag(value);
        if (flag) {
          k.set(*flag ? 1 : 0);
        } else {
          ctx.bad = true;
          if (k.badValue != kKeepOnBad) k.set(k.badValue);
        }
        value.clear();
        break;
      }
      case DefineKind::Range: {
        int32_t n = 0;
        // The part count is looked up when the line is read, not when the table is built, so
        // NUMBEROFTRACKS= must come before CURRENTTRACK= and PIANOTRACK= to limit them.
        int32_t max = k.max == kMaxIsPartCount ? PartCount : k.max;
        if (ParseDefineInteger(value, n) && n >= k.min && n <= max)
          k.set(n);
        else
          ctx.bad = true;
        value.clear();
        break;
      }
      case DefineKind::Custom:
        k.read(value, ctx);
        break;
    }
    // Whatever the reader left becomes the line for the remaining keys. Readers that clear their
    // value therefore end the matching, since an empty line starts with no key.
    line = std::move(value);
    owned = true;
  }
  if (!owned) line = std::string(view);
  ctx.matched = owned || StartsWithKey(view, "CHORDTOTALSEPARATIONMS=") || StartsWithKey(view, "CHORDNOTESEPARATIONMS=");
  // These two settings are handled outside the table. Their results are stored for every line,
  // whether the key is there or not, which is why the current value is passed in. ctx is not
  // passed, so a bad number here does not make the line bad.
  UserSettings.ChordTotalSeparationMS = static_cast<uint8_t>(
      ReadKeyValue(line, "CHORDTOTALSEPARATIONMS=", UserSettings.ChordTotalSeparationMS, 0, 255, 63));
  UserSettings.ChordNoteSeparationMS = static_cast<uint8_t>(
      ReadKeyValue(line, "CHORDNOTESEPARATIONMS=", UserSettings.ChordNoteSeparationMS, 0, 255, 63));
  return !ctx.bad;
}
