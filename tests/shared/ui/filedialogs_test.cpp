/*
 * Runs the save and open file dialogs with scripted steps in place of a user. A test queues a
 * step, then calls SaveFileDialog or OpenFileDialog; the hook hands the prepared dialog to that
 * step, which checks it and accepts or rejects it before the call returns. FileDialogMemory
 * carries the filter and folder from one dialog to the next, so the order of calls within a test
 * matters. Files live in a temporary folder that is removed after each test.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "QtTestSupport.h"
#include "shared/ui/FileDialogs.h"

namespace fs = std::filesystem;

namespace {

// Plays the user in the next dialogs: each step sees the set-up dialog.
std::vector<std::function<void(QFileDialog*)>> gSteps;
// Takes one step for each dialog, in the order queued; a dialog with no step left fails the test.
// The step is copied and removed before it runs, because erasing destroys the stored function and
// a step may itself change the queue.
void Hook(QFileDialog* d) {
  ASSERT_FALSE(gSteps.empty());
  auto step = gSteps.front();
  gSteps.erase(gSteps.begin());
  step(d);
}

class FileDialogsTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("kf_filedialogs_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    cwd = QDir::currentPath();
    SetFileDialogTestHook(Hook);
  }
  void TearDown() override {
    // The hook goes first, so no later dialog outside these tests looks for a step in the emptied
    // queue.
    SetFileDialogTestHook(nullptr);
    gSteps.clear();
    fs::remove_all(folder);
    WidgetTest::TearDown();
  }
  void Touch(const std::string& name) {
    std::FILE* f = std::fopen((folder / name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Ends the dialog as the user would. The filter counts from 1, as saveFilterIndex does, and 0
  // leaves the dialog's current filter alone.
  static void Choose(QFileDialog* d, const fs::path& file, int filter = 0) {
    if (filter > 0) d->selectNameFilter(d->nameFilters().value(filter - 1));
    d->selectFile(QString::fromStdString(file.string()));
    // QFileDialog::accept() is protected but public in QDialog; the cast gets past that, and the
    // virtual call still runs the file dialog's own version.
    static_cast<QDialog*>(d)->accept();  // as the Save or Open button does
  }
  fs::path folder;
  QString cwd;
  // Pairs of label and mask separated by "|". The dialog shows the mask in the parentheses, so
  // "Bitmap (.BMP)|*.BMP" becomes "Bitmap (*.BMP)".
  const std::string kFilter = "Bitmap (.BMP)|*.BMP|JPEG (.JPG)|*.JPG|All files|*.*";
};

TEST_F(FileDialogsTest, SaveAddsTheFilterExtensionAndRemembersTheFilter) {
  gSteps.push_back([&](QFileDialog* d) {
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->nameFilters(), (QStringList{"Bitmap (*.BMP)", "JPEG (*.JPG)", "All files (*.*)"}));
    EXPECT_EQ(d->selectedNameFilter(), d->nameFilters().value(0));  // index 0: the first filter
    Choose(d, folder / "page1", 2);
  });
  std::string name;
  EXPECT_TRUE(SaveFileDialog("", "BMP", "BMP", name, false, nullptr, "Save Page", kFilter, "", "", "", "JPG"));
  // "page1" was typed without an extension, so it takes the one of the second filter, JPG, and not
  // the BMP passed as default.
  EXPECT_EQ(name, (folder / "page1.JPG").string());
  EXPECT_EQ(QDir::currentPath(), cwd);  // the current folder never moves
  EXPECT_EQ(FileDialogMemory.saveFilterIndex, 2);

  // Any later save dialog starts on that filter, in the folder last used.
  gSteps.push_back([&](QFileDialog* d) {
    EXPECT_EQ(d->selectedNameFilter(), d->nameFilters().value(1));
    EXPECT_EQ(d->directory().absolutePath().toStdString(), folder.string());
    Choose(d, folder / "page2.bmp");
  });
  EXPECT_TRUE(SaveFileDialog("", "BMP", "BMP", name, false, nullptr, "Save Page", kFilter, "", "", "", "JPG"));
  // A typed extension is kept as it is, although the remembered filter is still JPG.
  EXPECT_EQ(name, (folder / "page2.bmp").string());
}

TEST_F(FileDialogsTest, SaveStartsWithAWildcardOrTheInitialName) {
  gSteps.push_back([&](QFileDialog* d) {
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "*.BMP");
    EXPECT_EQ(d->defaultSuffix(), "BMP");  // no ext1: the dialog's default extension
    d->reject();
  });
  // A cancelled dialog must clear the name, so it starts with a value that would show if left
  // untouched.
  std::string name = "stale";
  EXPECT_FALSE(SaveFileDialog("", "BMP", "", name, false, nullptr, "Save", kFilter, "", "", "", ""));
  EXPECT_EQ(name, "");

  gSteps.push_back([&](QFileDialog* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("fileNameEdit")->text(), "SONG.FAV");
    EXPECT_EQ(d->directory().absolutePath().toStdString(), folder.string());
    EXPECT_TRUE(d->defaultSuffix().isEmpty());  // ext1 given
    d->reject();
  });
  // The full path is split: its folder becomes the dialog's directory and only the file name
  // appears in the edit.
  EXPECT_FALSE(SaveFileDialog((folder / "SONG.FAV").string(), "FAV", "FAV", name, false, nullptr, "Save",
                              "Favorites Files (.FAV)|*.FAV", "", "", "", ""));
}

TEST_F(FileDialogsTest, OverwriteIsAskedWithString231) {
  Touch("old.JPG");
  RecordingMessageSink sink(IDNO);
  // "old" does not exist, but "old.JPG" does: the overwrite check has to look at the name after
  // the extension is added.
  gSteps.push_back([&](QFileDialog* d) { Choose(d, folder / "old", 2); });
  std::string name;
  EXPECT_FALSE(SaveFileDialog("", "BMP", "BMP", name, true, nullptr, "Save", kFilter, "", "", "", "JPG"));
  // A refused overwrite ends like a cancel, with false and an empty name, and does not reopen the
  // dialog.
  EXPECT_EQ(name, "");
  EXPECT_EQ(FileDialogMemory.saveFilterIndex, 0);  // declined: the filter is not remembered
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].text, (folder / "old.JPG").string() + "\r\n\r\nFile Already Exists.  Overwrite?");
  EXPECT_EQ(sink.boxes()[0].type & 7u, MB_YESNO);
  EXPECT_TRUE(sink.boxes()[0].type & MB_DEFBUTTON2) << "Enter keeps the file";

  sink.SetAnswer(IDYES);
  gSteps.push_back([&](QFileDialog* d) { Choose(d, folder / "old", 2); });
  EXPECT_TRUE(SaveFileDialog("", "BMP", "BMP", name, true, nullptr, "Save", kFilter, "", "", "", "JPG"));
  EXPECT_EQ(name, (folder / "old.JPG").string());

  // Drops the box recorded above, so the empty check below speaks for this call alone.
  sink.Clear();  // without askOverwrite the caller gets the name unasked
  gSteps.push_back([&](QFileDialog* d) { Choose(d, folder / "old.JPG"); });
  EXPECT_TRUE(SaveFileDialog("", "BMP", "BMP", name, false, nullptr, "Save", kFilter, "", "", "", "JPG"));
  EXPECT_TRUE(sink.boxes().empty());
}

TEST_F(FileDialogsTest, OpenMatchesMasksInAnyCaseAndKeepsTheCurrentFolder) {
  Touch("mine.fav");
  gSteps.push_back([&](QFileDialog* d) {
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->windowTitle(), "Load Favorites File");
    EXPECT_EQ(d->nameFilters(), QStringList{"Favorites Files (*.FAV)"});
    auto* model = d->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nameFilters(), QStringList{"*.FAV"});
    // The mask is upper case and the file name lower case, which would not match on a
    // case-sensitive file system.
    EXPECT_FALSE(model->filter() & QDir::CaseSensitive);  // so "mine.fav" is listed
    Choose(d, folder / "mine.fav");
  });
  std::string name;
  EXPECT_TRUE(OpenFileDialog("FAV", "Favorites Files (.FAV)|*.FAV", "Load Favorites File", name));
  EXPECT_EQ(name, (folder / "mine.fav").string());
  EXPECT_EQ(QDir::currentPath(), cwd);
  // The folder of the chosen file is remembered apart from the process's current folder, which
  // stays where it was.
  EXPECT_EQ(FileDialogMemory.lastFolder, folder.string());

  gSteps.push_back([&](QFileDialog* d) {
    EXPECT_EQ(d->directory().absolutePath().toStdString(), folder.string());  // starts where the last ended
    d->reject();
  });
  EXPECT_FALSE(OpenFileDialog("FAV", "Favorites Files (.FAV)|*.FAV", "Load Favorites File", name));
  EXPECT_EQ(name, "");
}

}  // namespace
