// One-time preparation of everything that lives for the whole run: the
// engine's shared blocks, the folders, the translator-aid markers; and the
// environment services used at start and exit.
//
// Folders on Linux: the program folder is the executable's folder. Settings
// go to the program folder when it is writable, else $XDG_CONFIG_HOME/keyfolio/.
// Caches go to the data folder when writable, else $XDG_CACHE_HOME/keyfolio/.
// Temporary files go to a private folder made for this run (mode 0700) and
// removed at exit. The program never changes its current directory.
// Every folder text ends in '/'.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/EngineBlocks.h"

extern std::string ProgramFolder;
extern std::string DataFolder;
extern std::string SettingsFolder;
extern std::string CacheFolder;
extern std::string TempFolder;
// The folder current at start (the program never changes it).
extern std::string StartFolder;

// Device lists begin with the system's mapper (device −1) when there is one;
// Linux has none, so 0.
extern int32_t FirstMidiOutDevice;

// The optical disc in use: the drive letter is UserSettings.CDROM (kept for the
// settings file); on Linux the mount path of the volume is what lookups use.
extern std::string CdRomMountPath;
extern bool MULTICD;

// The registration calls, injectable so that tests can check the order.
class EngineBinding {
public:
  virtual ~EngineBinding() = default;
  virtual void InitTensionMap(TTensionMap* map);
  virtual void AssignCircBuf(TCircBuf* b);
  virtual void AssignPortVars(TPortVars* b);
  virtual void AssignTempoVars(TTempoVars* b);
  virtual void AssignMeterVars(TMeterVars* b);
  virtual void AssignTimeVars(TTimeVars* b);
  virtual void AssignSwitches(TSwitches* b);
  virtual void AssignTrackVars(TTrackVars* b);
  virtual void AssignSMPTERec(TSMPTERec* b);
};

struct EnvironmentOptions {
  std::string programPath;   // the executable; empty: /proc/self/exe
  std::string dataFolder;    // from the command line; empty: the program folder
  EngineBinding* engine = nullptr;  // nullptr: the real engine
};

// The preparation; false (after showing string 51) when memory runs out.
bool InitProgramEnvironment(const EnvironmentOptions& options = {});
// At exit: runs the exit procedure chain (the transport's: stop the engine
// clock, close every port, free the blocks), then removes the private
// temporary folder. Safe to call twice.
void ExitProgramEnvironment();

// Closes every open MIDI input and output and forgets their names.
void CloseAllMidiPorts();

// The song's semitone shift as last applied to the parts (the pitch controls own it).
extern int SemitoneShift;

// Clears the song state before a MIDI file is read: titles, beat chords, every
// track's events and engine settings, then the parts' channel, velocity and
// transposition from TrackSettings (drums never transposed), counts and
// position. SongChangeCount is not reset: it only ever increases.
void ResetSongState();

// Folder helpers.
std::string AddTrailingSlash(std::string folder);
// True when a file can be created in the folder.
bool FolderIsWritable(const std::string& folder);
// $XDG_CONFIG_HOME/keyfolio/ (default ~/.config/keyfolio/), created on demand.
std::string UserConfigFolder();
std::string UserCacheFolder();
// The demo set of an installed program, <program folder>/../share/keyfolio/demo/,
// when it holds a DEFINE.TXT and the program folder has no DATALOC.TXT; else "".
// Started with no data folder, the program opens it, and its settings and
// caches then go to the XDG folders.
std::string InstalledDemoFolder(const std::string& programFolder);
// The demo set a build made beside the program, <build>/demo/, when the
// program folder lies in a build tree (<build>/CMakeCache.txt) and has neither
// DATALOC.TXT nor a content set of its own; else "". Settings and caches stay
// in the build tree.
std::string BuildTreeDemoFolder(const std::string& programFolder);
// Removes what a save killed before its rename left in `folder`: files
// ".<prefix>....XXXXXX" and write probes, once at least `minAgeSeconds` old.
// Only for the copy that holds the content (no other copy writes there).
void ClearStaleSaveFiles(const std::string& folder, const std::string& prefix, int minAgeSeconds = 60);

// Optical volumes from a /proc/mounts text: the mount points of iso9660/udf
// file systems or /dev/sr* devices, in order.
std::vector<std::string> OpticalMountsFrom(const std::string& procMounts);
// True when the folder lies on an optical volume; sets CDROM and CdRomMountPath.
bool DetectRunningFromCd(const std::string& procMounts);
// With CDSearchingEnabled and MULTICD, takes the first optical volume.
void SearchCdRomDrive(const std::string& procMounts);

// External viewer programs the program started (page buttons). Only processes
// we started are closed at shutdown, never others of the same name.
void RememberViewerProcess(pid_t pid, const std::string& programName);
void CloseViewerWindows();
int ViewerWindowCount();

void ResetProgramEnvironmentState();
