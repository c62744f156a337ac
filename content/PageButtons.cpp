/*
 * Keeps the table of page buttons, converts it to and from fixed-size file records, and turns a
 * button or a command string into calls on a PageButtonHost. A link's string is parsed into a
 * temporary TButtonRecord and then takes the same path as a stored button: RunPageButton picks the
 * action by type, resolves names to paths, and calls the host only after the checks. The table,
 * the tool bar flag and the remembered answers about running programs are shared state that
 * outlives a single click. ResetPageButtonState clears them together.
 */
#include "content/PageButtons.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "content/DefineKeys.h"
#include "content/LittleEndian.h"
#include "platform/shell/RunAndWait.h"
#include "shared/BufferedFile.h"
#include "shared/ContentPath.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

PageButtonTable PageButtons;

namespace {
// True only while the tool bar is hidden because a type 7 button hid it, so that action 3 brings
// back just what a button took away.
bool toolBarHiddenByButton = false;
// Both sets hold data folder paths as host.DataFolder() returns them. A folder in neither set has
// not been asked about yet.
std::set<std::string> confirmedContentSets;
std::set<std::string> declinedContentSets;
}  // namespace

// Forgetting both answers means the next program button asks again, even for a data folder that
// was already confirmed or declined.
void ResetPageButtonState() {
  PageButtons.Clear();
  toolBarHiddenByButton = false;
  confirmedContentSets.clear();
  declinedContentSets.clear();
}

// ---- records and the table ----

void EncodeButtonRecord(const TButtonRecord& r, uint8_t* out) {
  // Zeroing first gives the bytes after a short text a fixed value, so equal records encode to
  // equal bytes. The layout fills the record exactly: 8 bytes of header, 24 of data, 1 length byte
  // and 150 of text make 183.
  std::fill(out, out + kButtonRecordSize, uint8_t{0});
  PutLe16(out, r.Page);
  PutLe16(out + 2, r.Top);
  PutLe16(out + 4, r.Left);
  PutLe16(out + 6, r.Type);
  for (int i = 0; i < 12; ++i) PutLe16(out + 8 + 2 * i, r.Data[static_cast<size_t>(i)]);
  // The cut keeps the length within its byte and the copy inside the caller's 183-byte buffer.
  std::string text = CutContentText(r.Text, kMaxButtonTextLength);
  out[32] = static_cast<uint8_t>(text.size());
  std::copy_n(text.data(), text.size(), out + 33);
}

TButtonRecord DecodeButtonRecord(const uint8_t* in) {
  TButtonRecord r;
  r.Page = GetLe16(in);
  r.Top = GetLe16(in + 2);
  r.Left = GetLe16(in + 4);
  r.Type = GetLe16(in + 6);
  for (int i = 0; i < 12; ++i) r.Data[static_cast<size_t>(i)] = GetLe16(in + 8 + 2 * i);
  // The length byte can say up to 255, but only 150 text bytes belong to this record. Without the
  // clamp the text would run on into the next record, or past the buffer for the last one.
  size_t length = std::min<size_t>(in[32], kMaxButtonTextLength);
  r.Text.assign(reinterpret_cast<const char*>(in + 33), length);
  return r;
}

// The binary search relies on the pages being in ascending order. With pages 0, 1, 1, 3, a new
// button for page 1 lands at index 3, behind its equals, and the old index 3 moves to 4. Indexes
// held by callers can therefore go stale after an insert.
int PageButtonTable::Insert(const TButtonRecord& record) {
  if (Count() >= kMaxPageButtons) return -1;
  // After the last button whose page is not above the new one's.
  auto at = std::upper_bound(buttons_.begin(), buttons_.end(), record.Page,
                             [](int16_t page, const TButtonRecord& b) { return page < b.Page; });
  auto inserted = buttons_.insert(at, record);
  return static_cast<int>(inserted - buttons_.begin());
}

bool PageButtonTable::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  buttons_.erase(buttons_.begin() + index);
  return true;
}

void PageButtonTable::Assign(std::vector<TButtonRecord> buttons) {
  // Cutting here keeps Count() within the limit that Insert tests and that the int16 count in the
  // file relies on.
  if (buttons.size() > kMaxPageButtons) buttons.resize(kMaxPageButtons);
  buttons_ = std::move(buttons);
}

// ---- the file ----

bool ReadButtonBytes(const uint8_t* data, size_t size) {
  // The table is emptied before any check, so every failing return leaves no buttons from an
  // earlier song behind.
  PageButtons.Clear();
  if (size < 2) return false;
  // The count is signed: the bytes FF FF read as -1 and take the refusal below, while 2C 01 reads
  // as 300.
  int count = GetLe16(data);
  if (count == 0) return false;
  if (count < 0) {
    ShowErrorText(LoadStringById(kStrButtonCountNegative));
    return false;
  }
  if (count > kMaxPageButtons) {
    ShowErrorText(LoadStringById(224) + " " + std::to_string(kMaxPageButtons) + " " + LoadStringById(226));
    count = kMaxPageButtons;
  }
  // Only complete records are counted. With a count of 3 and 400 bytes, (400 - 2) / 183 gives 2,
  // so two records are kept, the 32 bytes left over are ignored and the message appears. Bytes
  // beyond the counted records are ignored without a message.
  size_t whole = std::min<size_t>((size - 2) / kButtonRecordSize, static_cast<size_t>(count));
  if (whole < static_cast<size_t>(count)) ShowErrorText(LoadStringById(kStrButtonFileShort));
  std::vector<TButtonRecord> buttons;
  buttons.reserve(whole);
  for (size_t i = 0; i < whole; ++i) buttons.push_back(DecodeButtonRecord(data + 2 + i * kButtonRecordSize));
  PageButtons.Assign(std::move(buttons));
  return PageButtons.Count() > 0;
}

bool ReadButtonFile(const std::string& path) {
  // Cleared here as well because a file that cannot be opened returns before ReadButtonBytes gets
  // to do it.
  PageButtons.Clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // 2 + 300 * 183 = 54902 bytes, the most a full table can use. A larger file is read only this
  // far, so its size does not decide the memory taken.
  constexpr size_t kLimit = 2 + size_t{kMaxPageButtons} * kButtonRecordSize;
  std::vector<uint8_t> bytes(kLimit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kLimit));
  // A file shorter than the limit sets the stream's fail state, which is expected here. gcount
  // tells how much really arrived.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return ReadButtonBytes(bytes.data(), bytes.size());
}

// Record i starts at 2 + i * 183, so two buttons make 368 bytes and the second begins at offset
// 185. An empty table gives just two zero bytes, which ReadButtonBytes reports as no buttons.
std::vector<uint8_t> ButtonFileBytes() {
  std::vector<uint8_t> out(2 + PageButtons.All().size() * kButtonRecordSize);
  PutLe16(out.data(), static_cast<int16_t>(PageButtons.Count()));
  for (int i = 0; i < PageButtons.Count(); ++i)
    EncodeButtonRecord(PageButtons.At(i), out.data() + 2 + static_cast<size_t>(i) * kButtonRecordSize);
  return out;
}

bool WriteButtonFile(const std::string& path) {
  std::vector<uint8_t> bytes = ButtonFileBytes();
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

// ---- command strings ----

namespace {

// Strips control characters as well as blanks. The cast to unsigned matters: where char is signed,
// the bytes of a non-ASCII character would be negative and would be stripped too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number field: optional sign, digits; clamped to int16.
bool ReadNumber(std::string_view field, int16_t& value) {
  // Blanks count only around the whole field. "- 5" is no number, and neither is a lone sign,
  // because AllDigits rejects an empty string.
  std::string_view s = Trim(field);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!AllDigits(s)) return false;
  int64_t v = 0;
  // Capping at every step keeps a digit string of any length from overflowing, and the cap lies
  // far enough outside int16 for the final clamp to work. "99999" becomes 32767 and "-40000"
  // becomes -32768.
  for (char c : s) v = std::min<int64_t>(v * 10 + (c - '0'), 1'000'000);
  if (negative) v = -v;
  value = static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
  return true;
}

// Accepts "X", "X12" and "X-3", but not "Xabc" or a small "x", which the parser then takes as the
// start of the text.
bool IsPlaceholder(std::string_view field) {
  std::string_view s = Trim(field);
  if (s.empty() || s.front() != 'X') return false;
  s.remove_prefix(1);
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  return s.empty() || AllDigits(s);
}

std::string CutText(std::string_view text) { return CutContentText(text, kMaxButtonTextLength); }

}  // namespace

ParsedCommand ParseCommandString(std::string_view command) {
  ParsedCommand parsed;
  TButtonRecord& r = parsed.record;
  std::string_view rest = command;
  // The leading "=", when the author wrote it.
  if (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
  // UTF-8 never has "=" inside a character, so a plain search is safe.
  for (int field = 0; field < 13 && !rest.empty(); ++field) {
    // One round reads one field: round 0 is the type, rounds 1 to 12 fill Data[0] to Data[11]. The
    // rest always begins just after the last "=" consumed.
    size_t eq = rest.find('=');
    std::string_view text = eq == std::string_view::npos ? rest : rest.substr(0, eq);
    std::string_view after = eq == std::string_view::npos ? std::string_view{} : rest.substr(eq + 1);
    // "=5=3==2" stops at the gap with type 5 and data 1 = 3. The 2 is dropped and the text stays
    // empty.
    if (text.empty()) return parsed;  // an empty field ends the reading
    int16_t value = 0;
    // A text button uses no data: its last field is the file's name, even
    // one written in digits ("=0=123").
    if (field > 0 && r.Type == 0 && eq == std::string_view::npos) break;
    // The value stays 0 for a placeholder. Only the flag is set, and showing the message is left
    // to the caller, so parsing itself opens no box.
    if (IsPlaceholder(text)) {
      parsed.placeholderSeen = true;
    } else if (!ReadNumber(text, value)) {
      // The text is taken from the rest, not from this field alone, so a later "=" survives:
      // "=6=0=app a=b" gives type 6, data 1 = 0 and the text "app a=b".
      r.Text = CutText(rest);  // the first word that is no number starts the text
      return parsed;
    }
    if (field == 0) r.Type = value;
    else r.Data[static_cast<size_t>(field - 1)] = value;
    rest = after;
  }
  // Reached after all 13 number fields, when the string ran out, or from the break for a type 0
  // file name. The rest is empty if nothing followed the last number.
  r.Text = CutText(rest);
  return parsed;
}

// All twelve data are written, zeros included. The parser thus uses up its 13 number fields before
// it reaches the text, and a text such as "123" or one with "=" in it comes back unchanged.
std::string GenerateCommandString(const TButtonRecord& record) {
  std::string s = "=" + std::to_string(record.Type);
  for (int16_t d : record.Data) s += "=" + std::to_string(d);
  s += "=" + record.Text;
  return s;
}

// ---- running ----

int64_t PageButtonHost::StartProgram(const std::string& path, const std::vector<std::string>& arguments) {
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  qint64 pid = 0;
  // Zero stands for a failed start, which is why callers test for a process id above 0.
  if (!QProcess::startDetached(QString::fromStdString(path), args, QString(), &pid)) return 0;
  return pid;
}

int PageButtonHost::RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments) {
  return ::RunAndWait(path, arguments);
}

std::string ProgramConfirmationText(const std::string& path) {
  std::string text = LoadStringById(kStrConfirmPrograms);
  // A plain replacement, not a format call, so a "%" in the path has no effect. A string without
  // the marker still shows the path, below the question.
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  else text += "\n\n" + path;
  return text;
}

bool PageButtonHost::ConfirmRunningPrograms(const std::string& path) {
  return AskYesNoText(ProgramConfirmationText(path), MB_ICONWARNING | MB_DEFBUTTON2);
}

// True means that xdg-open was started, not that the target opened. A host that overrides
// StartProgram also receives these calls.
bool PageButtonHost::OpenWithDesktop(const std::string& target) { return StartProgram("xdg-open", {target}) > 0; }

// The name is resolved first, then both paths are made canonical so that they can be compared
// without links or "..". Any failure, including a missing file, gives an empty string.
std::string ResolveInsideFolder(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  if (folder.empty() || name.empty()) return {};
  std::optional<ResolvedName> resolved = ResolveContentName(folder, name);
  if (!resolved || !resolved->exists) return {};
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) return {};
  fs::path real = fs::canonical(resolved->path, ec);
  if (ec) return {};
  // Links are followed: the file itself must lie inside the folder.
  auto [r, _] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  // The comparison goes by path component, not by character: for the root /data/songs, the file
  // /data/songs2/a differs at the last root component and is refused.
  if (r != root.end()) return {};
  return real.string();
}

LinkTargetKind ClassifyLinkTarget(std::string_view head) {
  if (head.substr(0, 2) == "#!") return LinkTargetKind::Script;
  // The type field sits in bytes 16 and 17, hence the minimum of 18. The literal is in two pieces
  // because a hex escape takes every hex digit that follows and would swallow the "E".
  if (head.size() < 18 || head.substr(0, 4) != "\x7F" "ELF") return LinkTargetKind::Document;
  // The ELF type: an executable (2) or a position-independent one (3); objects
  // and core dumps are not programs. Byte 5 gives the byte order.
  auto b = [&](size_t i) { return static_cast<uint8_t>(head[i]); };
  int type = b(5) == 2 ? (b(16) << 8 | b(17)) : (b(17) << 8 | b(16));
  return type == 2 || type == 3 ? LinkTargetKind::Program : LinkTargetKind::Document;
}

bool DesktopRunsType(const std::string& path) {
  // Types the desktop's opener would run rather than show.
  QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
  for (const char* runnable : {"application/x-desktop", "application/x-executable", "application/x-ms-dos-executable",
                               "application/x-msdownload", "application/x-shellscript"})
    if (type.inherits(QString::fromLatin1(runnable))) return true;
  return false;
}

// The line "my viewer" -f a.txt, with its quotes, gives the name my viewer and the arguments -f
// and a.txt. A text of blanks gives an empty name.
ProgramLine SplitProgramLine(const std::string& text, const std::function<bool(const std::string&)>& exists) {
  ProgramLine line;
  std::string trimmed(Trim(text));
  // A name with blanks in it that names a file is the file.
  if (exists && exists(trimmed)) {
    line.name = trimmed;
    return line;
  }
  // Otherwise words at blanks, a double-quoted word kept whole; no shell sees them.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : trimmed) {
    if (c == '"') {
      // A quote switches the mode without ending the word, so quoted and bare parts join: a"b c"d
      // is one word. Marking the word as begun lets "" pass as an empty argument. An unclosed
      // quote takes everything to the end.
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      // The word was just moved from, so it must be cleared before it is filled again.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  if (words.empty()) return line;
  line.name = words.front();
  line.arguments.assign(words.begin() + 1, words.end());
  return line;
}

namespace {

std::string ResolveContentFile(const std::string& name, PageButtonHost& host) {
  std::string folder = host.DataFileFolder(name);
  std::string path = ResolveInsideFolder(folder, name);
  if (!path.empty()) return path;
  // A name that does not exist yet is passed on (the viewer says so); one
  // that would leave the folder is not.
  std::optional<ResolvedName> r = ResolveContentName(folder, name);
  return r ? r->path.string() : std::string{};
}

// Splits at ";" into up to three fields.
std::array<std::string, 3> SplitFields(const std::string& text) {
  std::array<std::string, 3> f;
  size_t start = 0;
  for (size_t i = 0; i < 3 && start <= text.size(); ++i) {
    // The third field takes all that is left, further ";" included: "a;b;c;d" gives "a", "b" and
    // "c;d". Fields that are not there stay empty.
    size_t cut = i < 2 ? text.find(';', start) : std::string::npos;
    f[i] = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return f;
}

void RefuseName(const std::string& name) { ShowErrorText(LoadStringById(kStrNameLeavesFolders) + " " + name); }

// One answer covers the whole data folder, although the question names just one path. The first No
// returns without a further message, since the user has just given it. Later clicks show that
// programs were declined.
bool ConfirmedFor(PageButtonHost& host, const std::string& path) {
  std::string set = host.DataFolder();
  if (confirmedContentSets.count(set)) return true;
  if (declinedContentSets.count(set)) {
    ShowErrorText(LoadStringById(kStrProgramsDeclined));
    return false;
  }
  if (!host.ConfirmRunningPrograms(path)) {
    declinedContentSets.insert(set);
    return false;
  }
  confirmedContentSets.insert(set);
  return true;
}

bool HasExecBit(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  return (st.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

std::string FileHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kLinkHeadBytes, '\0');
  // A shorter file gives a shorter head and an unreadable one an empty head, which
  // ClassifyLinkTarget calls a document.
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

// The text's file inside the data or the program folder.
std::string ResolveProgramName(const std::string& name, PageButtonHost& host) {
  // The data folder is tried first, so it wins when both folders hold the name.
  std::string path = ResolveInsideFolder(host.DataFolder(), name);
  if (path.empty()) path = ResolveInsideFolder(host.ProgramFolder(), name);
  return path;
}

// Why a name was not found inside the folders: it exists elsewhere, or not at all.
void RefuseProgramName(const std::string& name, PageButtonHost& host) {
  namespace fs = std::filesystem;
  for (const std::string& folder : {host.DataFolder(), host.ProgramFolder()}) {
    if (folder.empty()) continue;
    std::error_code ec;
    // The name has already failed to resolve, so finding it here means that it leads out of the
    // folder. An absolute name replaces the folder in the "/" operation and is reported the same
    // way.
    if (fs::exists(fs::path(folder) / name, ec)) {
      RefuseName(name);
      return;
    }
  }
  ShowErrorText(LoadStringById(kStrFileNotFound) + " " + name);
}

void RunProgramButton(const TButtonRecord& r, PageButtonHost& host) {
  if (r.Text.empty()) return;
  // The lookup used for splitting is the one used just below, so a whole text accepted as a file
  // name also resolves there.
  ProgramLine line = SplitProgramLine(r.Text, [&host](const std::string& name) {
    return !ResolveProgramName(name, host).empty();
  });
  std::string path = ResolveProgramName(line.name, host);
  if (path.empty()) {
    RefuseProgramName(line.name, host);
    return;
  }
  // The question comes after the name is resolved, so a missing file never causes one, and before
  // anything is opened or started.
  if (!ConfirmedFor(host, path)) return;
  std::string name = std::filesystem::path(path).filename().string();
  // What the file is decides, not its mode: media from vfat marks every file executable.
  if (ClassifyLinkTarget(FileHead(path)) == LinkTargetKind::Document) {
    if (DesktopRunsType(path)) {
      ShowErrorText(LoadStringById(kStrDocumentRuns) + " " + name);
      return;
    }
    // The opener gets only the path. Words after the name in the button's text are not used for a
    // document.
    if (!host.OpenWithDesktop(path)) ShowErrorText(LoadStringById(kStrProgramNotStarted) + " " + name);
    return;
  }
  if (!HasExecBit(path)) {
    ShowErrorText(LoadStringById(kStrProgramNotExecutable) + " " + name);
    return;
  }
  // Data 1 chooses between starting the program and going on (0) or hiding the main window until
  // it ends (any other value).
  if (r.Data[0] == 0) {
    int64_t pid = host.StartProgram(path, line.arguments);
    if (pid <= 0) ShowErrorText(LoadStringById(kStrProgramNotStarted) + " " + name);
    else host.RememberViewerProcess(pid, name);
    return;
  }
  host.HideMainWindow(true);
  int code = host.RunProgramAndWait(path, line.arguments);
  // The window comes back before the result is looked at, so it is visible again when the message
  // about a failed start appears.
  host.HideMainWindow(false);
  if (code < 0) ShowErrorText(LoadStringById(kStrProgramNotStarted) + " " + name);
}

void RunLoopSong(const TButtonRecord& r, PageButtonHost& host) {
  // Playback and temporary settings end before the song number is checked, so a button with an
  // invalid number still stops the current song.
  if (host.SongPlaying()) host.StopCurrentSong();
  if (host.TemporarySettingsActive()) host.ResetTemporarySettings();
  int song = r.Data[0];
  if (song < 1 || song > host.SongCount()) {
    ShowErrorBox(LoadStringById(kStrInvalidSongNumber1) + std::to_string(song) + LoadStringById(kStrInvalidSongNumber2) +
                 host.ProgramTitle());
    return;
  }
  LoopSongRequest q;
  q.song = song;
  q.loop = r.Data[1] == 1;
  q.firstBar = r.Data[2] <= 0 ? 1 : r.Data[2];
  // The sum uses data 3 as stored, not the corrected first bar: 5 and 4 give bars 5 to 9, while 0
  // and 4 give 1 to 4. It is an int, so two large int16 values cannot overflow.
  int end = r.Data[2] + r.Data[3];
  q.endBar = std::max(end <= 0 ? 1 : end, q.firstBar);
  q.playTypeIndex = r.Data[4] > 0 ? r.Data[4] - 1 : -1;
  // Data 6 is a percentage: 150 gives 1.5 and 30 is raised to 0.5. Values outside 1 to 200 leave
  // the ratio at 0, which keeps the current tempo.
  if (r.Data[5] >= 1 && r.Data[5] <= 200) q.ratio = std::clamp(r.Data[5] / 100.0, 0.5, 2.0);
  q.notationView = r.Data[6] == 1;
  host.LoopSong(q);
}

// The two halves are independent: data 1 picks the tool bar action, and the pane width is applied
// afterwards even when that action is none of 1 to 3.
void RunToolBarButton(const TButtonRecord& r, PageButtonHost& host) {
  switch (r.Data[0]) {
    case 1:
      host.SetToolBarVisible(true);
      toolBarHiddenByButton = false;
      break;
    case 2:
      // The flag is set only if the bar was showing. A bar that was already hidden by other means
      // is thus not brought back by action 3.
      if (host.ToolBarVisible()) {
        host.SetToolBarVisible(false);
        toolBarHiddenByButton = true;
      }
      break;
    case 3:
      if (toolBarHiddenByButton) host.SetToolBarVisible(true);
      toolBarHiddenByButton = false;
      break;
    default:
      break;
  }
  // The width the chapter pane's setting can hold.
  if (r.Data[1] == 1 && r.Data[2] > 0) host.SetChapterPaneWidth(std::min<int>(r.Data[2], kMaxChapterPaneWidth));
}

}  // namespace

bool OpenWebAddress(const std::string& address, PageButtonHost& host) {
  std::string a(Trim(address));
  auto hasScheme = [&](std::string_view scheme) {
    return a.size() > scheme.size() && SameNameIgnoringCase(std::string_view(a).substr(0, scheme.size()), scheme);
  };
  bool allowed = hasScheme("http://") || hasScheme("https://") || hasScheme("mailto:");
  // Control characters and blanks have no place in an address handed on.
  allowed = allowed && std::none_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  if (!allowed) {
    ShowErrorText(LoadStringById(kStrAddressRefused) + " " + a);
    return false;
  }
  if (!host.OpenWithDesktop(a)) {
    ShowErrorText(LoadStringById(kStrProgramNotStarted) + " " + a);
    return false;
  }
  return true;
}

void RunPageButton(const TButtonRecord& record, PageButtonHost& host) {
  // The record may live in PageButtons, and a host call could replace that table. The copy stays
  // valid through the whole run.
  TButtonRecord r = record;
  switch (r.Type) {
    case 0: {
      std::string path = ResolveContentFile(r.Text, host);
      if (path.empty()) RefuseName(r.Text);
      else host.ShowTextFile(path);
      break;
    }
    case 1:
    case 2:
    case 3: {
      auto [file, caption, page] = SplitFields(r.Text);
      std::string path = ResolveContentFile(file, host);
      if (path.empty()) {
        RefuseName(file);
        break;
      }
      // An optional page that gives no path does not stop the clip: the empty string is passed on
      // without a message.
      std::string pagePath = page.empty() ? std::string{} : ResolveContentFile(page, host);
      // Playback stops only once the clip's name has a path, so a refused name leaves the current
      // song playing.
      if (host.SongPlaying()) host.StopCurrentSong();
      if (host.TemporarySettingsActive()) host.ResetTemporarySettings();
      if (r.Type == 3) host.CloseMidiOutPort1();
      host.PlayMediaClip(path, caption, pagePath, r.Data[0], r.Data[1]);
      break;
    }
    case 4: {
      auto [file, caption, unused] = SplitFields(r.Text);
      (void)unused;
      std::string path = ResolveContentFile(file, host);
      if (path.empty()) {
        RefuseName(file);
        break;
      }
      // The button's rectangle holds only during ShowHTMLPage. Saving and restoring it keeps this
      // position out of later uses of the help window.
      HelpRect saved = host.HelpWindowRect();
      // A rectangle without a size is unset: the window keeps its own.
      if (r.Data[2] > 0 && r.Data[3] > 0) host.SetHelpWindowRect({r.Data[0], r.Data[1], r.Data[2], r.Data[3]});
      host.ShowHTMLPage(path, caption);
      host.SetHelpWindowRect(saved);
      break;
    }
    case 5:
      RunLoopSong(r, host);
      break;
    case 6:
      RunProgramButton(r, host);
      break;
    case 7:
      RunToolBarButton(r, host);
      break;
    case 8:
      switch (r.Data[0]) {
        case 0: host.TurnPage(false); break;
        case 1: host.TurnPage(true); break;
        case 2: OpenWebAddress(r.Text, host); break;
        case 3:
          if (r.Data[1] == 1) host.PressPlay();
          else if (r.Data[1] == 0) host.PressStop();
          // Any other value of data 2 does nothing.
          break;
        case 4: RunChordStrum(r, host.Strum()); break;
        default: break;
      }
      break;
    default:
      break;  // types 9 and above are not buttons
  }
}

void ParseButtonCommand(std::string_view command, PageButtonHost& host) {
  ParsedCommand parsed = ParseCommandString(command);
  // The message does not cancel the command, which still runs with 0 in place of each placeholder.
  if (parsed.placeholderSeen) ShowErrorBox(LoadStringById(kStrHtmlXError));
  RunPageButton(parsed.record, host);
}

int StoreEditedButton(int index, const TButtonRecord& record) {
  if (index >= 0 && index < PageButtons.Count()) {
    // Overwriting in place is possible because an unchanged page cannot disturb the order, and the
    // button keeps its rank among those of its page.
    if (PageButtons.At(index).Page == record.Page) {
      PageButtons.At(index) = record;
      return index;
    }
    // Deleting first frees a slot, so moving a button works even in a full table. With pages 0, 1,
    // 2, moving the first button to page 2 deletes index 0 and returns index 2.
    PageButtons.Delete(index);
  }
  return PageButtons.Insert(record);
}
