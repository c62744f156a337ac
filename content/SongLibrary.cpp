/*
 * Finds a content set's song files and keeps what is known about each song. LoadOrBuildSongTypes
 * fills SongTypeTable from a stored index or, failing that, by scanning the data folder, and
 * NoteSongFileSaved keeps table and index in step with later saves. SongTypeOf reads that table,
 * and media file names depend on it, so it should be loaded before they are asked for. The locator
 * looks for a file in the data folder, then on the mounted discs, and GetDataFileFolder may
 * finally ask the user for a disc. ContentFolders is shared by all these parts and must be set
 * first.
 */
#include "content/SongLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "audio/WaveFile.h"
#include "content/DefineKeys.h"
#include "shared/BufferedFile.h"
#include "shared/CommonHelpers.h"
#include "shared/ContentPath.h"
#include "shared/MessageBox.h"
#include "platform/ui/Clock.h"
#include "shared/StringTable.h"
#include "shared/Rounding.h"

namespace fs = std::filesystem;

TContentFolders ContentFolders;
// Indexed by song number, so entry 0 stands for no song. It is empty until a scan or a read sizes
// it to kSongTableSize.
std::vector<TSongTypeRecord> SongTypeTable;
// The audio layer's header reader; a file it refuses counts as no wave.
WaveHeaderReader SongWaveHeaderReader = [](const std::string& path) -> std::optional<WaveFormatInfo> {
  TWaveFileInfo info;
  std::string error;
  if (!ReadWaveFileInfo(path, &info, &error)) return std::nullopt;
  return WaveFormatInfo{info.channels, info.rate, info.bits};
};
// Favourites files hold these bytes as they are, one per table slot, so the position in the file
// is the song number.
std::array<uint8_t, kSongTableSize> FavoriteFlags{};
std::string CurrentFavoritesFile;
bool QueuedSongLoading = false;
// Set when the user cancels the disc prompt during a queued load; while QueuedSongLoading also
// holds, GetDataFileFolder asks no more.
bool DiscPromptDeclined = false;
int32_t PlayQueueCount = 0;

namespace {

// Not owned here. While it is null, only the disc in ContentFolders.CdRomMount is searched and no
// wait takes place.
DiscPromptUi* discUi = nullptr;

// The order must match the zips array in ScanSongTypes, which pairs the two by index.
constexpr const char* kArchiveSuffixes[6] = {"B.ZIP", "P.ZIP", "B2.ZIP", "P2.ZIP", "B3.ZIP", "P3.ZIP"};

bool ContentFileExists(const std::string& folder, std::string_view name) {
  return !folder.empty() && FindContentFile(folder, name).has_value();
}

std::string WithSlash(std::string folder) {
  // An empty folder stays empty; a slash added to it would turn "not set" into the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// A stable name for a content folder inside the user cache: the folder's own
// name (letters and digits) and a hash of its full path.
std::string CacheSubfolderName(const std::string& dataFolder) {
  std::error_code ec;
  // Resolves links and ".." so that different spellings of one folder share a cache. On failure
  // the path is used as given.
  fs::path p = fs::weakly_canonical(fs::path(dataFolder), ec);
  if (ec) p = fs::path(dataFolder);
  std::string full = p.string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  // The hash is part of the cache path, so a change to it or its constants leaves indexes already
  // stored under the old names unused.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : full) {
    h ^= c;
    h *= 1099511628211ull;
  }
  std::string base;
  for (char c : fs::path(full).filename().string())
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') base += c;
  if (base.size() > 40) base.resize(40);
  // Sixteen hex digits and the closing zero. A folder "My Songs" gives "MySongs-" and the digits;
  // a name with no usable characters gives "content-" and the digits.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return (base.empty() ? std::string("content") : base) + "-" + hex;
}

void ShowNamedError(uint16_t id, const std::string& name) { ShowErrorText(LoadStringById(id) + " " + name); }

}  // namespace

// ---- file names ----

std::string SongFileBaseName(int song) {
  char digits[16];
  // Keeps the number at three digits: 7 gives "007", 1005 gives "005", and a negative song gives
  // "000".
  std::snprintf(digits, sizeof digits, "%03d", song < 0 ? 0 : song % 1000);
  return SongFilePrefix + digits;
}

std::string SongFileName(int song, std::string_view suffix) { return SongFileBaseName(song) + std::string(suffix); }

// Gives the .WAV name for any song while the type table is empty, since SongTypeOf then returns a
// cleared record.
std::string SongMediaFileName(int song) { return SongFileName(song, SongIsVideo(song) ? ".AVI" : ".WAV"); }

std::string SongWmvBaseName(int song) { return SongFileBaseName(song) + WmvSuffix; }

// ---- the song-type index ----

const TSongTypeRecord& SongTypeOf(int song) {
  // Static, so the reference returned for a song out of range stays valid.
  static const TSongTypeRecord none{};
  if (song < 1 || song >= static_cast<int>(SongTypeTable.size())) return none;
  return SongTypeTable[song];
}

bool SongIsVideo(int song) { return SongTypeOf(song).Video != 0; }

std::string SongTypesFileName() { return SongFilePrefix + "TYPES.BIN"; }

std::string SongTypesDataPath() {
  if (ContentFolders.Data.empty()) return {};
  auto r = ResolveContentName(ContentFolders.Data, SongTypesFileName());
  // r->exists is not tested, so a path can come back for an index not written yet, which
  // LoadOrBuildSongTypes needs in order to create it.
  return r ? r->path.string() : std::string{};
}

std::string SongTypesCachePath() {
  if (ContentFolders.Cache.empty() || ContentFolders.Data.empty()) return {};
  // A writable data folder is its own cache.
  if (WithSlash(ContentFolders.Cache) == WithSlash(ContentFolders.Data)) return {};
  return WithSlash(ContentFolders.Cache) + CacheSubfolderName(ContentFolders.Data) + "/" + SongTypesFileName();
}

namespace {

// The names of one folder, listed once: a scan asks for 15 names of each of
// 400 songs, and a case-insensitive lookup per name would list it each time.
class FolderNames {
public:
  explicit FolderNames(const std::string& folder) : folder_(folder) {
    std::error_code ec;
    // A folder that cannot be opened gives an empty listing, so no name is found in it.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      std::string name = e.path().filename().string();
      std::string key = UpperCaseText(name);
      auto it = names_.find(key);
      if (it == names_.end() || name == key) names_[key] = name;  // the capitals spelling wins
    }
  }
  bool Has(std::string_view name) const { return names_.count(UpperCaseText(name)) != 0; }
  // The real path of a name as written, exact spelling first.
  std::optional<std::string> Path(std::string_view name) const {
    std::error_code ec;
    // Plain joining, so the folder passed to the constructor must end in a slash.
    std::string path = folder_ + std::string(name);
    if (!fs::exists(path, ec)) {
      auto it = names_.find(UpperCaseText(name));
      if (it == names_.end()) return std::nullopt;
      path = folder_ + it->second;
    }
    // A link out of the set is not read.
    if (!StaysInsideFolder(folder_, path)) {
      ReportContentRefusalOnce(name);
      return std::nullopt;
    }
    return path;
  }

private:
  std::string folder_;
  std::unordered_map<std::string, std::string> names_;
};

}  // namespace

void ScanSongTypes() {
  // Sized and cleared before the folder test, so that without a data folder the table still has an
  // entry for each song number.
  SongTypeTable.assign(kSongTableSize, TSongTypeRecord{});
  if (ContentFolders.Data.empty()) return;
  FolderNames data(WithSlash(ContentFolders.Data));
  for (int s = 1; s <= SongCount; ++s) {
    TSongTypeRecord& r = SongTypeTable[s];
    if (auto wav = data.Path(SongFileName(s, ".WAV"))) {
      std::optional<WaveFormatInfo> info;
      if (SongWaveHeaderReader) info = SongWaveHeaderReader(*wav);
      // A wave that is refused or has no channels leaves the three audio fields at their cleared
      // values.
      if (info && info->channels > 0) {
        r.Stereo = info->channels == 2 ? 1 : 0;
        // Mono and stereo both count as one track; a wave with 6 channels gets 6 tracks and Stereo
        // 0.
        r.AudioTracks = static_cast<uint8_t>(info->channels <= 2 ? 1 : std::min(info->channels, 255));
        // 44100 Hz is stored as 44. The cap keeps a rate such as 384000 from wrapping in the
        // one-byte field.
        r.KHz = static_cast<uint8_t>(std::min<int64_t>(RoundEven(info->sampleRate / 1000.0), 255));
      }
    }
    r.MidiPresent = data.Has(SongFileName(s, ".MID"));
    if (data.Has(SongFileName(s, ".AVI"))) r.Video = 1;
    // Either kind of file sets Video; WmvPresent tells that a .WMV is there.
    if (data.Has(SongWmvBaseName(s) + ".WMV")) r.Video = r.WmvPresent = 1;
    r.BarArrayPresent = data.Has(SongFileName(s, ".BRY"));
    r.ButtonsPresent = data.Has(SongFileName(s, ".ZBC"));
    r.OverviewPresent = data.Has(SongFileName(s, ".OVU"));
    r.OverviewBitmapPresent = data.Has(SongFileName(s, ".OVB"));
    uint8_t* zips[6] = {&r.ScreenZip1, &r.PageZip1, &r.ScreenZip2, &r.PageZip2, &r.ScreenZip3, &r.PageZip3};
    for (int i = 0; i < 6; ++i) *zips[i] = data.Has(SongFileName(s, kArchiveSuffixes[i]));
  }
}

namespace {
void PutInt32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  // Lowest byte first whatever the machine's own order: 400 is written as 90 01 00 00 in hex.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
int32_t GetInt32(const uint8_t* p) {
  // Widened to unsigned before shifting, so a high byte of 0x80 or more does not shift into the
  // sign of an int.
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
}  // namespace

// The layout is version, song count, then the records from song 1 on. Records are copied as they
// lie in memory, so a change to TSongTypeRecord changes the file format and calls for a new
// kSongTypesVersion.
std::vector<uint8_t> SongTypesFileBytes() {
  std::vector<uint8_t> out;
  out.reserve(kSongTypesHeaderSize + sizeof(TSongTypeRecord) * SongCount);
  PutInt32(out, kSongTypesVersion);
  PutInt32(out, SongCount);
  for (int s = 1; s <= SongCount; ++s) {
    const TSongTypeRecord& r = SongTypeOf(s);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    out.insert(out.end(), p, p + sizeof r);
  }
  return out;
}

namespace {
std::string SongTypesFileContents(const std::string& path) {
  // No more than a header and a record for every possible song is ever used.
  std::string bytes;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    // The one extra byte lets an overlong file show as too long, instead of being cut to exactly
    // the size of a full index and passing the size test.
    bytes.resize(kSongTypesHeaderSize + sizeof(TSongTypeRecord) * kMaxSongs + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  return bytes;
}
}  // namespace

bool ReadSongTypesFile(const std::string& path) { return ReadSongTypesBytes(SongTypesFileContents(path)); }

bool SongTypesBytesCurrent(std::string_view bytes) {
  // An exact size match also proves that the header is there before it is read. The max keeps a
  // negative SongCount from becoming a huge size.
  if (bytes.size() != kSongTypesHeaderSize + sizeof(TSongTypeRecord) * static_cast<size_t>(std::max(SongCount, 0)))
    return false;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  return GetInt32(p) == kSongTypesVersion && GetInt32(p + 4) == SongCount;
}

bool ReadSongTypesBytes(std::string_view bytes) {
  // Cleared before the checks, so a refused index leaves songs without types rather than with old
  // ones.
  SongTypeTable.assign(kSongTableSize, TSongTypeRecord{});
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The size test must come first, as it guards the header reads after it.
  if (bytes.size() < kSongTypesHeaderSize || GetInt32(p) != kSongTypesVersion || GetInt32(p + 4) <= 0) {
    ShowNamedError(228, SongTypesFileName());
    return false;
  }
  int32_t count = GetInt32(p + 4);
  // Only a notice: the first SongCount records are still loaded.
  if (count > SongCount) ShowErrorText(SongFilePrefix + LoadStringById(229));
  size_t offset = kSongTypesHeaderSize;
  for (int s = 1; s <= SongCount && s <= count; ++s, offset += sizeof(TSongTypeRecord)) {
    if (offset + sizeof(TSongTypeRecord) > bytes.size()) break;  // fewer records: the rest stay cleared
    std::memcpy(&SongTypeTable[s], p + offset, sizeof(TSongTypeRecord));
  }
  return true;
}

// Returns false when a stored index was used and true when the table was built by scanning, even
// if it could not be saved. The index in the data folder is tried before the one in the cache.
bool LoadOrBuildSongTypes() {
  std::string dataPath = SongTypesDataPath();
  std::string cachePath = SongTypesCachePath();
  // The index is a cache: one of another version, damaged, or made for
  // another number of songs is built again, without a word.
  for (const std::string& p : {dataPath, cachePath}) {
    std::error_code ec;
    if (p.empty() || !fs::is_regular_file(p, ec)) continue;
    std::string bytes = SongTypesFileContents(p);
    // The silent check runs first, so the messages in ReadSongTypesBytes do not appear for an
    // index that is merely out of date.
    if (SongTypesBytesCurrent(bytes) && ReadSongTypesBytes(bytes)) return false;
  }
  ScanSongTypes();
  std::vector<uint8_t> bytes = SongTypesFileBytes();
  // Into the data folder only when it is its own cache folder: a content set the
  // environment keeps caches apart from (read-only, or installed) is never written.
  if (cachePath.empty() && !dataPath.empty() && WriteFileAtomically(dataPath, bytes.data(), bytes.size()))
    return true;
  if (!cachePath.empty()) {
    std::error_code ec;
    // The error is not looked at, because a missing folder makes the write below fail and that is
    // handled.
    fs::create_directories(fs::path(cachePath).parent_path(), ec);
    if (WriteFileAtomically(cachePath, bytes.data(), bytes.size())) return true;
  }
  // Nowhere to keep it: the table built in memory serves this run.
  if (!InUnusableFolder(cachePath.empty() ? dataPath : cachePath)) ShowNamedError(227, SongTypesFileName());
  return true;
}

// To be called after a song's .BRY or .ZBC file is written. Returns true only when a flag went
// from 0 to 1; a file of another kind, in another folder or already known changes nothing.
bool NoteSongFileSaved(const std::string& path) {
  std::error_code ec;
  const fs::path saved(path);
  // Compares the folders themselves, not their spelling, and an error counts as another folder.
  if (ContentFolders.Data.empty() || !fs::equivalent(saved.parent_path(), ContentFolders.Data, ec)) return false;
  const std::string name = saved.filename().string();
  for (int s = 1; s <= SongCount && size_t(s) < SongTypeTable.size(); ++s) {
    uint8_t* flag = nullptr;
    if (SameNameIgnoringCase(name, SongFileName(s, ".BRY"))) flag = &SongTypeTable[size_t(s)].BarArrayPresent;
    else if (SameNameIgnoringCase(name, SongFileName(s, ".ZBC"))) flag = &SongTypeTable[size_t(s)].ButtonsPresent;
    if (!flag) continue;
    if (*flag) return false;
    *flag = 1;
    const std::string cachePath = SongTypesCachePath();
    // The same choice as in LoadOrBuildSongTypes, so the index updated is the one the next start
    // reads.
    const std::string indexPath = cachePath.empty() ? SongTypesDataPath() : cachePath;
    std::vector<uint8_t> bytes = SongTypesFileBytes();
    // An index that cannot be brought up to date is removed, so that the next
    // start builds it from the files.
    if (!indexPath.empty() && !WriteFileAtomically(indexPath, bytes.data(), bytes.size())) fs::remove(indexPath, ec);
    return true;
  }
  return false;
}

// ---- favourites ----

bool ReadFavoritesFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buf[kSongTableSize];
  in.read(buf, sizeof buf);
  // A file shorter than the buffer sets only the end and fail states, so it passes here as a
  // normal read.
  if (in.bad()) {
    ShowIOError(kIoHardwareFailure);
    return false;
  }
  size_t n = static_cast<size_t>(in.gcount());
  // Only the bytes read are copied: after a short file the remaining flags keep their former
  // values, and bytes beyond the table are not read.
  for (size_t i = 0; i < n; ++i) FavoriteFlags[i] = static_cast<uint8_t>(buf[i]);
  return true;
}

bool WriteFavoritesFile(const std::string& path) {
  // Cleared first so that the message below does not report the code of an earlier failure.
  IoError = 0;
  if (!WriteFileAtomically(path, FavoriteFlags.data(), FavoriteFlags.size())) {
    if (!InUnusableFolder(path))
      ShowErrorText(LoadStringById(227) + " " + path + "\r\n\r\n" +
                    IOErrorText(IoError != 0 ? IoError : static_cast<uint8_t>(kIoAccessDenied)) + "\r\n" +
                    LoadStringById(9766));
    return false;
  }
  return true;
}

// ---- the data location ----

bool ReadDataLocation(const std::string& programFolder, std::string& dataFolder) {
  // On each false return dataFolder is left as it was. An empty first line means the program
  // folder itself.
  auto file = FindContentFile(programFolder, "DATALOC.TXT");
  if (!file) return false;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return false;
  std::string bytes(4096, '\0');  // one line: a folder name
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::string_view first;
  size_t at = 0;
  TakeTextLine(WithoutByteOrderMark(bytes), at, first);
  std::string line = TrimText(first);
  if (line.empty()) {
    dataFolder = WithSlash(programFolder);
    return true;
  }
  // A path with a drive letter, such as "D:\SONGS", is reported and refused rather than taken as a
  // relative name.
  if (line.size() >= 2 && line[1] == ':') {
    ShowMessageText(LoadStringById(9470) + " " + line);
    return false;
  }
  for (char& c : line)
    if (c == '\\') c = '/';
  // With program folder "/opt/app", the line "DATA\SET1" becomes "/opt/app/DATA/SET1/"; a line
  // starting with a slash is taken as absolute.
  dataFolder = WithSlash(line[0] == '/' ? line : WithSlash(programFolder) + line);
  return true;
}

// ---- the locator ----

void SetDiscPromptUi(DiscPromptUi* ui) { discUi = ui; }

int SongDiscNumber(std::string_view name) {
  // A leading digit from 1 to 9 is itself the disc number, so song names are not compared at all.
  if (!name.empty() && name[0] >= '1' && name[0] <= '9') return name[0] - '0';
  static constexpr const char* kSuffixes[] = {".MID", ".OVU", ".OVB", ".BRY"};
  for (int s = 1; s <= SongCount; ++s) {
    // The comparison is exact, so a name in other capitals matches no song and falls through to
    // disc 1.
    bool match = name == SongMediaFileName(s);
    for (const char* suf : kSuffixes) match = match || name == SongFileName(s, suf);
    for (const char* suf : kArchiveSuffixes) match = match || name == SongFileName(s, suf);
    // An entry below 1 is raised to 1, so the prompt always names a real disc number.
    if (match) return SongDiscTable.empty() ? 1 : std::max<int>(SongDiscTable[s], 1);
  }
  return 1;
}

namespace {

// The folder on the disc holding `name`, or "".
std::string DiscFolderOf(const std::string& mount, std::string_view name) {
  if (mount.empty()) return {};
  auto r = ResolveContentName(mount, CDDataSubfolder + std::string(name));
  if (!r || !r->exists) return {};
  return WithSlash(r->path.parent_path().string());
}

// The disc in use first, then every other optical volume mounted: with two
// drives the needed disc may be in either. The volume found becomes the one in use.
std::string FindOnDiscs(std::string_view name) {
  std::string found = DiscFolderOf(ContentFolders.CdRomMount, name);
  // Also ends here when a disc prompt interface is missing, as only that can list other volumes.
  if (!found.empty() || !discUi) return found;
  for (const std::string& v : discUi->OpticalVolumes()) {
    std::string volume = WithSlash(v);
    // Already tried above.
    if (volume == ContentFolders.CdRomMount) continue;
    found = DiscFolderOf(volume, name);
    if (!found.empty()) {
      ContentFolders.CdRomMount = volume;
      return found;
    }
  }
  return {};
}

// Waits up to kDiscWaitMs for a disc holding `name` in any drive; a wrong
// disc in a drive does not end the wait.
std::string WaitForDisc(std::string_view name) {
  if (!discUi) return {};
  discUi->ShowWaitBox(LoadStringById(470), LoadStringById(831));
  int64_t start = NowMs();
  std::string found;
  // The drives are searched before each WaitStep, so a disc already inserted ends the wait at
  // once. WaitStep returning false ends it early, and the box is hidden either way.
  while (NowMs() - start < kDiscWaitMs) {
    found = FindOnDiscs(name);
    if (!found.empty() || !discUi->WaitStep()) break;
  }
  discUi->HideWaitBox();
  return found;
}

}  // namespace

// The same search as GetDataFileFolder but without prompt or wait, for files that may well be
// absent, such as the optional record text files.
std::string FindDataFileFolderQuietly(std::string_view rawName) {
  std::string name(rawName);
  while (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);
  if (name.empty()) return {};
  if (ContentFileExists(ContentFolders.Data, name)) return ContentFolders.Data;
  return FindOnDiscs(name);
}

std::string GetDataFileFolder(std::string_view rawName) {
  if (rawName.empty()) return {};
  // Content on a single disc skips the search, so the folder is returned even if the file is not
  // in it.
  if (!MultiDiscContent) return ContentFolders.Data;
  std::string name(rawName);
  while (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);
  if (name.empty()) return {};
  if (ContentFileExists(ContentFolders.Data, name)) return ContentFolders.Data;
  std::string disc = FindOnDiscs(name);
  if (!disc.empty()) return disc;
  // A queue of several songs is not held up by a prompt; the caller gets "" and has to do without
  // the file.
  if (QueuedSongLoading && (PlayQueueCount > 1 || DiscPromptDeclined)) return {};
  int n = SongDiscNumber(name);
  if (discUi) discUi->StopPlayingMedia();
  if (!AskOkCancel(name + " " + LoadStringById(829) + " " + LoadStringById(830) + " " + std::to_string(n))) {
    if (QueuedSongLoading) DiscPromptDeclined = true;
    return {};
  }
  disc = WaitForDisc(name);
  if (!disc.empty()) return disc;
  ShowMessageText(LoadStringById(810));
  return {};
}

// discUi and SongWaveHeaderReader are left as they are, so a caller that replaced them has to
// restore them itself.
void ResetSongLibraryState() {
  ContentFolders = {};
  ResetContentRefusals();
  SongTypeTable.clear();
  FavoriteFlags = {};
  CurrentFavoritesFile.clear();
  QueuedSongLoading = false;
  DiscPromptDeclined = false;
  PlayQueueCount = 0;
}
