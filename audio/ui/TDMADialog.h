// The audio settings dialog: the latency table's DMA size and offset per
// wave format (the classic formats 1..12) and the further output offset in
// milliseconds.
//
// Entries are checked (-50000..50000; the offset in ms -2000..2000) when
// another format is chosen and on OK; a bad entry shows the range message
// and keeps the dialog where it is. OK stores everything and saves; Cancel
// puts the table and the offset back as they were when the dialog opened.
// A note under the edits says that with the program's own wave output (its
// position taken where the sound is heard) the correct entries are 0.
//
// Modal. Window thread only.
#pragma once
#include <functional>
#include <memory>

#include "shared/SettingsBinary.h"
#include "shared/ui/TXQForm.h"

namespace Ui {
class TDMADialog;
}

class TDMADialog : public TXQForm {
  Q_OBJECT
public:
  // `save` writes the settings files after OK (the binary file holds the
  // table, the text file the offset in ms); empty: nothing is written.
  explicit TDMADialog(std::function<void()> save, QWidget* owner = nullptr);
  ~TDMADialog() override;

  // Format code of the item shown (1..12).
  int CurrentCode() const { return code_; }
  // Chooses another format as the box does (checks the shown one first);
  // false when the shown entries were bad (the box stays).
  bool ChooseCode(int code);
  // OK: true when every entry was good and the dialog closed.
  bool Accept();
  void Cancel();
  void reject() override;

private:
  bool StoreShown();
  void Show(int code);

  std::unique_ptr<Ui::TDMADialog> ui_;
  std::function<void()> save_;
  TDmaTable savedTable_;
  int32_t savedOffsetMs_;
  int code_ = 1;
  bool choosing_ = false;
};

// The menu's "Audio Settings": the dialog shown modally.
void ShowAudioSettingsDialog(std::function<void()> save);
