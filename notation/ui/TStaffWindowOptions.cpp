// The notation window's options dialog ("Opt.").
#include "notation/ui/TStaffWindow.h"

#include "notation/ui/NotationOptionsDialogs.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"

void TStaffWindow::OptionsClick() {
  if (!setUp_) return;
  const int denominator = bars_.BarAt(follow_.Line.ScreenFirstTick).denominator;
  TStaffOptions dialog(UserSettings, Options, denominator > 0 ? denominator : 4, this);
  if (dialog.exec() != mrOk) {
    // What its "Other Options..." stored stays, and is saved.
    if (dialog.OtherOptionsStored() && hooks_.settingsChanged) hooks_.settingsChanged();
    if (dialog.OtherOptionsStored()) Refresh();
    return;
  }
  if (hooks_.settingsChanged) hooks_.settingsChanged();
  OptionsApplied();
}

void TStaffWindow::OptionsApplied() {
  if (!setUp_) return;
  // New fonts and pens and a new layout for the new settings.
  ApplyFonts();
  obj2_->CreateNotationFonts();
  Refresh();
}
