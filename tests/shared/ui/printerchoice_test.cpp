// A print to a file goes through a temporary file beside it: the file keeps
// its permissions, and a file that cannot be replaced is named.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/PrinterChoice.h"
#include "tests/shared/ui/QtTestSupport.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class PrintFileTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    dir_ = fs::temp_directory_path() / ("kf_printfile_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    printer_.setOutputFormat(QPrinter::PdfFormat);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    WidgetTest::TearDown();
  }
  // One page through the guard, kept when it ends.
  bool PrintOnePage(const fs::path& file) {
    printer_.setOutputFileName(QString::fromStdString(file.string()));
    PrintFileGuard guard(printer_);
    QPainter painter;
    if (!BeginPrintJob(painter, printer_, guard)) return false;
    painter.drawText(100, 100, "page");
    return EndPrintJob(painter, guard, true);
  }
  size_t Entries() const { return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

  fs::path dir_;
  QPrinter printer_{QPrinter::HighResolution};
  RecordingMessageSink boxes_{IDOK};
};

TEST_F(PrintFileTest, TheNewFileKeepsTheOldOnesPermissionsAndName) {
  const fs::path file = dir_ / "out.pdf";
  for (mode_t mode : {mode_t(0640), mode_t(0604)}) {
    SCOPED_TRACE(mode);
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), mode);
    ASSERT_TRUE(PrintOnePage(file));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    std::ifstream in(file, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    EXPECT_EQ(Entries(), 1u) << "no temporary file beside it";
    EXPECT_EQ(printer_.outputFileName().toStdString(), file.string()) << "the printer names the file again";
  }
  EXPECT_TRUE(boxes_.boxes().empty());
}

// A folder in the file's place: the job prints, the rename fails, it says so,
// and the folder and nothing else is left.
TEST_F(PrintFileTest, AFileThatCannotBeReplacedIsNamed) {
  const fs::path file = dir_ / "taken.pdf";
  fs::create_directories(file / "inside");
  EXPECT_FALSE(PrintOnePage(file));
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr(LoadStringById(kStrPrintFileNotWritten) + file.string()));
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  EXPECT_EQ(Entries(), 1u);
}

// A run killed while printing leaves its temporary file and the note of it;
// the next start removes both. It never removes a file that is not such a
// temporary file, nor the file of a run that still goes on.
TEST_F(PrintFileTest, TheNextStartRemovesWhatAKilledPrintLeft) {
  const fs::path notes = dir_ / "cache";
  fs::create_directories(notes);
  SetPrintNoteFolder(notes.string());
  // A process that has ended, for the killed run.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  auto note = [&](pid_t pid, const std::string& name, const fs::path& file) {
    std::ofstream(notes / (".keyfolio-print-" + std::to_string(pid) + "-" + name)) << file.string() << "\n";
    std::ofstream(file) << "";
  };
  note(dead, "1", dir_ / ".song-a1B2c3.pdf");
  note(dead, "2", dir_ / "song.pdf");                  // the user's file, never
  note(::getppid(), "3", dir_ / ".other-x1Y2z3.pdf");  // a run that goes on
  ClearStalePrintFiles();
  SetPrintNoteFolder("");
  EXPECT_FALSE(fs::exists(dir_ / ".song-a1B2c3.pdf"));
  EXPECT_TRUE(fs::exists(dir_ / "song.pdf"));
  EXPECT_TRUE(fs::exists(dir_ / ".other-x1Y2z3.pdf"));
  EXPECT_FALSE(fs::exists(notes / (".keyfolio-print-" + std::to_string(dead) + "-1")));
  EXPECT_FALSE(fs::exists(notes / (".keyfolio-print-" + std::to_string(dead) + "-2")));
  EXPECT_TRUE(fs::exists(notes / (".keyfolio-print-" + std::to_string(::getppid()) + "-3")));
}

// A job notes its temporary file while it runs and removes the note when it ends.
TEST_F(PrintFileTest, AJobNotesItsTemporaryFileWhileItRuns) {
  const fs::path notes = dir_ / "cache";
  fs::create_directories(notes);
  SetPrintNoteFolder(notes.string());
  printer_.setOutputFileName(QString::fromStdString((dir_ / "noted.pdf").string()));
  {
    PrintFileGuard guard(printer_);
    ASSERT_TRUE(guard.Ready());
    std::vector<fs::path> seen;
    for (const auto& e : fs::directory_iterator(notes)) seen.push_back(e.path());
    ASSERT_EQ(seen.size(), 1u);
    std::string noted;
    std::getline(std::ifstream(seen[0]), noted);
    EXPECT_EQ(noted, printer_.outputFileName().toStdString()) << "the note names the temporary file";
  }
  SetPrintNoteFolder("");
  EXPECT_TRUE(fs::is_empty(notes));
}

}  // namespace

namespace {

class PrinterDialogTest : public WidgetTest {};

// A dialog taller than the screen gets a scroll area for all but its
// buttons and the screen's height; one that fits is left as it is.
TEST_F(PrinterDialogTest, ADialogTallerThanTheScreenScrollsAndKeepsItsButtons) {
  for (int height : {300, 1500}) {
    SCOPED_TRACE(height);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* tall = new QWidget;
    tall->setMinimumSize(300, height);
    layout->addWidget(tall);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    dialog.adjustSize();
    FitDialogOnScreen(dialog);
    const QRect screen = dialog.screen()->availableGeometry();
    auto* scroll = dialog.findChild<QScrollArea*>();
    EXPECT_EQ(scroll != nullptr, height > screen.height());
    EXPECT_LE(dialog.height(), height > screen.height() ? screen.height() - 30 : height + 100);
    dialog.show();
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
    EXPECT_TRUE(screen.contains(QRect(buttons->mapToGlobal(QPoint(0, 0)), buttons->size())));
    if (scroll) EXPECT_EQ(scroll->widget()->findChild<QWidget*>(), tall) << "the contents scroll";
  }
}

}  // namespace
