// The MIDI driver set-up dialog: input and output devices and the synth
// latency. OK closes every port and opens the selection by name. With the
// built-in synthesizer as the first output the latency box shows the delay
// its sound output measures, read-only: that delay, not a typed one, keeps
// the MIDI in step with the song's audio in their one stream.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "shared/SettingsKeys.h"
#include "shared/SettingsPaths.h"
#include "shared/ui/TXQForm.h"
#include "song/MidiDevices.h"

namespace Ui {
class TDRIVERS;
}
class QListWidget;

// Help context of the dialog: its help page number, "011".
inline constexpr int kDriversHelpContext = 11;

class TDRIVERS : public TXQForm {
  Q_OBJECT
public:
  // The device list is borrowed for the dialog's life.
  explicit TDRIVERS(MidiDeviceAccess& devices, QWidget* owner = nullptr);
  ~TDRIVERS() override;

  // The names in each list, "<None>" first.
  std::vector<std::string> InputItems() const;
  std::vector<std::string> OutputItems() const;
  std::vector<std::string> SelectedInputs() const;
  std::vector<std::string> SelectedOutputs() const;

  // OK (the close query): a latency outside 0..2000 shows the entry message
  // once (Enter in the box presses OK, the default button) and keeps the
  // dialog open; a device that fails to open closes every port
  // and keeps it open; no input or output chosen asks strings 53 / 54.
  void accept() override;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SelectOpenPorts(QListWidget* list, const std::vector<std::string>& names, bool prefix);
  // The latency box follows the first chosen output: the built-in
  // synthesizer's own measured latency, read-only, or the value to type.
  void FollowOutputChoice();
  std::unique_ptr<Ui::TDRIVERS> ui_;
  MidiDeviceAccess& devices_;
  std::string builtInName_;
  bool latencyMeasured_ = false;
  QString typedLatency_;
};

// Shows TDRIVERS modally. Afterwards, with an output open: the latency check
// (CheckSynthLatencyForOutput), the settings text file is written and, unless
// keepPorts, every port is closed and the file read again, which reopens the
// ports by name. True when the dialog ended with OK.
bool RunMidiDriverDialog(bool keepPorts, MidiDeviceAccess& devices, const SettingsPaths& paths,
                         const SettingsEngineBlocks& engine);
