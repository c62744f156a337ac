// The drive dialog: the user picks the mounted optical volume that holds
// the content and may switch off the search for it at start-up.
//
// OK with a volume that does not hold the content shows string 921 and
// keeps the dialog open; Cancel restores what the dialog was opened with.
// On OK: CdRomMountPath (and ContentFolders.CdRomMount) := the volume,
// UserSettings.CDSearchingEnabled := the box is not ticked, CDROMChosen := 1,
// UserSettings.CDROMPath := the mount path (written as "CDROMPath=");
// the CDROM letter stays as the settings file had it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/DriveChoice.h"
#include "shared/ui/TXQForm.h"

namespace Ui {
class TCDLetterForm;
}

class TCDLetterForm : public TXQForm {
  Q_OBJECT
public:
  using ContentCheck = std::function<bool(const std::string& mountPath)>;
  TCDLetterForm(std::vector<OpticalVolume> volumes, bool warn, QWidget* owner = nullptr,
                ContentCheck check = VolumeHoldsContent);
  ~TCDLetterForm() override;

  void SelectVolume(int index);
  void SetSearchDisabled(bool disabled);

  // OK: checks the volume (string 921 and stay open when it lacks the
  // content), stores the choice and ends with mrOk.
  void OkClicked();
  // Cancel and Esc: the settings as they were, mrCancel.
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::unique_ptr<Ui::TCDLetterForm> ui_;
  std::vector<OpticalVolume> volumes_;
  ContentCheck check_;
  std::string openedMount_;
  char openedLetter_ = ' ';
  std::string openedPath_;
};

// The help context of the dialog (help page 4).
inline constexpr int kDriveDialogHelpContext = 4;

// Shows the dialog over the volumes of /proc/mounts (`procMounts` the text
// to use; empty: the file is read). On OK, `writeSettings` runs when start-
// up has finished (the caller passes nothing before: memory only). True on OK.
bool ShowCDLetterDialog(bool warn, const std::function<void()>& writeSettings = {},
                        const std::string& procMounts = {});
