/*
 * Loads the settings text file into UserSettings and the engine blocks, and builds and saves the
 * same kind of text. Reading takes the whole file into memory, cuts it into trimmed lines, tracks
 * the current section by its header and hands each line to that section's handler; numeric keys go
 * through the shared key table. Saving walks the same table, so both directions agree on key
 * names. IoError is shared state: reading and writing each clear it first and use it afterwards to
 * choose the error shown.
 */
#include <algorithm>
#include "shared/SettingsText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/engine/EngineBlocks.h"  // the block types only
#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"

// Called with the letter as soon as a valid CDROM= line is read, before any CDROMPath= line
// further down; may be left empty.
std::function<void(char letter)> CdRomSettingCheck;

namespace {
constexpr const char* kEol = "\r\n";

// Changes ASCII letters only and never the length, so UTF-8 bytes pass through and offsets still
// match the source.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The first n characters of `line`, in capitals, equal `keyUpper`.
bool StartsWithKey(std::string_view line, std::string_view keyUpper) {
  if (line.size() < keyUpper.size()) return false;
  // Keys include their '=', which keeps CDROM= from matching a CDROMPath= line.
  return Upper(line.substr(0, keyUpper.size())) == keyUpper;
}

// Rounds halves to the even neighbour, as every round of the program does.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

// The sections in their one accepted order.
enum Section : int {
  // Lies below every real section, so the first known header counts as a step forward and an
  // unknown one never does.
  kNone = -1,
  kInputPorts,
  kOutputPorts,
  kPatchNames,
  kMidiThru,
  kGuitarSettings,
  kNotation,
  kMiscellaneous,
  kSectionCount,
};

int SectionOfHeader(std::string_view header) {
  if (header == "[Input Ports]") return kInputPorts;
  if (header == "[Output Ports]") return kOutputPorts;
  if (header == "[Patch Names]") return kPatchNames;
  if (header == "[MIDI Thru]") return kMidiThru;
  if (header == "[Guitar Settings]") return kGuitarSettings;
  if (header == "[Notation Window Settings]" || header == "[Staff Roll Settings]") return kNotation;
  if (header == "[Miscellaneous Settings]") return kMiscellaneous;
  return kNone;
}

// A [MIDI Thru] value: an integer in range, else `outside`.
int32_t ThruValue(std::string_view rest, int32_t min, int32_t max, int32_t outside) {
  double v = SettingsNumber(rest);
  if (v < min || v > max) return outside;
  return RoundEven(v);
}

// The thru part lives in slot 0 of the track arrays. When its block is null, a value is parsed and
// then dropped.
void ReadMidiThruLine(std::string_view line, const SettingsEngineBlocks& e) {
  TTrackVars* tracks = e.trackVars;
  if (StartsWithKey(line, "CHANNEL=")) {
    int32_t v = ThruValue(line.substr(8), 0, 16, 0);
    if (tracks) tracks->TrackChannel[0] = uint8_t(v);
  } else if (StartsWithKey(line, "VELOCITY=")) {
    int32_t v = ThruValue(line.substr(9), -127, 127, 0);
    if (tracks) tracks->TrackVelocity[0] = int8_t(v);
  } else if (StartsWithKey(line, "TRANSPOSE=")) {
    int32_t v = ThruValue(line.substr(10), -127, 127, 0);
    if (tracks) tracks->TrackTranspose[0] = int8_t(v);
  } else if (StartsWithKey(line, "THRUENABLED=")) {
    // Any value but 0 and 1 turns thru on.
    int32_t v = ThruValue(line.substr(12), 0, 1, 1);
    if (e.switches) e.switches->MidiThru = uint8_t(v);
  }
}

void ReadGuitarLine(std::string_view line) {
  // "STRING" + 1..6 + "=": no value is taken; a damaged pitch is put back.
  if (line.size() < 8 || !StartsWithKey(line, "STRING") || line[7] != '=') return;
  char d = line[6];
  if (d < '1' || d > '6') return;
  int s = d - '1';
  if (UserSettings.GuitarTuning[s] >= 128) UserSettings.GuitarTuning[s] = kStandardGuitarTuning[s];
}

void OfferToKeys(std::string_view line, SettingsSection section, const SettingsEngineBlocks& e) {
  for (const SettingsKey& k : SettingsKeyTable()) {
    // Text and Letter rows must drop out before k.get is called, because their accessors are null.
    if (k.section != section || k.kind != KeyKind::Number || k.use == KeyUse::WrittenOnly) continue;
    std::string keyUpper = Upper(k.key);
    if (!StartsWithKey(line, keyUpper)) continue;
    int32_t current = k.get(e);
    int32_t fallback = k.keepOnBadValue ? current : k.fallback;
    // A start value outside the range means "not set" (HTMLFontSize=0, a
    // window never placed at -1000): written so, it reads back so.
    const int32_t lo = std::min(k.min, k.start), hi = std::max(k.max, k.start);
    int32_t v = ReadKeyValue(line, keyUpper, current, lo, hi, fallback);
    // The widened range lets through more than the one start value, so this narrows it again.
    // HTMLFontSize starts at 0 with range 2..100: 0 is kept, while 1 passes lo..hi but is turned
    // into 12.
    if (v != k.start && (v < k.min || v > k.max)) v = fallback;
    k.set(e, v);
  }
}

void ReadMiscellaneousLine(std::string_view line, const SettingsEngineBlocks& e) {
  OfferToKeys(line, SettingsSection::Miscellaneous, e);
  if (StartsWithKey(line, "CDROM=")) {
    // Capitals only: "CDROM=e" is ignored.
    if (line.size() > 6 && line[6] >= 'C' && line[6] <= 'Z') {
      UserSettings.CDROM = line[6];
      UserSettings.CDROMChosen = 1;
      if (CdRomSettingCheck) CdRomSettingCheck(line[6]);
    }
  } else if (StartsWithKey(line, "CDROMPATH=")) {
    // An absolute mount path, the rest of the line.
    std::string_view path = line.substr(10);
    if (!path.empty() && path.front() == '/' && path.size() <= 4096) UserSettings.CDROMPath = std::string(path);
  } else if (StartsWithKey(line, "HTMLFONTNAME=")) {
    UserSettings.HTMLFontName = Utf8Prefix(line.substr(13), kHtmlFontNameLimit);
  }
}

// The whole file, or what could be read before an error (IoError set).
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // False means the file could not be opened; a read error still returns true, so the caller
  // applies the part that arrived.
  if (!f) return false;
  char buf[8192];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f) && IoError == 0) IoError = IoCodeFromErrno(errno ? errno : EIO);
      break;
    }
  }
  std::fclose(f);
  return true;
}

std::string NumberLine(const SettingsKey& k, const SettingsEngineBlocks& e) {
  return std::string(k.key) + std::to_string(k.get(e)) + kEol;
}
}  // namespace

// Strips spaces and control characters, including the '\r' of a CRLF line end. The unsigned cast
// keeps UTF-8 bytes, which may be negative as char, from being cut off.
std::string TrimSettingsLine(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

// Reads an optional sign, digits and a decimal part, and stops at the first other character:
// "-12.5ms" gives -12.5. Text without a number gives 0 rather than an error, so an empty
// ClefSplit= is read as 0.
double SettingsNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) v += (text[i] - '0') * scale;
  }
  return negative ? -v : v;
}

// Gives current when the line is not for this key, defaultValue when the number is out of range,
// else the rounded number. The key must already be in capitals, as only the line is converted.
int32_t ReadKeyValue(std::string_view line, std::string_view key, int32_t current, int32_t min, int32_t max,
                     int32_t defaultValue) {
  if (line.empty() || line[0] == '[') return current;
  if (!StartsWithKey(line, key)) return current;
  double v = SettingsNumber(line.substr(key.size()));
  // The range is tested before rounding: with a limit of 100, DurPercentage=100.4 gives the
  // default 80, not 100. This also keeps a huge number out of the int32_t conversion.
  if (v < min || v > max) return defaultValue;
  return RoundEven(v);
}

bool ReadSettingsFile(const SettingsPaths& paths, SettingsMidiPorts* ports, const SettingsEngineBlocks& engine) {
  if (ports) {
    if (ports->CountDevices() == 0) ShowMessageOk(LoadStringById(796));
    // Happens before the file is looked for, so it takes effect even when there is none to read.
    ports->ForgetOpenPorts();
  }
  const std::string name = paths.TextFileName();
  // The program folder serves only as a source; a save goes to the settings folder.
  std::string folder = SettingsFileExists(paths.settingsFolder, name) ? paths.settingsFolder : paths.programFolder;
  IoError = 0;
  std::string text;
  if (!ReadWholeFile(SettingsFilePath(folder, name), text)) return false;

  // After the first port that fails to open, no further input or output is tried, but the
  // remaining settings are still read and the result is false.
  bool deviceFailed = false;
  int section = kNone;
  bool inSection = false;  // false after a header out of order: its lines are skipped
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = TrimSettingsLine(std::string_view(text).substr(pos, nl - pos));
    pos = nl + 1;

    if (!line.empty() && line[0] == '[') {
      int s = SectionOfHeader(line);
      // Sections count only in rising order. After [MIDI Thru] (3) an [Input Ports] header (0)
      // fails the test, as does a repeated or unknown one, and its lines are skipped; section
      // stays 3, so [Guitar Settings] (4) is still accepted.
      inSection = s > section;
      if (inSection) section = s;
      continue;
    }
    if (!inSection || line.empty()) continue;
    switch (section) {
      case kInputPorts:
        if (ports && !deviceFailed && !ports->OpenInputByName(line)) deviceFailed = true;
        break;
      case kOutputPorts:
        if (ports && !deviceFailed && !ports->OpenOutputByName(line)) deviceFailed = true;
        break;
      case kMidiThru: ReadMidiThruLine(line, engine); break;
      case kGuitarSettings: ReadGuitarLine(line); break;
      case kNotation: OfferToKeys(line, SettingsSection::Notation, engine); break;
      case kMiscellaneous: ReadMiscellaneousLine(line, engine); break;
      default: break;  // [Patch Names] is read and ignored
    }
  }

  if (ports) ports->AliasFreeOutputs();
  if (IoError != 0) {
    ShowIOError(IoError);
    ShowErrorBox(LoadStringById(50));
  }
  return !deviceFailed;
}

// Headers must be written in the order of Section, or the reader would skip them. With null ports
// both port lists stay empty.
std::string BuildSettingsText(SettingsMidiPorts* ports, const SettingsEngineBlocks& engine) {
  std::string out;
  out += "[Input Ports]";
  out += kEol;
  if (ports)
    for (const std::string& n : ports->OpenInputDeviceNames()) out += TrimSettingsLine(n) + kEol;
  out += kEol;
  out += "[Output Ports]";
  out += kEol;
  if (ports)
    for (const std::string& n : ports->OpenOutputDeviceNames()) out += TrimSettingsLine(n) + kEol;
  out += kEol;
  out += "[MIDI Thru]";
  out += kEol;
  out += std::string("ThruEnabled=") + ((engine.switches ? engine.switches->MidiThru.load() : 1) ? "1" : "0") + kEol;
  out += kEol;
  out += kEol;

  const struct {
    SettingsSection section;
    const char* header;
  } sections[] = {{SettingsSection::Notation, "[Notation Window Settings]"},
                  {SettingsSection::Miscellaneous, "[Miscellaneous Settings]"}};
  for (const auto& s : sections) {
    out += s.header;
    out += kEol;
    for (const SettingsKey& k : SettingsKeyTable()) {
      if (k.section != s.section || k.use == KeyUse::ReadOnly) continue;
      switch (k.kind) {
        case KeyKind::Number: out += NumberLine(k, engine); break;
        case KeyKind::Letter:
          if (UserSettings.CDROMChosen) out += std::string(k.key) + UserSettings.CDROM + kEol;
          break;
        case KeyKind::Text:
          // Text rows have no getter, so the key's spelling picks the field. A new Text row needs
          // its own branch here, otherwise it would be written with the font name.
          if (std::string_view(k.key) == "CDROMPath=") {
            if (UserSettings.CDROMChosen && !UserSettings.CDROMPath.empty())
              out += std::string(k.key) + UserSettings.CDROMPath + kEol;
          } else {
            out += std::string(k.key) + Utf8Prefix(UserSettings.HTMLFontName, kHtmlFontNameLimit) + kEol;
          }
          break;
      }
    }
    out += kEol;
  }
  return out;
}

bool WriteSettingsFile(const SettingsPaths& paths, SettingsMidiPorts* ports, const SettingsEngineBlocks& engine,
                       const SettingsFileWriter& writer) {
  IoError = 0;
  const std::string path = SettingsFilePath(paths.settingsFolder, paths.TextFileName());
  const std::string text = BuildSettingsText(ports, engine);
  bool ok = writer ? writer(path, text) : WriteFileAtomically(path, text);
  // A failure in a folder that InUnusableFolder reports is returned without a message.
  if (ok || InUnusableFolder(path)) return ok;
  // A supplied writer can fail without setting IoError, so a general code stands in.
  ShowIOError(IoError != 0 ? IoError : uint8_t(kIoHardwareFailure));
  ShowErrorBox(LoadStringById(49));
  return false;
}
