/*
 * Sets up and tears down the state that lasts for the whole run: engine blocks, folder globals,
 * optical disc and started viewers. InitProgramEnvironment must come first: it allocates the
 * blocks, resolves the folders, then hands the block pointers to the engine through gEngine.
 * ResetSongState writes into those blocks, and DetectRunningFromCd compares mounts with the
 * resolved ProgramFolder. ExitProgramEnvironment runs the exit procedure, frees the blocks and
 * deletes the temporary folder, whose lock file lets later starts recognise leftovers of dead
 * copies.
 */
#include "mainwindow/ProgramEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/engine/CircBuf.h"
#include "platform/engine/Engine.h"
#include "content/SongLibrary.h"
#include "shared/BufferedFile.h"
#include "shared/ContentPath.h"
#include "song/ChordCodes.h"
#include "song/LyricPool.h"
#include "song/MidiDevices.h"
#include "song/SongModel.h"
#include "song/Transport.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"

namespace fs = std::filesystem;

namespace {
constexpr uint16_t kStrFolderNotMade = 9932;
}

std::string ProgramFolder;
std::string DataFolder;
std::string SettingsFolder;
std::string CacheFolder;
std::string TempFolder;
std::string StartFolder;
int32_t FirstMidiOutDevice = 0;
std::string CdRomMountPath;
bool MULTICD = true;
int SemitoneShift = 0;

namespace {
struct Viewer {
  pid_t pid;
  std::string name;
};
std::vector<Viewer> gViewers;
// True only while TempFolder is a folder made by mkdtemp. ExitProgramEnvironment deletes
// TempFolder recursively on this flag alone, so it must stay false when TempFolder falls back to
// the settings folder.
bool gTempMade = false;
EngineBinding gRealEngine;
// Not owned: a binding passed in the options must outlive its use here.
EngineBinding* gEngine = &gRealEngine;
}  // namespace

void EngineBinding::InitTensionMap(TTensionMap* map) {
  FillTensionMap(*map);  // from the program's chord-name table
  InitDLLTensionMap(map);
}
// The leading :: picks the engine's global function; without it the name would find this member
// and recurse without end.
void EngineBinding::AssignCircBuf(TCircBuf* b) { ::AssignCircBuf(b); }
void EngineBinding::AssignPortVars(TPortVars* b) { ::AssignPortVars(b); }
void EngineBinding::AssignTempoVars(TTempoVars* b) { ::AssignTempoVars(b); }
void EngineBinding::AssignMeterVars(TMeterVars* b) { ::AssignMeterVars(b); }
void EngineBinding::AssignTimeVars(TTimeVars* b) { ::AssignTimeVars(b); }
void EngineBinding::AssignSwitches(TSwitches* b) { ::AssignSwitches(b); }
void EngineBinding::AssignTrackVars(TTrackVars* b) { ::AssignTrackVars(b); }
void EngineBinding::AssignSMPTERec(TSMPTERec* b) { ::AssignSMPTERec(b); }

// An empty text becomes "/", the root folder, so callers for whom empty means "none" must test
// before calling.
std::string AddTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Creates and removes a real file instead of reading permission bits, so a read-only mount or a
// full disk also counts as not writable.
bool FolderIsWritable(const std::string& folder) {
  if (folder.empty()) return false;
  // ClearStaleSaveFiles recognises probes left by a killed run by this prefix; change both
  // together.
  std::string probe = AddTrailingSlash(folder) + ".keyfolio-write-test-XXXXXX";
  std::vector<char> buf(probe.begin(), probe.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(buf.data());
  return true;
}

namespace {
// A relative value in the variable is ignored. With HOME=/home/me and fallback ".config" the
// result is /home/me/.config/keyfolio/; with no usable HOME either, it is /tmp/keyfolio/. The path
// is returned even when it could not be created.
std::string XdgFolder(const char* var, const char* fallbackUnderHome) {
  std::string base;
  if (const char* v = std::getenv(var); v && *v == '/') base = v;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/" + fallbackUnderHome;
  else base = "/tmp";
  std::string folder = AddTrailingSlash(base) + "keyfolio/";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Every later read and write there fails: say once which folder and why,
  // and nothing more of it (a second folder failing, the cache beside the
  // settings, has the same cause: a home folder that cannot be written).
  if (ec && !fs::is_directory(folder) && !InUnusableFolder(folder)) {
    static bool told = false;
    if (!told) ShowErrorBox(LoadStringById(kStrFolderNotMade) + folder + " (" + ec.message() + ")");
    told = true;
    // Outside the test of `told`, so that a second failing folder is marked too although no box
    // appears for it.
    MarkFolderUnusable(folder);
  }
  return folder;
}

// The private temporary folder is locked for the program's life, so that a
// later start can tell a dead copy's folder from a running one's.
int gTempLock = -1;

// The system drops a flock when its holder ends, however it ends. Getting the lock on a folder's
// ".lock" therefore means that its copy is gone; failing to get it means that a copy still runs.
void ClearStaleTempFolders(const std::string& base) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "keyfolio-" has 9 characters and mkdtemp fills in 6, hence 15.
    if (name.rfind("keyfolio-", 0) != 0 || name.size() != 15) continue;
    struct stat st{};
    // lstat does not follow links, so a link with a matching name is passed over, as is another
    // user's folder in a shared /tmp.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    int fd = ::open((it->path() / ".lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;  // not one of ours, or made before folders were locked
    // LOCK_NB makes a held lock fail at once; without it the start would hang until the other copy
    // ended.
    bool dead = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    std::error_code rm;
    if (dead) fs::remove_all(it->path(), rm);
  }
}

// An empty result means the link could not be read; InitProgramEnvironment then takes the start
// folder as the program folder.
std::string ExecutablePath(const std::string& given) {
  if (!given.empty()) return given;
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

bool MakePrivateTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = AddTrailingSlash(base && *base ? base : "/tmp") + "keyfolio-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // Runs before this run's own folder exists, so the sweep cannot meet it half made.
  ClearStaleTempFolders(AddTrailingSlash(base && *base ? base : "/tmp"));
  if (!mkdtemp(buf.data())) return false;  // mkdtemp makes it 0700
  TempFolder = AddTrailingSlash(buf.data());
  gTempMade = true;
  // The descriptor stays open until exit because closing it gives up the lock. O_CLOEXEC keeps it
  // out of started programs, which would otherwise hold the lock on after this one has ended.
  gTempLock = ::open((TempFolder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (gTempLock >= 0) ::flock(gTempLock, LOCK_EX | LOCK_NB);
  return true;
}

bool MarkerExists(const char* name) { return FindContentFile(ProgramFolder, name).has_value(); }

// Returns false so that InitProgramEnvironment can report, free and leave in one statement.
bool OutOfMemory() {
  ShowMessageOk(LoadStringById(51));
  FreeEngineBlocks();
  return false;
}
}  // namespace

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string InstalledDemoFolder(const std::string& programFolder) {
  if (FindContentFile(programFolder, "DATALOC.TXT")) return {};
  // Resolved as text, without following links: /opt/bin/ gives /opt/share/keyfolio/demo.
  fs::path demo = (fs::path(programFolder) / ".." / "share" / "keyfolio" / "demo").lexically_normal();
  if (!FindContentFile(demo.string(), "DEFINE.TXT")) return {};
  return AddTrailingSlash(demo.string());
}
std::string UserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string BuildTreeDemoFolder(const std::string& programFolder) {
  if (FindContentFile(programFolder, "DATALOC.TXT") || FindContentFile(programFolder, "DEFINE.TXT")) return {};
  fs::path tree = (fs::path(programFolder) / "..").lexically_normal();
  std::error_code ec;
  if (!fs::is_regular_file(tree / "CMakeCache.txt", ec)) return {};
  fs::path demo = tree / "demo";
  if (!FindContentFile(demo.string(), "DEFINE.TXT")) return {};
  return AddTrailingSlash(demo.string());
}

bool InitProgramEnvironment(const EnvironmentOptions& options) {
  gEngine = options.engine ? options.engine : &gRealEngine;
  FirstMidiOutDevice = 0;
  UserSettings.EngraverDuringPlayback = 1;

  if (!AllocateEngineBlocks()) return OutOfMemory();
  SetEngineBlockStartValues();
  // The song maps start with one node each: 120 bpm and 4/4 at tick 0.
  EnsureSongMaps();
  // The options record and the parts' settings start from their defaults.
  SetBinarySettingsDefaults();

  // The tension map is handed over as soon as it exists.
  if (!TensionMap && !(TensionMap = AllocGlobalBlock<TTensionMap>())) return OutOfMemory();
  gEngine->InitTensionMap(TensionMap);

  // Folders.
  std::error_code ec;
  StartFolder = AddTrailingSlash(fs::current_path(ec).string());
  std::string exe = ExecutablePath(options.programPath);
  ProgramFolder = exe.empty() ? StartFolder : AddTrailingSlash(fs::path(exe).parent_path().string());
  // With no folder named on the command line, "DATALOC.TXT" in the program folder names it.
  std::string located;
  // Both demo lookups below return "" when the program folder has a DATALOC.TXT, so they do not
  // replace a folder named there. A folder from the command line goes before all of these.
  if (options.dataFolder.empty() && ReadDataLocation(ProgramFolder, located))
    DataFolder = AddTrailingSlash(fs::path(located).lexically_normal().string());
  else
    DataFolder = options.dataFolder.empty() ? ProgramFolder
                                            : AddTrailingSlash(fs::absolute(options.dataFolder, ec).lexically_normal().string());
  std::string installedDemo = options.dataFolder.empty() ? InstalledDemoFolder(ProgramFolder) : std::string();
  if (options.dataFolder.empty() && installedDemo.empty())
    if (std::string built = BuildTreeDemoFolder(ProgramFolder); !built.empty()) DataFolder = built;
  if (!installedDemo.empty()) {
    // An installed program keeps the shared set untouched: settings and caches are the user's.
    DataFolder = installedDemo;
    SettingsFolder = UserConfigFolder();
    CacheFolder = UserCacheFolder();
  } else {
    // Settings and caches are decided separately: a writable program folder with a read-only data
    // folder keeps settings beside the program and puts caches in the user's cache folder.
    SettingsFolder = FolderIsWritable(ProgramFolder) ? ProgramFolder : UserConfigFolder();
    CacheFolder = FolderIsWritable(DataFolder) ? DataFolder : UserCacheFolder();
  }
  // Needs SettingsFolder, its fallback, to be settled already. A repeated call without an exit
  // between keeps the existing folder.
  if (!gTempMade && !MakePrivateTempFolder()) TempFolder = SettingsFolder;

  // Translator aids.
  MarkTableStrings = MarkerExists("ASTERISK.YES");
  ShowStringIds = MarkerExists("NUMBERS.YES");
  if (MarkTableStrings || ShowStringIds) LocalizeCaptions = LocalizeDialogButtons = true;

  // Registration, in the order the engine expects.
  Switches->Switch4 = 0;
  gEngine->AssignCircBuf(CircBuf);
  gEngine->AssignPortVars(PortVars);
  gEngine->AssignTempoVars(TempoVars);
  gEngine->AssignMeterVars(MeterVars);
  gEngine->AssignTimeVars(TimeVars);
  gEngine->AssignSwitches(Switches);
  gEngine->AssignTrackVars(TrackVars);
  gEngine->AssignSMPTERec(SMPTERec);

  // From here on the transport's exit procedure releases the engine.
  InstallTransportExitProc();
  UserSettings.ChordTotalSeparationMS = 200;
  return true;
}

void ResetSongState() {
  PrepareSongLoad();  // the engine stops and the ring empties before any node is freed
  SongTitle = LoadStringById(474);
  SongCopyright.clear();
  ResetBeatChords();
  FreeAllTrackEvents();
  ResetLyricPool();
  for (int t = 1; t <= kTrackCount; ++t) {
    TrackNames[size_t(t)].clear();
    TrackVars->TrackMode[t] = 1;
    TrackVars->TrackChannel[t] = 0;
    TrackVars->TrackPort[t] = 1;
    TrackVars->TrackPatch[t] = 255;
    TrackVars->TrackSpare242[t] = 0;
    TrackVars->TrackTranspose[t] = 0;
    TrackVars->TrackVelocity[t] = 0;
    TrackVars->TrackVelocityOverride[t] = 0;
    TrackVars->TrackSpare435[t] = 0;
    TrackVars->TrackEventCount[t] = 0;
    TrackVars->TrackPlays[t] = 0;
  }
  // The loop above cleared every track; this one lays the saved part settings over the first ones.
  // The smaller count keeps a large PartCount inside the arrays.
  for (int p = 1; p <= std::min<int>(PartCount, kPartCount); ++p) {
    uint8_t channel = TrackSettings.PartChannel[size_t(p)];
    // When the guitar fans out, its track keeps the channel 0 set above.
    if (!(p == GuitarTrackNumber && GuitarFansOut())) TrackVars->TrackChannel[p] = channel;
    TrackVars->TrackVelocity[p] = TrackSettings.PartVelocity[size_t(p)];
    // A part's own 3 with a shift of -5 gives -2; on channel 10, where notes select drums rather
    // than pitches, it stays 3.
    int transpose = TrackSettings.PartTranspose[size_t(p)] + (channel == 10 ? 0 : SemitoneShift);
    // Clamped before narrowing: 120 + 12 = 132 becomes 127, where a bare int8_t would wrap to
    // -124.
    TrackVars->TrackTranspose[p] = int8_t(std::clamp(transpose, -127, 127));
  }
  TimeVars->SongEnd = 0;
  MeterVars->Numerator = 4;
  MeterVars->Denominator = 4;
  KeySignature = 0;
  TimeVars->PlayPosition = 0;
  TrackVars->TracksInUse = 0;
  TrackVars->HighestTrack = 0;
  Switches->PunchRecord = 0;
}

void ClearStaleSaveFiles(const std::string& folder, const std::string& prefix, int minAgeSeconds) {
  if (folder.empty() || prefix.empty()) return;
  auto upper = [](std::string t) {
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  // Compared in upper case. For prefix "Song" this is ".SONG", 5 characters, so a name needs more
  // than 12: ".song1.aB3xYz" has 13, with its last dot 7 from the end, and matches.
  const std::string ours = "." + upper(prefix);
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool probe = name.rfind(".keyfolio-write-test-", 0) == 0;
    // ".NAME.XXXXXX": a save that never reached its rename.
    const bool save = name.size() > ours.size() + 7 && upper(name).rfind(ours, 0) == 0 && name[name.size() - 7] == '.';
    if (!probe && !save) continue;
    std::error_code st;
    // is_regular_file follows links, so links need their own test.
    if (!it->is_regular_file(st) || it->is_symlink(st)) continue;
    auto written = fs::last_write_time(it->path(), st);
    // The age limit spares a save still being written. A file dated in the future has a negative
    // age and is kept, as is one whose time cannot be read.
    if (st || now - written < std::chrono::seconds(minAgeSeconds)) continue;
    fs::remove(it->path(), st);
  }
}

void CloseAllMidiPorts() { CloseAllMidiDevicePorts(ProgramMidiDevices()); }

void ExitProgramEnvironment() {
  RunExitProc();
  FreeEngineBlocks();  // when start-up stopped before the exit procedure was chained
  FreeGlobalBlock(TensionMap);
  if (gTempMade) {
    std::error_code ec;
    // Deleted while the lock is still held, so that another copy starting now does not take the
    // folder for a dead one and remove it too.
    fs::remove_all(TempFolder, ec);
    gTempMade = false;
  }
  if (gTempLock >= 0) {
    ::close(gTempLock);
    gTempLock = -1;
  }
}

std::vector<std::string> OpticalMountsFrom(const std::string& procMounts) {
  std::vector<std::string> out;
  std::istringstream in(procMounts);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string dev, mount, type;
    if (!(f >> dev >> mount >> type)) continue;
    if (type == "iso9660" || type == "udf" || dev.rfind("/dev/sr", 0) == 0) {
      // /proc/mounts escapes blanks as \040.
      std::string m;
      for (size_t i = 0; i < mount.size(); ++i) {
        // The three characters after the backslash are read as octal: "My\040Disc" gives 040 = 32,
        // a blank, so "My Disc". A backslash with fewer than three characters after it is copied
        // as it is.
        if (mount[i] == '\\' && i + 3 < mount.size()) {
          m += char(std::stoi(mount.substr(i + 1, 3), nullptr, 8));
          i += 3;
        } else {
          m += mount[i];
        }
      }
      out.push_back(AddTrailingSlash(m));
    }
  }
  return out;
}

namespace {
void TakeOptical(const std::string& mount) {
  CdRomMountPath = mount;
  // A letter for the settings file; the mount path is what lookups use.
  UserSettings.CDROM = 'D';
}
}  // namespace

// Takes the longest mount that contains ProgramFolder, so a disc mounted inside another wins over
// the outer one. The slash ending each mount keeps /media/cd/ from matching /media/cd2/.
bool DetectRunningFromCd(const std::string& procMounts) {
  std::string best;
  for (const std::string& m : OpticalMountsFrom(procMounts))
    if (ProgramFolder.rfind(m, 0) == 0 && m.size() > best.size()) best = m;
  if (best.empty()) return false;
  TakeOptical(best);
  return true;
}

// Replaces a disc found earlier; with no optical mount the current one stays.
void SearchCdRomDrive(const std::string& procMounts) {
  if (!UserSettings.CDSearchingEnabled || !MULTICD) return;
  auto mounts = OpticalMountsFrom(procMounts);
  if (!mounts.empty()) TakeOptical(mounts.front());
}

void RememberViewerProcess(pid_t pid, const std::string& programName) {
  // A pid of 0 or -1 must not get in: kill would then signal the whole process group or every
  // process it may reach. Viewers after the tenth are not recorded, so CloseViewerWindows leaves
  // them open.
  if (gViewers.size() >= 10 || pid <= 0) return;
  std::string base = fs::path(programName).filename().string();
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  gViewers.push_back({pid, base});
}

void CloseViewerWindows() {
  for (const Viewer& v : gViewers) {
    // Only a child that has not exited yet is still ours to close.
    int status = 0;
    // Zero means the child is still running. One that has exited is reaped here instead, and its
    // pid, which the system may give to another process, gets no signal.
    if (waitpid(v.pid, &status, WNOHANG) == 0) ::kill(v.pid, SIGTERM);
  }
  gViewers.clear();
}

int ViewerWindowCount() { return int(gViewers.size()); }

void ResetProgramEnvironmentState() {
  // Must come before the folder names are cleared, since it deletes the temporary folder by its
  // name.
  ExitProgramEnvironment();
  ProgramFolder = DataFolder = SettingsFolder = CacheFolder = TempFolder = StartFolder = "";
  FirstMidiOutDevice = 0;
  ResetUserSettings();
  SemitoneShift = 0;
  CdRomMountPath.clear();
  MULTICD = true;
  // Only forgets the viewers; CloseViewerWindows is what ends them.
  gViewers.clear();
  gEngine = &gRealEngine;
}
