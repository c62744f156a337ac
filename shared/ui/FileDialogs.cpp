/*
 * Lets the user pick a folder, a file to open or a name to save under. The three functions clear
 * their output, configure a dialog through SetUp, show it through Run and fill the output only on
 * success, so false leaves it empty. FileDialogMemory carries the last folder between all three
 * and the chosen filter from one save to the next.
 */
#include "shared/ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "shared/FileNames.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/TXQForm.h"

namespace {
FileDialogHook gHook = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Favorites Files (.FAV)|*.FAV" as a Qt name filter: "Favorites Files
// (*.FAV)". Qt reads the patterns from the closing parentheses, so a
// description that ends by naming the same extensions drops that part rather
// than showing them twice; ";" separated masks become blank-separated.
QStringList NameFilters(const std::string& filter) {
  QStringList out;
  for (const FileFilter& f : ParseFilter(filter)) {
    QString mask = Q(f.mask);
    mask.replace(';', ' ');
    mask = mask.simplified();
    QString description = Q(f.description).trimmed();
    // For "Favorites Files (.FAV)" the bracket part starts at 15, and 22 - 15 - 3 = 4 characters
    // give ".FAV". That equals the mask "*.FAV" without its star, so the description shrinks to
    // "Favorites Files". Any other bracket text stays.
    const qsizetype open = description.lastIndexOf(" (");
    if (open >= 0 && description.endsWith(')')) {
      QString named = description.mid(open + 2, description.size() - open - 3);
      named.replace(';', ' ').replace(',', ' ');
      QString bare = mask;
      bare.remove('*');
      if (named.simplified().compare(bare, Qt::CaseInsensitive) == 0) description.truncate(open);
    }
    out << description + " (" + mask + ")";
  }
  return out;
}

// The remembered folder may have been removed since the last dialog, so it is checked on each use.
QString StartFolder() {
  const QString last = Q(FileDialogMemory.lastFolder);
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  return QDir::currentPath();
}

void SetUp(QFileDialog& d, const std::string& title, const QStringList& filters) {
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setOption(QFileDialog::ReadOnly, false);
  d.setWindowTitle(Q(title));
  if (!filters.isEmpty()) d.setNameFilters(filters);
}

// Runs the dialog (or hands it to the test hook). True on OK.
bool Run(QFileDialog& d) {
  // The hook replaces exec, so it must set the dialog's result itself; a dialog left alone counts
  // as cancelled.
  if (gHook) {
    gHook(&d);
    return d.result() == QDialog::Accepted;
  }
  return d.exec() == QDialog::Accepted;
}

// Counts from 1, like the remembered filter index. An empty list or an unmatched filter gives 1,
// the first filter.
int FilterIndexOf(const QFileDialog& d, const QStringList& filters) {
  const int i = int(filters.indexOf(d.selectedNameFilter()));
  return i < 0 ? 1 : i + 1;
}
}  // namespace

void SetFileDialogTestHook(FileDialogHook hook) { gHook = hook; }

bool ChooseFolderDialog(const std::string& title, std::string& folder) {
  folder.clear();
  QFileDialog d(ApplicationMainForm());
  SetUp(d, title, {});
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly);
  d.setDirectory(StartFolder());
  if (!Run(d) || d.selectedFiles().isEmpty()) return false;
  folder = d.selectedFiles().first().toStdString();
  FileDialogMemory.lastFolder = folder;
  return true;
}

bool OpenFileDialog(const std::string& defaultExt, const std::string& filter, const std::string& title,
                    std::string& fileName) {
  fileName.clear();
  QFileDialog d(ApplicationMainForm());
  SetUp(d, title, NameFilters(filter));
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(QFileDialog::AnyFile);  // the file need not exist; its folder must
  d.setDefaultSuffix(Q(defaultExt));
  d.setDirectory(StartFolder());
  if (!Run(d) || d.selectedFiles().isEmpty()) return false;
  const QString chosen = d.selectedFiles().first();
  // A typed name in a folder that does not exist ends like a cancel, without a message, and leaves
  // the remembered folder as it was.
  if (!QFileInfo(chosen).absoluteDir().exists()) return false;
  fileName = QFileInfo(chosen).absoluteFilePath().toStdString();
  FileDialogMemory.lastFolder = QFileInfo(chosen).absolutePath().toStdString();
  return true;
}

bool SaveFileDialog(const std::string& initialName, const std::string& defaultExt, const std::string& ext1,
                    std::string& fileName, bool askOverwrite, QWidget* /*owner*/, const std::string& title,
                    const std::string& filter, const std::string& ext5, const std::string& ext4,
                    const std::string& ext3, const std::string& ext2) {
  fileName.clear();
  const FileNameParts start = SplitFileNameParts(initialName);
  const QStringList filters = NameFilters(filter);

  QFileDialog d(ApplicationMainForm());
  SetUp(d, title, filters);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  d.setOption(QFileDialog::DontConfirmOverwrite);  // asked below, or by the caller
  // With ext1 given, the extension depends on the filter chosen. A default suffix would make Qt
  // add defaultExt first, and the filter's extension would then not be used.
  if (ext1.empty()) d.setDefaultSuffix(Q(defaultExt));
  const int remembered = FileDialogMemory.saveFilterIndex;
  // The remembered index counts from 1, so 2 selects entry 1. Zero, or an index past the end of
  // this caller's list, selects the first filter. The list must not be empty here because first()
  // needs an entry.
  if (!filters.isEmpty()) d.selectNameFilter(filters.value(remembered >= 1 ? remembered - 1 : 0, filters.first()));
  if (!start.folder.empty() && QFileInfo(Q(start.folder)).isDir()) d.setDirectory(Q(start.folder));
  else d.setDirectory(StartFolder());
  if (start.base.empty()) d.selectFile("*." + Q(defaultExt));
  else if (!initialName.empty()) d.selectFile(Q(start.base + start.extension));

  if (!Run(d) || d.selectedFiles().isEmpty()) return false;
  const int filterIndex = FilterIndexOf(d, filters);
  const std::string chosen = d.selectedFiles().first().toStdString();
  // The extension is completed before the file is looked for, so the overwrite question is about
  // the name that is returned, not the one typed.
  const std::string full =
      CompleteSaveName(chosen, ExtensionForFilterIndex(filterIndex, ext1, ext2, ext3, ext4, ext5));
  // Stored before the question, so the folder is remembered even when the user answers No.
  FileDialogMemory.lastFolder = SplitFileNameParts(full).folder;

  // No is the default: Enter on the question keeps the file (a suggested
  // name can be one the content set brought, such as its song's picture).
  if (askOverwrite && FileExistsBuf(full) && !AskYesNoText(full + "\r\n\r\n" + LoadStringById(231), MB_DEFBUTTON2))
    return false;
  fileName = full;
  FileDialogMemory.saveFilterIndex = filterIndex;
  return true;
}
