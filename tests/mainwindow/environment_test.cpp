#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainwindow/ProgramEnvironment.h"
#include "content/SongLibrary.h"
#include "shared/MessageBox.h"
#include "platform/engine/CircBuf.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace fs = std::filesystem;

namespace {
// Logs every call the environment makes of the engine.
class FakeEngine : public EngineBinding {
public:
  std::vector<std::string> log;
  void InitTensionMap(TTensionMap*) override { log.push_back("InitDLLTensionMap"); }
  void AssignCircBuf(TCircBuf* b) override { Check(b, "AssignCircBuf"); }
  void AssignPortVars(TPortVars* b) override { Check(b, "AssignPortVars"); }
  void AssignTempoVars(TTempoVars* b) override { Check(b, "AssignTempoVars"); }
  void AssignMeterVars(TMeterVars* b) override { Check(b, "AssignMeterVars"); }
  void AssignTimeVars(TTimeVars* b) override { Check(b, "AssignTimeVars"); }
  void AssignSwitches(TSwitches* b) override { Check(b, "AssignSwitches"); }
  void AssignTrackVars(TTrackVars* b) override { Check(b, "AssignTrackVars"); }
  void AssignSMPTERec(TSMPTERec* b) override { Check(b, "AssignSMPTERec"); }

private:
  template <class T>
  void Check(T* block, const char* name) {
    EXPECT_NE(block, nullptr) << name;
    log.push_back(name);
  }
};

class EnvironmentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStringTableState();
    root_ = fs::temp_directory_path() / ("kf_env_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "prog");
    options_.programPath = (root_ / "prog" / "keyfolio").string();
    options_.engine = &engine_;
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }
  void TearDown() override {
    ResetProgramEnvironmentState();
    ResetSongModel();
    ResetTransportState();
    ResetStringTableState();
    fs::permissions(root_ / "prog", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  fs::path root_;
  FakeEngine engine_;
  EnvironmentOptions options_;
};

TEST_F(EnvironmentTest, StartUpAndExitOrder) {
  ASSERT_TRUE(InitProgramEnvironment(options_));
  EXPECT_EQ(engine_.log, (std::vector<std::string>{"InitDLLTensionMap", "AssignCircBuf", "AssignPortVars",
                                                    "AssignTempoVars", "AssignMeterVars", "AssignTimeVars",
                                                    "AssignSwitches", "AssignTrackVars", "AssignSMPTERec"}));
  EXPECT_NE(ExitProc, nullptr);  // the transport's exit procedure is chained
  ExitProgramEnvironment();
  EXPECT_EQ(ExitProc, nullptr);
  EXPECT_EQ(TrackVars, nullptr);
  EXPECT_EQ(PortVars, nullptr);
  EXPECT_EQ(TensionMap, nullptr);
  EXPECT_EQ(CircBuf, nullptr);
  EXPECT_EQ(SMPTERec, nullptr);
}

TEST_F(EnvironmentTest, StartValues) {
  ASSERT_TRUE(InitProgramEnvironment(options_));
  EXPECT_EQ(Switches->MidiThru, 1);
  EXPECT_EQ(Switches->TempoTracking, 1);
  EXPECT_EQ(Switches->SyncMode, 1);
  EXPECT_EQ(Switches->MasterLevel, 127);
  EXPECT_EQ(Switches->Playing, 0);
  EXPECT_EQ(Switches->Switch4, 0);
  EXPECT_EQ(SMPTERec->FrameRate, 30);
  EXPECT_EQ(SMPTERec->SmpteFormat, 3);
  EXPECT_EQ(TimeVars->UpdateInterval, 100);
  EXPECT_EQ(TempoVars->Resolution, 480);
  EXPECT_EQ(TempoVars->Tempo, 120);
  EXPECT_EQ(MeterVars->TicksPerBeat, 480);
  EXPECT_EQ(TrackVars->TrackPort[0], 1);
  EXPECT_EQ(PortVars->Flag4, 1);
  EXPECT_EQ(UserSettings.EngraverDuringPlayback, 1);
  EXPECT_EQ(UserSettings.ChordTotalSeparationMS, 200);
  // The parts' defaults: part 1 on channel 2, part 2 on the drums.
  EXPECT_EQ(TrackSettings.PartChannel[1], 2);
  EXPECT_EQ(TrackSettings.PartChannel[2], 10);
  EXPECT_EQ(CircBuf->ReadIndex.load(), CircBuf->WriteIndex.load());
  EXPECT_EQ(CircBuf->ReadIndex.load(), 1);
}

TEST_F(EnvironmentTest, FoldersOnLinux) {
  ASSERT_TRUE(InitProgramEnvironment(options_));
  std::string prog = (root_ / "prog").string() + "/";
  EXPECT_EQ(ProgramFolder, prog);
  EXPECT_EQ(DataFolder, prog);
  EXPECT_EQ(SettingsFolder, prog);
  // A private temporary folder, mode 0700, gone after exit.
  struct stat st{};
  ASSERT_EQ(::stat(TempFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(TempFolder.find("keyfolio-"), std::string::npos);
  std::string temp = TempFolder;
  std::ofstream(temp + "page.bmp") << "x";
  ExitProgramEnvironment();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(fs::current_path().string() + "/", StartFolder);
}

TEST_F(EnvironmentTest, ReadOnlyProgramFolderSendsSettingsToXdgConfig) {
  // /proc refuses new files even to root, like an installed program folder.
  options_.programPath = "/proc/keyfolio";
  options_.dataFolder = "/proc";
  ASSERT_TRUE(InitProgramEnvironment(options_));
  EXPECT_EQ(SettingsFolder, (root_ / "config" / "keyfolio").string() + "/");
  EXPECT_EQ(CacheFolder, (root_ / "cache" / "keyfolio").string() + "/");
}

// The marker files in the program folder (any letter case) switch on the
// translator aids; either one also localises captions and buttons.
TEST_F(EnvironmentTest, MarkerFilesSwitchOnTheTranslatorAids) {
  const struct {
    std::vector<const char*> files;
    bool ids, marks, localise;
  } cases[] = {
      {{}, false, false, false},
      {{"numbers.yes"}, true, false, true},
      {{"ASTERISK.YES"}, false, true, true},
      {{"numbers.yes", "Asterisk.Yes"}, true, true, true},
      {{"numbers.no"}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.empty() ? "no marker" : c.files.front());
    ExitProgramEnvironment();
    ResetProgramEnvironmentState();
    ShowStringIds = MarkTableStrings = LocalizeCaptions = LocalizeDialogButtons = false;
    for (const auto& e : fs::directory_iterator(root_ / "prog"))
      if (e.path().extension() == ".yes" || e.path().extension() == ".YES" || e.path().extension() == ".Yes" ||
          e.path().extension() == ".no")
        fs::remove(e.path());
    for (const char* f : c.files) std::ofstream(root_ / "prog" / f) << "";
    ASSERT_TRUE(InitProgramEnvironment(options_));
    EXPECT_EQ(ShowStringIds, c.ids);
    EXPECT_EQ(MarkTableStrings, c.marks);
    EXPECT_EQ(LocalizeCaptions, c.localise);
    EXPECT_EQ(LocalizeDialogButtons, c.localise);
  }
}

// Memory running out at any of the blocks (the eight engine blocks, then
// the tension map): string 51, start-up stops, and nothing stays allocated.
TEST_F(EnvironmentTest, OutOfMemoryAtEveryBlockStopsCleanly) {
  for (int succeed = 0; succeed <= 8; ++succeed) {
    SCOPED_TRACE(succeed);
    RecordingMessageSink boxes;
    FailBlockAllocationsAfterForTests(succeed);
    EXPECT_FALSE(InitProgramEnvironment(options_));
    FailBlockAllocationsAfterForTests(-1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(51));
    for (void* block : {static_cast<void*>(TrackVars), static_cast<void*>(PortVars), static_cast<void*>(Switches),
                        static_cast<void*>(TimeVars), static_cast<void*>(CircBuf), static_cast<void*>(TempoVars),
                        static_cast<void*>(MeterVars), static_cast<void*>(SMPTERec)})
      EXPECT_EQ(block, nullptr);
    ExitProgramEnvironment();
  }
  EXPECT_TRUE(InitProgramEnvironment(options_)) << "memory back: start-up goes through";
  ExitProgramEnvironment();
}

TEST(OpticalVolumes, FromProcMounts) {
  const std::string mounts =
      "/dev/vda1 / ext4 rw 0 0\n"
      "/dev/sr0 /media/user/SONGS\\040DISC iso9660 ro 0 0\n"
      "/dev/sdb1 /media/user/UDFDISK udf ro 0 0\n";
  EXPECT_EQ(OpticalMountsFrom(mounts),
            (std::vector<std::string>{"/media/user/SONGS DISC/", "/media/user/UDFDISK/"}));
  UserSettings.CDSearchingEnabled = 1;
  MULTICD = false;
  SearchCdRomDrive(mounts);
  EXPECT_EQ(CdRomMountPath, "");  // MULTICD off changes nothing
  MULTICD = true;
  SearchCdRomDrive(mounts);
  EXPECT_EQ(CdRomMountPath, "/media/user/SONGS DISC/");
  ProgramFolder = "/media/user/UDFDISK/bin/";
  EXPECT_TRUE(DetectRunningFromCd(mounts));
  EXPECT_EQ(CdRomMountPath, "/media/user/UDFDISK/");
  ProgramFolder = "/usr/bin/";
  EXPECT_FALSE(DetectRunningFromCd(mounts));
  ResetProgramEnvironmentState();
}

TEST(ViewerPrograms, OnlyTheTenWeStartedAndOnlyThoseAreClosed) {
  std::vector<pid_t> children;
  for (int i = 0; i < 11; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      pause();
      _exit(0);
    }
    children.push_back(pid);
    RememberViewerProcess(pid, "/usr/bin/viewer" + std::to_string(i));
  }
  EXPECT_EQ(ViewerWindowCount(), 10);  // the eleventh is ignored
  CloseViewerWindows();
  for (int i = 0; i < 10; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[size_t(i)], &status, 0), children[size_t(i)]);
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  // The eleventh was never ours to close: it still runs.
  int status = 0;
  EXPECT_EQ(waitpid(children[10], &status, WNOHANG), 0);
  kill(children[10], SIGKILL);
  waitpid(children[10], &status, 0);
}
}  // namespace

namespace {
TEST_F(EnvironmentTest, ResetSongStateClearsTheSongAndSetsUpTheParts) {
  ASSERT_TRUE(InitProgramEnvironment(options_));
  ASSERT_NE(InsertEvent(3, 0x92, 60, 100, 480, 240, false), kNilNode);
  TrackVars->TrackPatch[3] = 5;
  TrackVars->TrackMode[3] = 2;
  TrackNames[3] = "Old";
  SongTitle = "Old Song";
  uint32_t changes = SongChangeCount;
  SemitoneShift = 2;
  TrackSettings.PartTranspose[1] = 1;
  ResetSongState();
  EXPECT_EQ(TrackFirst[3], kNilNode);
  EXPECT_EQ(TrackVars->TrackEventCount[3], 0);
  EXPECT_EQ(TrackVars->TrackPatch[3], 255);
  EXPECT_EQ(TrackVars->TrackMode[3], 1);
  EXPECT_EQ(TrackNames[3], "");
  EXPECT_EQ(SongTitle, "Untitled");
  EXPECT_GE(SongChangeCount, changes);  // never goes back
  // The first part (channel 2): its own +1 and the song's +2; the second is the drums.
  EXPECT_EQ(TrackVars->TrackChannel[1], 2);
  EXPECT_EQ(TrackVars->TrackTranspose[1], 3);
  EXPECT_EQ(TrackVars->TrackChannel[2], 10);
  EXPECT_EQ(TrackVars->TrackTranspose[2], 0);
  // The guitar part fans out over six channels by default: no single channel.
  EXPECT_EQ(TrackVars->TrackChannel[4], GuitarFansOut() ? 0 : TrackSettings.PartChannel[4]);
}
}  // namespace

// An installed program (P/bin/keyfolio) started with no data folder opens
// P/share/keyfolio/demo/ and keeps its settings and caches in the XDG folders;
// a DATALOC.TXT, a data folder given, or a demo folder without its content
// definition leave the usual folders.
TEST_F(EnvironmentTest, InstalledProgramOpensTheInstalledDemoSet) {
  struct Case {
    const char* name;
    bool define, dataloc, argument;
    const char* data;  // expected data folder below root_, "" = the program folder
  };
  const Case cases[] = {
      {"installed", true, false, false, "share/keyfolio/demo/"},
      {"data location file", true, true, false, "bin/content/"},
      {"folder given", true, false, true, "given/"},
      {"no content definition", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "bin");
    fs::remove_all(root_ / "share");
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "share" / "keyfolio" / "demo");
    fs::create_directories(root_ / "given");
    if (c.define) std::ofstream(root_ / "share" / "keyfolio" / "demo" / "DEFINE.TXT") << "PREFIX=KD\n";
    if (c.dataloc) std::ofstream(root_ / "bin" / "DATALOC.TXT") << "content\n";
    options_.programPath = (root_ / "bin" / "keyfolio").string();
    options_.dataFolder = c.argument ? (root_ / "given").string() : "";
    ASSERT_TRUE(InitProgramEnvironment(options_));
    std::string bin = (root_ / "bin").string() + "/";
    std::string want = *c.data ? (root_ / c.data).string() : bin;
    EXPECT_EQ(DataFolder, want);
    bool demo = std::string(c.data) == "share/keyfolio/demo/";
    EXPECT_EQ(SettingsFolder, demo ? (root_ / "config" / "keyfolio").string() + "/" : bin);
    // A data folder that does not exist is not writable: its caches go to the user's.
    bool missing = c.dataloc;
    EXPECT_EQ(CacheFolder, demo || missing ? (root_ / "cache" / "keyfolio").string() + "/" : want);
    ExitProgramEnvironment();
    ResetProgramEnvironmentState();
  }
}

// Started from a build tree (B/app/keyfolio beside B/CMakeCache.txt) with no
// data folder, the program opens the demo set built in B/demo; outside a build
// tree, or with a content set in its own folder, it keeps the program folder.
TEST_F(EnvironmentTest, BuildTreeProgramOpensTheDemoBuiltBesideIt) {
  struct Case {
    const char* name;
    bool cache, ownDefine, argument;
    bool demo;  // the build's demo set is opened
  };
  const Case cases[] = {
      {"build tree", true, false, false, true},
      {"not a build tree", false, false, false, false},
      {"content in the program folder", true, true, false, false},
      {"folder given", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "b");
    fs::create_directories(root_ / "b" / "app");
    fs::create_directories(root_ / "b" / "demo");
    fs::create_directories(root_ / "given");
    std::ofstream(root_ / "b" / "demo" / "DEFINE.TXT") << "PREFIX=KD\n";
    if (c.cache) std::ofstream(root_ / "b" / "CMakeCache.txt") << "\n";
    if (c.ownDefine) std::ofstream(root_ / "b" / "app" / "DEFINE.TXT") << "PREFIX=KD\n";
    options_.programPath = (root_ / "b" / "app" / "keyfolio").string();
    options_.dataFolder = c.argument ? (root_ / "given").string() : "";
    ASSERT_TRUE(InitProgramEnvironment(options_));
    std::string app = (root_ / "b" / "app").string() + "/";
    std::string want = c.demo ? (root_ / "b" / "demo").string() + "/" : c.argument ? (root_ / "given").string() + "/" : app;
    EXPECT_EQ(DataFolder, want);
    EXPECT_EQ(SettingsFolder, app) << "a build tree keeps its settings";
    ExitProgramEnvironment();
    ResetProgramEnvironmentState();
  }
}

// A start clears the private temporary folders of copies that are gone (their
// lock is free) and keeps those of running copies and folders not ours.
TEST_F(EnvironmentTest, StartClearsTheTemporaryFoldersOfDeadCopiesOnly) {
  fs::path tmp = root_ / "tmp";
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  auto folder = [&](const char* name) {
    fs::create_directories(tmp / name);
    std::ofstream(tmp / name / "page.bmp") << "x";
    std::ofstream(tmp / name / ".lock") << "";
    return tmp / name;
  };
  fs::path dead = folder("keyfolio-dead01");
  fs::path live = folder("keyfolio-live01");
  fs::path other = tmp / "keyfolio-nolock";
  fs::create_directories(other);
  int held = ::open((live / ".lock").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(InitProgramEnvironment(options_));
  unsetenv("TMPDIR");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live / "page.bmp"));
  EXPECT_TRUE(fs::exists(other));
  // This copy's own folder is locked while it runs.
  int probe = ::open((TempFolder + ".lock").c_str(), O_RDWR);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
  ::close(probe);
  ::close(held);
  ExitProgramEnvironment();
}

TEST_F(EnvironmentTest, StaleSaveFilesOfThisContentAreRemovedOnceOld) {
  fs::path dir = root_ / "prog";
  const char* stale[] = {".KD_ZBP.CF2.a1B2c3", ".kd_zbp.ini.Zz0000", ".keyfolio-write-test-q1w2e3"};
  const char* kept[] = {".AB_ZBP.CF2.a1B2c3", "KD_ZBP.CF2", ".KD_ZBP.CF2", ".KDTYPES.BIN.new"};
  for (const char* n : stale) std::ofstream(dir / n) << "x";
  for (const char* n : kept) std::ofstream(dir / n) << "x";
  std::ofstream(dir / ".KD_ZBP.CF2.young1") << "x";
  auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != ".KD_ZBP.CF2.young1") fs::last_write_time(e.path(), old);
  ClearStaleSaveFiles(dir.string() + "/", "KD");
  for (const char* n : stale) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (const char* n : kept) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_TRUE(fs::exists(dir / ".KD_ZBP.CF2.young1")) << "a save that may still be running";
}

// A settings folder that cannot be made is named once, with the reason.
TEST_F(EnvironmentTest, ASettingsFolderThatCannotBeMadeIsNamed) {
  RecordingMessageSink boxes;
  setenv("XDG_CONFIG_HOME", "/proc/kf-none", 1);
  options_.programPath = "/proc/keyfolio";  // not writable: settings go to the XDG folder
  options_.dataFolder = (root_ / "prog").string();
  ASSERT_TRUE(InitProgramEnvironment(options_));
  UserConfigFolder();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const std::string& text = boxes.boxes()[0].text;
  EXPECT_NE(text.find(LoadStringById(9932)), std::string::npos) << text;
  EXPECT_NE(text.find("/proc/kf-none/keyfolio/"), std::string::npos) << text;
  EXPECT_NE(text.find("("), std::string::npos) << "and why: " << text;
  // The same cause says nothing more: the cache folder beside it, and the
  // settings and favourites written there later (they stay in memory).
  setenv("XDG_CACHE_HOME", "/proc/kf-none", 1);
  UserCacheFolder();
  EXPECT_FALSE(WriteFavoritesFile("/proc/kf-none/keyfolio/KD.FAV"));
  SettingsPaths paths;
  paths.settingsFolder = "/proc/kf-none/keyfolio/";
  paths.prefix = "KD";
  EXPECT_FALSE(WriteBinarySettings(paths));
  EXPECT_FALSE(WriteSettingsFile(paths, nullptr, {}));
  EXPECT_EQ(boxes.boxes().size(), 1u) << boxes.boxes().back().text;
  // Elsewhere a failing write is still said.
  EXPECT_FALSE(WriteFavoritesFile("/proc/kf-other/KD.FAV"));
  EXPECT_EQ(boxes.boxes().size(), 2u);
}
