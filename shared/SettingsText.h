// The settings text file (SettingsIniName = prefix + "_ZBP.INI").
//
// Key and value lines in sections, recognised only in this fixed order within
// one pass: "[Input Ports]", "[Output Ports]", "[Patch Names]", "[MIDI Thru]",
// "[Guitar Settings]", "[Notation Window Settings]" (or the older "[Staff Roll
// Settings]"), "[Miscellaneous Settings]". A header out of that order is
// skipped together with its lines. The writer puts out "[Input Ports]",
// "[Output Ports]", "[MIDI Thru]", "[Notation Window Settings]" and
// "[Miscellaneous Settings]" with CRLF line ends (the reader takes LF too).
//
// Port names are trimmed on both sides when read and written and are never
// cut: Linux port names can be longer than 32 characters.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/SettingsKeys.h"
#include "shared/SettingsPaths.h"

// The key reader, also used by the content definition file. `key` is in
// capitals with its "=". An empty line, a line beginning with "[" or a line
// that does not start with the key (compared in capitals) gives `current`.
// Otherwise the rest is read as a number (leading blanks, sign, digits and a
// fraction; no digits = 0); below min or above max gives `defaultValue`, else
// the number rounded (halves to even).
int32_t ReadKeyValue(std::string_view line, std::string_view key, int32_t current, int32_t min, int32_t max,
                     int32_t defaultValue);

// The number at the start of `text` as ReadKeyValue reads it (0 without digits).
double SettingsNumber(std::string_view text);

// What the settings file needs of the MIDI device layer (song/MidiDevices
// implements it). Without one, the port sections are skipped when reading and
// written empty.
class SettingsMidiPorts {
public:
  virtual ~SettingsMidiPorts() = default;
  // Counts the system's devices into TPortVars; returns the output count.
  virtual int CountDevices() = 0;
  // No port counts as open any more and the output names are cleared (the
  // ports themselves were closed by the caller).
  virtual void ForgetOpenPorts() = 0;
  // Open the device of that name as the next port; an unknown name shows the
  // "is not installed" box and gives false.
  virtual bool OpenInputByName(const std::string& name) = 0;
  virtual bool OpenOutputByName(const std::string& name) = 0;
  // With 1..15 outputs open, the free output slots become aliases of the last.
  virtual void AliasFreeOutputs() = 0;
  // The names of the open ports' devices, as the system reports them, port 1 first.
  virtual std::vector<std::string> OpenInputDeviceNames() = 0;
  virtual std::vector<std::string> OpenOutputDeviceNames() = 0;
};

// Called when "CDROM=" names a drive (after CDROM is set), so the program
// environment can check it and show the drive letter dialog. May be empty.
extern std::function<void(char letter)> CdRomSettingCheck;

// Reads the file from the settings folder, else from the program folder.
// True when it was read and every named MIDI device was opened; a missing
// file gives false without a message.
// `engine` gives the blocks of ThruEnabled=, the MIDI thru part and
// SynthOutputLatency= ({Switches, TrackVars} in the program).
bool ReadSettingsFile(const SettingsPaths& paths, SettingsMidiPorts* ports, const SettingsEngineBlocks& engine);

// The file's text as the writer puts it out.
std::string BuildSettingsText(SettingsMidiPorts* ports, const SettingsEngineBlocks& engine);

// Saves a whole file; returns false with IoError set. The default writes a
// temporary file beside the target and renames it over (WriteFileAtomically).
using SettingsFileWriter = std::function<bool(const std::string& path, const std::string& bytes)>;

// Writes the file to the settings folder; on failure shows the I/O error text
// and string 49 "Error Writing .INI File" and returns false. The old file is
// left whole.
bool WriteSettingsFile(const SettingsPaths& paths, SettingsMidiPorts* ports, const SettingsEngineBlocks& engine,
                       const SettingsFileWriter& writer = {});

// Trims characters up to the blank from both ends (the common trim).
std::string TrimSettingsLine(std::string_view s);
