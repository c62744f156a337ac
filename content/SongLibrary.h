// The song library's files: per-song file names, the song-type index
// prefix + "TYPES.BIN", the favourites file, "DATALOC.TXT" and the data-file
// locator that finds a content file in the data folder or on the disc that
// holds it.
//
// The content layer never includes the main window: the folders it needs are
// in ContentFolders, which the main window fills at start-up (and the disc
// wait updates when it finds a volume). Folder texts end in '/'. Nothing here
// changes the current folder.
//
// Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/ContentDefinition.h"

struct TContentFolders {
  std::string Program;   // the program folder
  std::string Data;      // the data folder (the content set)
  std::string Settings;  // the settings folder
  std::string Cache;     // the data folder when writable, else the user cache folder
  std::string CdRomMount;  // mount path of the optical volume in use; "" = none
};
extern TContentFolders ContentFolders;

// ---- file names ----
// prefix + song as three digits ("AB007").
std::string SongFileBaseName(int song);
// base + suffix (".MID", ".BRY", "P2.ZIP" ...).
std::string SongFileName(int song, std::string_view suffix);
// base + ".AVI" for a song whose type record has the video flag, else ".WAV".
std::string SongMediaFileName(int song);
// base + WmvSuffix (the caller adds ".WMV").
std::string SongWmvBaseName(int song);

// ---- the song-type index ----
struct TSongTypeRecord {  // 61 bytes in the file, in this order
  uint8_t MidiPresent = 0;
  uint8_t AudioTracks = 0;  // 1 for a mono or stereo wave, else its channel count; 0 = no wave
  uint8_t Stereo = 0;       // the wave has 2 channels
  uint8_t KHz = 0;          // sample rate in kHz, rounded (44 for 44,100 Hz)
  uint8_t Video = 0;        // an ".AVI" or ".WMV" file is present
  uint8_t ButtonsPresent = 0;   // ".ZBC"
  uint8_t BarArrayPresent = 0;  // ".BRY"
  uint8_t OverviewPresent = 0;  // ".OVU"
  uint8_t OverviewBitmapPresent = 0;  // ".OVB"
  uint8_t ScreenZip1 = 0;  // "B.ZIP"
  uint8_t PageZip1 = 0;    // "P.ZIP"
  uint8_t ScreenZip2 = 0;  // "B2.ZIP"
  uint8_t PageZip2 = 0;    // "P2.ZIP"
  uint8_t ScreenZip3 = 0;  // "B3.ZIP"
  uint8_t PageZip3 = 0;    // "P3.ZIP"
  uint8_t WmvPresent = 0;  // ".WMV"
  std::array<uint8_t, 45> Reserved{};
  bool operator==(const TSongTypeRecord&) const = default;
};
static_assert(sizeof(TSongTypeRecord) == 61);
inline constexpr int32_t kSongTypesVersion = 4;
inline constexpr size_t kSongTypesHeaderSize = 8;

// Indexed by song number 1..SongCount (entry 0 unused); always kSongTableSize
// records, cleared when nothing is known.
extern std::vector<TSongTypeRecord> SongTypeTable;
// The record of a song; a cleared record for a number out of range.
const TSongTypeRecord& SongTypeOf(int song);
bool SongIsVideo(int song);

// What the index needs of a wave file's header.
struct WaveFormatInfo {
  int channels = 0;
  int sampleRate = 0;  // Hz
  int bitsPerSample = 0;
};
// Reads a wave file's header; nullopt when it is not a wave the program plays.
using WaveHeaderReader = std::function<std::optional<WaveFormatInfo>(const std::string& path)>;
// The reader the index uses (the audio layer's ReadWaveFileInfo by default).
extern WaveHeaderReader SongWaveHeaderReader;

// The index's name, prefix + "TYPES.BIN".
std::string SongTypesFileName();
// Where the index lies or goes: the data folder, else a sub-folder of the
// user cache of its own for each content folder ("" when the cache folder is
// the data folder).
std::string SongTypesDataPath();
std::string SongTypesCachePath();

// Fills SongTypeTable from the files in the data folder (no locator, no prompt).
void ScanSongTypes();
// The index file's bytes for the current SongTypeTable and SongCount.
std::vector<uint8_t> SongTypesFileBytes();
// Reads an index file into SongTypeTable. Open failure, a short header, a
// version other than 4 or a count of 0: string 228 "Error Reading" + the
// name, the table cleared, false. A count above SongCount: prefix + string 229,
// reading goes on. Fewer records leave the rest cleared.
bool ReadSongTypesFile(const std::string& path);
// The same over the file's bytes.
bool ReadSongTypesBytes(std::string_view bytes);
// True when index bytes are of this version and made for SongCount songs,
// every record there.
bool SongTypesBytesCurrent(std::string_view bytes);
// Start-up: reads the index where it lies (the data folder's, else the cache
// folder's) when it is current; when there is none or it is not, builds it
// (ScanSongTypes) and saves it in the data folder when that is its own cache
// folder, else in the cache sub-folder; when neither can be written the table stays in memory and
// string 227 "Error Writing" + the name is shown. The table is always filled.
// True when the index was built.
bool LoadOrBuildSongTypes();
// After a save of a song's bar array (".BRY") or page buttons (".ZBC") in the
// data folder: the song's record says it has one, and the index file is
// written again where start-up reads it, so the next start loads the file.
// Other paths change nothing. True when a record changed.
bool NoteSongFileSaved(const std::string& path);

// ---- favourites ----
extern std::array<uint8_t, kSongTableSize> FavoriteFlags;  // [song] = 1 for a favourite
extern std::string CurrentFavoritesFile;  // last loaded or saved through the dialogs
// Reads up to 401 bytes into FavoriteFlags (a shorter file fills what it has);
// a missing file changes nothing and shows nothing; a read error shows the I/O
// error. True when read.
bool ReadFavoritesFile(const std::string& path);
// Writes the 401 bytes atomically; on failure shows the I/O error and the old
// file stays whole.
bool WriteFavoritesFile(const std::string& path);

// ---- the data location ----
// Reads the first line of program folder + "DATALOC.TXT" (only when no data
// folder was named on the command line): a line starting with "/" is the
// folder, another is relative to the program folder, an empty one means the
// program folder; a line with a drive letter ("D:\music") shows a message and
// changes nothing. True when `dataFolder` was changed.
bool ReadDataLocation(const std::string& programFolder, std::string& dataFolder);

// ---- the locator ----
extern bool QueuedSongLoading;   // set by song loading while it opens a queued song
extern bool DiscPromptDeclined;  // the user cancelled a disc prompt during that load
extern int32_t PlayQueueCount;   // songs in the play queue

// What the disc prompt needs of the windows (content/ui installs the real one).
class DiscPromptUi {
public:
  virtual ~DiscPromptUi() = default;
  // Stops the current song when it plays audio or video.
  virtual void StopPlayingMedia() {}
  // Mount paths of the optical volumes now mounted.
  virtual std::vector<std::string> OpticalVolumes() = 0;
  // The wait box (string 470 caption, string 831 text) and one pumping step
  // of the wait (a few milliseconds); Cancel in the box ends the wait.
  virtual void ShowWaitBox(const std::string& caption, const std::string& text) = 0;
  virtual bool WaitStep() = 0;  // false: the user cancelled
  virtual void HideWaitBox() = 0;
};
// Installed UI (borrowed); nullptr: no disc can be waited for.
void SetDiscPromptUi(DiscPromptUi* ui);
inline constexpr int64_t kDiscWaitMs = 14000;

// The folder of a content file (a bare name, or one with a leading "\"):
// the data folder, else the disc's folder, asking for the disc when needed.
// Without MultiDiscContent the data folder, found or not. "" when not found.
// The result ends in '/'; the caller opens it + the name without a leading
// "\" (ResolveContentName for the letter case).
std::string GetDataFileFolder(std::string_view name);
// The locator without the prompt: the data folder or the disc in use when it
// holds the file, else "".
std::string FindDataFileFolderQuietly(std::string_view name);
// The disc (1..20) that holds a content file.
int SongDiscNumber(std::string_view name);

// Everything above back to its start state. For start-up and tests.
void ResetSongLibraryState();
