// The guitar options dialog: fretboard colour, inlays, the Aeolian and
// Phrygian positions and the note names. OK stores the values into the
// settings and the model, clears the lit positions and tells the owner;
// a bad entry shows its message and keeps the dialog open.
#pragma once
#include <memory>

#include "shared/ui/TXQForm.h"

namespace Ui {
class TGUITARSETTINGS;
}
class TGuitarWindow;

// Flags that only this dialog reads (held for the session).
struct GuitarDialogFlags {
  bool midiThru = false, currentTrack = true, multiChannel = false, sendNotes = false;
};
extern GuitarDialogFlags GuitarDialogState;

class TGUITARSETTINGS : public TXQForm {
  Q_OBJECT
public:
  explicit TGUITARSETTINGS(TGuitarWindow& owner);
  ~TGUITARSETTINGS() override;
  void accept() override;
  // How many WM_GUITAR_COLOUR messages the last OK sent (0..2).
  int ColourMessagesSent() const { return colourMessages_; }
  Ui::TGUITARSETTINGS& Form() { return *ui_; }

private:
  void Fill();
  TGuitarWindow& owner_;
  std::unique_ptr<Ui::TGUITARSETTINGS> ui_;
  bool inlaysAtStart_ = true;
  int colourMessages_ = 0;
};
