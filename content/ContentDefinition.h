// The content definition file ("DEFINE.TXT" in the data folder) and the
// values it sets.
//
// Every value the file sets is a global with a built-in start value (see
// ResetContentDefinition); the file changes only what it names. Values that
// the settings files also hold live in their records (UserSettings,
// TrackSettings, Options, PartCount) and are set there.
//
// Texts of the file are kept as the bytes of the content's code page (Shift-JIS
// for language 10); ContentText() turns them into UTF-8 for display. Fixed
// length texts are cut at their length without splitting a double-byte pair.
//
// Songs are numbered 1..SongCount, lists 1..ListCount. Every per-song table
// has kSongTableSize entries, indexed by song number (entry 0 unused), whatever
// the song count: a later, larger count never indexes past a table. An empty
// vector means "not allocated": a few callers care (the guitar options menu is
// hidden while GuitarWindowTable is empty).
//
// Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxSongs = 400;
inline constexpr int kSongTableSize = kMaxSongs + 1;
inline constexpr int kMaxLists = 400;
inline constexpr int kListMemberBytes = 405;   // membership bytes of songs 0..404
inline constexpr int kToolbarCommands = 22;   // CONTROL= commands 1..22
inline constexpr int kToolbarSlots = 11;      // CONTROL= slots 1..11
inline constexpr int kSongKeyCount = 33;      // KEY= names 1..33
inline constexpr int kGuitarTrackTableSize = kSongTableSize * 10;  // entry song * 10 + part - 1

// Text limits in bytes (the content's code page).
inline constexpr size_t kSongTitleLimit = 45;
inline constexpr size_t kSecondNameLimit = 12;
inline constexpr size_t kListTitleLimit = 32;
inline constexpr size_t kHtmlPageNameLimit = 20;
inline constexpr size_t kTrackNameLimit = 20;
inline constexpr size_t kProgramTitleLimit = 80;
inline constexpr size_t kWebAddressLimit = 255;

struct TSongTitleRecord {
  std::string Title;       // at most 45 bytes
  std::string SecondName;  // at most 12 bytes; shown after the title, a sort key
};

struct TSongListRecord {
  std::string Title;  // at most 32 bytes
  std::array<uint8_t, kListMemberBytes> Members{};  // [song] = 1 when a member
};

struct THTMLLoadRecord {
  std::string ChapterPage;   // at most 20 bytes
  std::string ContentsPage;  // at most 20 bytes
  uint8_t Enabled = 0;       // 1: load both pages into the panes with the song
};

// The main window's layout values that the content sets.
struct TContentLayout {
  int32_t GuitarHeight640 = 105;   // pixels, 640 x 480 screens
  int32_t GuitarHeight800 = 131;   // 800 x 600
  int32_t GuitarHeight1024 = 168;  // 1024 x 768 and larger
  uint8_t UsePatchesInMidiFiles = 0;
  int32_t SongBmpAndMemoHeight = 0;  // pixels
  int32_t SongBmpWidth = 0;          // pixels
  uint8_t UsingSongBitmaps = 0;
  uint8_t HtmlPagesCanLoadASong = 0;
  uint8_t ShowExpandedBitmapsOption = 1;
};

// Help window position in units of a 640 x 480 screen; -1 = not given.
struct THelpWindowRect {
  int32_t X = -1, Y = -1, Width = -1, Height = -1;
};

// A CONTROL= line: tool bar command 1..22 placed at slot 1..11, in file order.
struct TControlPlacement {
  int Command = 0;
  int Slot = 0;
};

// ---- counts, names and texts ----
extern int32_t SongCount;   // 400; held to 1..400
extern int32_t ListCount;   // 50; held to 1..400
extern std::string SongFilePrefix;          // two characters; "" until PREFIX=
extern std::string FavoritesFileName;       // prefix + ".FAV"
extern std::string BinarySettingsFileName;  // prefix + "_ZBP.CF2"
extern std::string TriviaFileBase;          // prefix + "TRIV"
extern std::string MemoFileBase;            // prefix + "MEMO"
extern std::string WmvSuffix;               // "" (WMVSUFFIX=)
extern std::string WebPageAddress;          // kDefaultWebPageAddress (BROWSETO=), at most 255
extern std::string ProgramTitle;            // "" (PROGRAMTITLE=), at most 80
extern std::string SingleTrackName;         // "" (SINGLETRACKNAME=), at most 20
extern std::array<std::string, 11> MultiTrackNames;  // parts 1..10 (MULTITRACKNAMES=)
extern std::array<std::string, 4> BitmapSetNames;    // sets 1..3 (BITMAPSETNAMES=)
// "" or "data\" (FILESINDATAFOLDER=): the sub-folder of the content on a disc.
extern std::string CDDataSubfolder;
extern const char* const kDefaultWebPageAddress;

// ---- switches (each named by its key) ----
extern bool ShowCurrentBarInTitleBar;      // true
extern bool DisableShowBarsInLoopSection;  // false: true leaves "1 Bar" out of the loop types
extern bool SongComboLaunchesNotation;     // false
extern bool ShowTempoControl;              // true
extern bool SongSorting;                   // true: song lists sorted by title
extern bool DeveloperMode;                 // false
extern bool ShowErrorMessages;             // true: page-bitmap loading errors shown
extern bool ToolBarOnBottom;               // false
extern bool PianoVisible;                  // true
extern bool UsingBigPiano;                 // false
extern bool AlwaysShowGuitar;              // false
extern bool UsingSongHistory;              // false
extern bool UsingSongMemos;                // false: the main window calls LoadSongMemos once start-up is settled
extern bool MultiDiscContent;              // true (MULTICD=)
extern bool ShowNumbersInTitles;           // false
extern bool FullScreenVideo;               // false; read only on screens at least 1024 wide

// ---- numbers ----
extern int32_t StartingSongNumber;    // 1
extern int32_t StartingListNumber;    // 1
extern int32_t ChapterFramePosition;  // 0..3, 0
extern int32_t ChapterFrameSize;      // 0..640 pixels, 150
extern std::array<int32_t, 3> VideoStripHeight;  // 10..640 pixels per screen class, 120 each
extern int32_t NotationBitmapHeight;  // 10..10000 pixels, 400
extern int32_t NotationBitmapWidth;   // 10..10000 pixels, 632
extern int32_t NumberOfBitmapSets;    // 1..3, 1
extern int32_t CurrentTrack;          // 1..PartCount, 1
extern int32_t PianoTrack;            // 0..PartCount, 3
extern int32_t MaxAudioTracks;        // 0..4, 0
extern TContentLayout ContentLayout;
extern THelpWindowRect HelpWindowRect;
extern std::array<int8_t, 11> PartNotationTranspose;  // parts 1..10, semitones
extern std::vector<TControlPlacement> ControlPlacements;

// ---- per-song and per-list tables (kSongTableSize entries when allocated) ----
extern std::vector<TSongTitleRecord> SongTitleTable;
extern std::vector<TSongListRecord> SongListTable;  // list n in record n - 1
extern int32_t SongListCapacity;                    // lists the table was made for
extern std::vector<THTMLLoadRecord> HTMLLoadTable;
extern std::vector<uint8_t> AutoScrollHTMLTable;
extern std::vector<int32_t> SongTempoTable;       // beats per minute, 0 = none
extern std::vector<uint8_t> SongResolutionTable;  // 1..4, filled with 4
extern std::vector<uint8_t> SongDiscTable;        // 1..20, filled with 1
extern std::vector<int32_t> VideoOffsetTable;     // 0 none, 1000 = offset 0
extern std::vector<uint8_t> SongKeyTable;         // 1..33, 0 = no key
extern std::vector<uint8_t> GuitarWindowTable;    // 1: the song shows the guitar window
extern std::vector<int8_t> BarNumberOffsetTable;  // added to shown bar numbers
extern std::vector<uint8_t> GuitarTrackTable;     // kGuitarTrackTableSize; [song * 10 + part - 1]
// Whether TRACKISGUITAR= marks part 1..10 of the song as a guitar part.
bool IsGuitarPart(int song, int part);
extern std::array<int32_t, kSongTableSize> SongSortNumbers;  // SONGSORT#=
extern bool SongSortGiven;                                   // a SONGSORT#= line was read

// KEY= names, index 1..33 (entry 34 "A#m" is listed but never accepted).
std::string_view SongKeyName(int index);

// ---- tables made by AllocSongTables (kSongTableSize entries) ----
extern std::vector<int32_t> SongBoxIndex;     // song numbers of the song box, in order
extern std::vector<uint16_t> PlayQueue;       // songs of the play queue
extern std::vector<uint16_t> PlayQueueOrder;  // their playing order
extern std::vector<int32_t> SongSortOrder;

// The content's texts (bytes of the language's code page) as UTF-8.
std::string ContentText(std::string_view bytes);

// Where and how to read.
struct DefineReadOptions {
  std::string dataFolder;       // ends in '/'
  bool stopAfterPrefix = false; // first pass: up to and including PREFIX=
  int screenWidth = 1024;       // pixels; FULLSCREENVIDEO= is read only at 1024 and more
};

// Reads the file: with a language chosen (LanguageIndex not 0) "DEFINE." +
// TextFileExtension, falling back to "DEFINE.TXT"; else "DEFINE.TXT" (names
// in any letter case). True when read to its end (or to PREFIX= in the first
// pass); false when it cannot be opened. Each bad line shows one message,
// string 296 + line number + string 297, and the rest is still read. The first
// pass shows no messages: the second pass reads those lines again.
bool ReadDefineFile(const DefineReadOptions& options);

// The reading of a file's bytes (for tools and fuzzing); the same steps as
// ReadDefineFile after the file is opened.
bool ReadDefineBytes(std::string_view bytes, const DefineReadOptions& options);

// The file name the reader opens (the real path), or "" when none exists.
std::string DefineFilePath(const std::string& dataFolder);

// Applies one line as the reader does; returns false when it is bad (for
// tools and tests; no message).
bool ApplyDefineLine(std::string_view line);

// Clears FavoriteFlags, loads the favourites file FavoritesFileName from the
// program folder, then from the settings folder (the second read wins), and
// makes SongBoxIndex, PlayQueue, PlayQueueOrder, SongSortNumbers (unless
// SONGSORT#= made it) and SongSortOrder. Folders end in '/'.
bool AllocSongTables(const std::string& programFolder, const std::string& settingsFolder);

// Every global above back to its start value, tables not allocated. For
// start-up and tests.
void ResetContentDefinition();
