// A failed save leaves the previous settings file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "settings_test_support.h"
#include "shared/BufferedFile.h"
#include "shared/Language.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"

using namespace settings_test;

namespace {

struct SaveKind {
  const char* name;
  std::string (*fileName)(const SettingsPaths&);
  bool (*save)(const SettingsPaths&);
  size_t boxes;  // what a failed save shows
};

void PrintTo(const SaveKind& k, std::ostream* os) { *os << k.name; }

const SaveKind kSaves[] = {
    {"text", [](const SettingsPaths& p) { return p.TextFileName(); },
     [](const SettingsPaths& p) { return WriteSettingsFile(p, nullptr, {}); }, 2},
    {"binary", [](const SettingsPaths& p) { return p.BinaryFileName(); },
     [](const SettingsPaths& p) { return WriteBinarySettings(p); }, 1},
    {"language", [](const SettingsPaths& p) { return p.LanguageFileName(); },
     [](const SettingsPaths& p) { return WriteLanguageSetting(p, 0); }, 0},
};

// Runs `body` in a child process and returns its exit code (-1 on a signal).
// The child gives up root first, so that folder permissions apply to it.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AtomicSave : public ::testing::TestWithParam<SaveKind> {
protected:
  void SetUp() override {
    ResetStringTableState();
    paths.settingsFolder = folder.Folder();
    paths.prefix = "KF";
    path = folder.File(GetParam().fileName(paths));
    WriteAll(path, "the previous settings, which must survive\r\n");
    chmod(path.c_str(), 0644);
  }
  void ExpectOldFileWhole() {
    EXPECT_EQ(ReadAll(path), "the previous settings, which must survive\r\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{GetParam().fileName(paths)})) << "no temporary file left";
  }
  TempFolder folder;
  SettingsPaths paths;
  std::string path;
};

// A folder the program may not write to (the program folder of an install).
TEST_P(AtomicSave, ReadOnlyFolderKeepsTheOldFile) {
  chmod(folder.Folder().c_str(), 0555);
  int rc = InChild([&] {
    RecordingMessageSink boxes;
    bool saved = GetParam().save(paths);
    if (saved) return 1;
    if (boxes.boxes().size() != GetParam().boxes) return 2;
    if (GetParam().boxes > 0 && boxes.boxes()[0].text != IOErrorText(kIoAccessDenied)) return 3;
    if (GetParam().boxes > 1 && boxes.boxes()[1].text != LoadStringById(49)) return 4;
    return 0;
  });
  chmod(folder.Folder().c_str(), 0755);
  EXPECT_EQ(rc, 0);
  ExpectOldFileWhole();
}

// The disk fills up in the middle of the write: the file size limit makes
// the kernel refuse the bytes after the first 8, as a full disk would.
TEST_P(AtomicSave, WriteFailingMidwayKeepsTheOldFile) {
  chmod(folder.Folder().c_str(), 0777);
  chmod(path.c_str(), 0666);  // a writer that truncated in place would destroy it
  int rc = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    RecordingMessageSink boxes;
    if (GetParam().save(paths)) return 1;
    if (boxes.boxes().size() != GetParam().boxes) return 2;
    return 0;
  });
  chmod(folder.Folder().c_str(), 0755);
  EXPECT_EQ(rc, 0);
  ExpectOldFileWhole();
}

// A full disk as the writer reports it: the right texts are shown.
TEST(AtomicSaveMessages, DiskFullShowsTheIoTextThenTheFileMessage) {
  TempFolder folder;
  SettingsPaths paths{folder.Folder(), "", "", "KF"};
  auto full = [](const std::string&, const std::string&) {
    IoError = kIoDiskFull;
    return false;
  };
  RecordingMessageSink boxes;
  EXPECT_FALSE(WriteSettingsFile(paths, nullptr, {}, full));
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, IOErrorText(kIoDiskFull));
  EXPECT_EQ(boxes.boxes()[1].text, LoadStringById(49));
  EXPECT_EQ(boxes.boxes()[1].caption, LoadStringById(28));

  boxes.Clear();
  EXPECT_FALSE(WriteBinarySettings(paths, full));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, IOErrorText(kIoDiskFull));

  boxes.Clear();
  EXPECT_FALSE(WriteLanguageSetting(paths, 0, full));
  EXPECT_TRUE(boxes.boxes().empty()) << "the language file fails silently";
  EXPECT_TRUE(folder.Names().empty());
}

// Held while the settings are written: the plain error boxes wait for the
// caller's one message, a question still goes through and is answered.
TEST(AtomicSaveMessages, HeldBoxesKeepTheErrorsAndPassTheQuestions) {
  TempFolder folder;
  SettingsPaths paths{folder.Folder(), "", "", "KF"};
  auto full = [](const std::string&, const std::string&) {
    IoError = kIoDiskFull;
    return false;
  };
  RecordingMessageSink shown(IDNO);
  {
    HeldMessageBoxes held;
    EXPECT_FALSE(WriteSettingsFile(paths, nullptr, {}, full));
    EXPECT_FALSE(WriteBinarySettings(paths, full));
    EXPECT_FALSE(AskYesNo("Keep?"));
    held.Release();
    ASSERT_EQ(held.held().size(), 3u);
    EXPECT_EQ(held.held()[0].text, IOErrorText(kIoDiskFull));
    ShowErrorBox("after");
  }
  ASSERT_EQ(shown.boxes().size(), 2u);
  EXPECT_EQ(shown.boxes()[0].text, "Keep?");
  EXPECT_EQ(shown.boxes()[1].text, "after") << "released, boxes are shown again";
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, AtomicSave, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
