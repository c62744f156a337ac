// The open and save dialogs of the program.
//
// Qt's own (non-native) file dialog, so masks match without regard to case
// ("*.FAV" shows "x.fav") on every desktop. Filters are the program's
// "description|mask|description|mask" texts. The dialogs never change the
// process's current folder (every relative name the program or a helper
// thread opens would move with it); each starts in the folder the last one
// ended in (FileDialogMemory), else in the current folder. Owned by the
// application's main form.
#pragma once
#include <string>

class QFileDialog;
class QWidget;

// The open dialog; fileName is the chosen full name, empty when cancelled.
// Returns whether a file was chosen.
bool OpenFileDialog(const std::string& defaultExt, const std::string& filter, const std::string& title,
                    std::string& fileName);

// The save dialog. The dialog starts with the initial name's base and
// extension ("*." + defaultExt when it has no base name) and the remembered
// filter. A name typed without extension gets defaultExt - or, when ext1 is
// given, the extension of the chosen filter (ext1..ext5 for filters 1..5).
// With askOverwrite an existing file is confirmed with string 231; "No"
// returns empty (the filter is then not remembered). `owner` is not used.
bool SaveFileDialog(const std::string& initialName, const std::string& defaultExt, const std::string& ext1,
                    std::string& fileName, bool askOverwrite, QWidget* owner, const std::string& title,
                    const std::string& filter, const std::string& ext5, const std::string& ext4,
                    const std::string& ext3, const std::string& ext2);

// A folder dialog (folders only, starting in the remembered folder); folder
// is the chosen folder, empty when cancelled. Returns whether one was chosen.
bool ChooseFolderDialog(const std::string& title, std::string& folder);

// For tests: called with each dialog after it is set up and before it runs;
// the hook may accept or reject it (the dialog then does not run).
using FileDialogHook = void (*)(QFileDialog* dialog);
void SetFileDialogTestHook(FileDialogHook hook);
