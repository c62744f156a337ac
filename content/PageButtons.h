// Page buttons: hot spots on a song's page bitmaps that run a command, stored
// in the song's ".ZBC" file, and the same commands written into HTML links as
// command strings ("=" type "=" data 1 ... "=" data 12 "=" text).
//
// ".ZBC", little-endian: an int16 record count, then that many 183-byte
// records: page, top, left, type (int16 each), data 1..12 (int16), text (a
// length byte and up to 150 bytes). A negative count is refused; more than
// 300 records keep the first 300; a text length byte above 150 is clamped.
//
// Running a button (RunPageButton) goes through PageButtonHost, which the
// main window implements and tests fake. Content can name programs, documents
// and web addresses; this layer decides what may run:
// - a program or document runs only when its name resolves inside the data
//   folder or the program folder (after links are followed), once the user
//   has confirmed running programs of this content set; a program is started
//   with an argument list, never through a shell; a document opens with the
//   desktop's opener;
// - a web address opens only for http:, https: and mailto:.
// Everything else is refused with a message.
//
// Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "content/ChordStrum.h"

inline constexpr int kMaxPageButtons = 300;
inline constexpr int kButtonRecordSize = 183;
inline constexpr int kMaxButtonTextLength = 150;
inline constexpr int kButtonTypeCount = 9;  // types 0..8
inline constexpr int kMaxChapterPaneWidth = 640;  // the CHAPTERFRAMESIZE= range

// Ids of the page buttons' own texts (resources/strings/pages.txt).
inline constexpr uint16_t kStrButtonCountNegative = 9752;
inline constexpr uint16_t kStrButtonFileShort = 9753;
inline constexpr uint16_t kStrNameLeavesFolders = 9754;
inline constexpr uint16_t kStrConfirmPrograms = 9755;
inline constexpr uint16_t kStrProgramNotStarted = 9756;
inline constexpr uint16_t kStrAddressRefused = 9757;
inline constexpr uint16_t kStrProgramsDeclined = 9758;
inline constexpr uint16_t kStrButtonTableFull = 9759;
inline constexpr uint16_t kStrInvalidSongNumber1 = 9760;  // "Song Number "
inline constexpr uint16_t kStrInvalidSongNumber2 = 9761;  // " is not a valid song number, ..."
inline constexpr uint16_t kStrHtmlXError = 9762;
inline constexpr uint16_t kStrFileNotFound = 9763;
inline constexpr uint16_t kStrProgramNotExecutable = 9764;
inline constexpr uint16_t kStrDocumentRuns = 9765;

struct TButtonRecord {
  int16_t Page = 0;  // page bitmap, from 0
  int16_t Top = 0;   // pixels on the page bitmap
  int16_t Left = 0;
  int16_t Type = 0;  // 0..8
  std::array<int16_t, 12> Data{};  // Data[0] is "data 1"
  std::string Text;  // at most 150 bytes (the content set's code page)
  bool operator==(const TButtonRecord&) const = default;
};

// The 183 bytes of a record, and back (text length clamped to 150).
void EncodeButtonRecord(const TButtonRecord& record, uint8_t* out);
TButtonRecord DecodeButtonRecord(const uint8_t* in);

// The song's buttons, sorted by page (equal pages in the order they were
// added), at most 300.
class PageButtonTable {
public:
  int Count() const { return static_cast<int>(buttons_.size()); }
  const TButtonRecord& At(int index) const { return buttons_[static_cast<size_t>(index)]; }
  TButtonRecord& At(int index) { return buttons_[static_cast<size_t>(index)]; }
  const std::vector<TButtonRecord>& All() const { return buttons_; }
  void Clear() { buttons_.clear(); }
  // Inserts keeping the order: after the last button whose page is not above
  // the new one's. Returns the new index; -1 (nothing changed) when the table
  // already holds 300.
  int Insert(const TButtonRecord& record);
  // Removes one button; false for a bad index.
  bool Delete(int index);
  // Replaces the table (files and tests); at most the first 300.
  void Assign(std::vector<TButtonRecord> buttons);

private:
  std::vector<TButtonRecord> buttons_;
};

extern PageButtonTable PageButtons;

// Clears PageButtons and reads the file. False (no buttons) when the file is
// missing, its count cannot be read, is 0 or negative (message). Above 300:
// string 224 "300" string 226 and the first 300. A file shorter than its count
// keeps the whole records it has and shows a message.
bool ReadButtonFile(const std::string& path);
bool ReadButtonBytes(const uint8_t* data, size_t size);
// The file's bytes for the current table, and the atomic write.
std::vector<uint8_t> ButtonFileBytes();
bool WriteButtonFile(const std::string& path);

// ---- command strings ----
// How ParseCommandString reads "=" type "=" data 1 ... "=" data 12 "=" text:
// - the leading "=" is dropped when it is there; then type and data 1..12 are read in turn,
//   each a field up to the next "=" (or the rest of the string);
// - a number field (blanks around it allowed, an optional sign) is taken,
//   clamped to -32768..32767;
// - the placeholder "X" (an "X" alone or followed by digits) shows the HTML
//   error message once and counts as 0;
// - an empty field ends the reading: the rest of the string is dropped;
// - the first field that is neither a number nor a placeholder is not a
//   number field at all: it and everything after it (any "=" included) is
//   the text, and the remaining data stay 0;
// - a text button (type 0) uses no data: the last field of a shorter string
//   is its file name even in digits ("=0=123" names the file "123");
// - after data 12 the rest of the string is the text.
// The text is cut to 150 bytes, never inside a character. So "=4=10=20=300=200=page.htm;My page" gives
// type 4, data 10, 20, 300, 200 and the text "page.htm;My page", and "=X=abc"
// gives type 0 (after the message), data 0 and the text "abc".
struct ParsedCommand {
  TButtonRecord record;
  bool placeholderSeen = false;  // the "X" message is due
};
ParsedCommand ParseCommandString(std::string_view command);
// The command string of a record: "=" type "=" data 1 "=" ... "=" data 12 "=" text.
std::string GenerateCommandString(const TButtonRecord& record);

// ---- running ----
struct HelpRect {
  int x = 0, y = 0, width = 0, height = 0;  // units of a 640 x 480 screen
  bool operator==(const HelpRect&) const = default;
};

// What a loop-song button (type 5) asks the main window to do, checked here.
struct LoopSongRequest {
  int song = 0;            // 1..SongCount
  bool loop = false;       // data 2 = 1: loop firstBar..endBar, temporary settings
  int firstBar = 1;
  int endBar = 1;          // first bar + number of bars (0 becomes 1, never below the first)
  int playTypeIndex = -1;  // box entry (data 5 - 1), -1 keep
  double ratio = 0;        // playback ratio 0.5..2.0, 0 keep
  bool notationView = false;  // data 7 = 1: notation view, else the text view
  bool operator==(const LoopSongRequest&) const = default;
};

// The main window's side of the buttons. The defaults of the program starts
// run the real thing (argument lists, no shell); tests override them.
class PageButtonHost {
public:
  virtual ~PageButtonHost() = default;

  // GetDataFileFolder: the folder that holds a content file of that name.
  virtual std::string DataFileFolder(const std::string& name) = 0;
  // The data folder and the program folder: the only places programs and
  // documents may be started from.
  virtual std::string DataFolder() = 0;
  virtual std::string ProgramFolder() = 0;

  virtual void ShowTextFile(const std::string& path) = 0;
  virtual bool SongPlaying() = 0;
  virtual void StopCurrentSong() = 0;
  virtual bool TemporarySettingsActive() = 0;
  virtual void ResetTemporarySettings() = 0;
  // Type 3 closes MIDI output port 1 before the clip plays.
  virtual void CloseMidiOutPort1() = 0;
  virtual void PlayMediaClip(const std::string& path, const std::string& caption, const std::string& htmlPage,
                             int videoHeight, int videoWidth) = 0;
  virtual HelpRect HelpWindowRect() = 0;
  virtual void SetHelpWindowRect(const HelpRect& rect) = 0;
  virtual void ShowHTMLPage(const std::string& path, const std::string& caption) = 0;
  virtual int SongCount() = 0;
  virtual std::string ProgramTitle() = 0;
  // Steps after the checks: queue, lists, play type, loop, tempo, view, play.
  virtual void LoopSong(const LoopSongRequest& request) = 0;
  // Tool bar: visible or not; the chapter pane's new width.
  virtual bool ToolBarVisible() = 0;
  virtual void SetToolBarVisible(bool visible) = 0;
  virtual void SetChapterPaneWidth(int width) = 0;
  // Type 8: page turn (next = false: previous), Play (with the contents
  // page's song first) and Stop.
  virtual void TurnPage(bool next) = 0;
  virtual void PressPlay() = 0;
  virtual void PressStop() = 0;

  // Asked once per content set before the first program or document starts;
  // the default asks ProgramConfirmationText in a yes/no box (No by default).
  virtual bool ConfirmRunningPrograms(const std::string& path);
  // Starts a program (no shell) and goes on; the process id, 0 when it did
  // not start. The default uses QProcess::startDetached.
  virtual int64_t StartProgram(const std::string& path, const std::vector<std::string>& arguments);
  // Runs a program and waits (RunAndWait); the exit code, -1 when it did not start.
  virtual int RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments);
  virtual void RememberViewerProcess(int64_t pid, const std::string& name) = 0;
  virtual void HideMainWindow(bool hide) = 0;
  // Opens a document or an address with the desktop's opener (xdg-open).
  virtual bool OpenWithDesktop(const std::string& target);

  // The chord strum's world: settings, sending, the guitar window, waiting.
  virtual StrumHost& Strum() = 0;
};

// Runs a button (a copy is worked on). Types 9 and above do nothing.
void RunPageButton(const TButtonRecord& record, PageButtonHost& host);
// Parses a command string (showing the "X" message when due) and runs it.
void ParseButtonCommand(std::string_view command, PageButtonHost& host);
// Opens a web address when its scheme is http, https or mailto; otherwise
// shows a message. True when it was handed to the desktop.
bool OpenWebAddress(const std::string& address, PageButtonHost& host);

// A content file name resolved inside the folder (case-insensitively, never
// leaving it, links followed); empty when it does not resolve.
std::string ResolveInsideFolder(const std::string& folder, const std::string& name);

// What a type 6 button's file is, from its first bytes: an ELF program or a
// "#!" script is started, anything else is a document for the desktop's opener.
enum class LinkTargetKind { Program, Script, Document };
inline constexpr size_t kLinkHeadBytes = 64;
LinkTargetKind ClassifyLinkTarget(std::string_view head);
// True when the desktop's opener would run a document of this file's type
// (a desktop entry, a Windows program, a script without "#!").
bool DesktopRunsType(const std::string& path);

// A type 6 text as a program name and its arguments: the whole text when
// `exists` says it names a file, else the first word and the words after it
// (blanks separate, double quotes keep a word whole).
struct ProgramLine {
  std::string name;
  std::vector<std::string> arguments;
};
ProgramLine SplitProgramLine(const std::string& text, const std::function<bool(const std::string&)>& exists);

// The question before a content set's first program or document (string 9755).
std::string ProgramConfirmationText(const std::string& path);

// The tool-bar flag of type 7 and the content sets whose programs were confirmed.
void ResetPageButtonState();

// Stores an edited button: an existing one (index >= 0) still on its page is
// overwritten in place, one moved to another page is deleted and inserted
// anew; a new one (-1) is inserted. The button's index afterwards; -1 when a
// new button found the table full.
int StoreEditedButton(int index, const TButtonRecord& record);
