/*
 * Lets the user pick the MIDI inputs, outputs and synth latency and hands them to
 * ApplyDriverSelection. The constructor fills both lists from devices_ and selects the open ports
 * by name; FollowOutputChoice then decides whether the latency edit shows a measured or a typed
 * value. accept checks the latency first, reads the selections back through Items and ends the
 * dialog only when the selection was applied. RunMidiDriverDialog runs it modally and then saves
 * the settings while an output is open.
 */
#include "song/ui/TDRIVERS.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "shared/EntryChecks.h"
#include "shared/StringTable.h"
#include "shared/ui/UiHelpers.h"
#include "ui_TDRIVERS.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr uint16_t kStrLatencyMeasured = 9110;

// Names come in row order, not in the order of clicking. With selectedOnly, a selected row 0 is
// skipped, so choosing "<None>" gives an empty vector, the same as choosing nothing.
std::vector<std::string> Items(const QListWidget* list, bool selectedOnly) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) {
    if (selectedOnly && (i == 0 || !list->item(i)->isSelected())) continue;  // row 0 is "<None>"
    out.push_back(list->item(i)->text().toStdString());
  }
  return out;
}

// A device whose trimmed name is empty gets no row, so row numbers and device numbers can differ;
// ports are therefore matched by name.
void FillList(QListWidget* list, const std::vector<MidiDeviceInfo>& devices) {
  list->clear();
  list->addItem(Q(LoadStringById(55)));
  for (const MidiDeviceInfo& d : devices) {
    std::string name = TrimSettingsLine(d.name);
    if (!name.empty()) list->addItem(Q(name));
  }
}

// Port names are counted from 1: open = 2 gives names[1] and names[2]. The second test keeps k
// inside the array when the count is larger than kMaxPorts.
std::vector<std::string> OpenNames(const std::array<std::string, kMaxPorts + 1>& names, int open) {
  std::vector<std::string> out;
  for (int k = 1; k <= open && k <= kMaxPorts; ++k) out.push_back(names[size_t(k)]);
  return out;
}
}  // namespace

TDRIVERS::TDRIVERS(MidiDeviceAccess& devices, QWidget* owner)
    : TXQForm(owner), ui_(std::make_unique<Ui::TDRIVERS>()), devices_(devices) {
  ui_->setupUi(this);
  SetHelpContext(kDriversHelpContext);
  if (LocalizeCaptions) {
    // A text missing from the tables keeps the layout's caption.
    if (HasStringId(58)) setWindowTitle(Q(LoadStringById(58)));
    if (HasStringId(56)) ui_->InputLabel->setText(Q(LoadStringById(56)));
    if (HasStringId(57)) ui_->OutputLabel->setText(Q(LoadStringById(57)));
    if (HasStringId(927)) ui_->LatencyLabel->setText(Q(LoadStringById(927)));
    LocalizeButtons();
  }
  devices_.Refresh();
  CountMidiDevices(devices_);
  ui_->OutputDelayEdit->setText(QString::number(Switches ? Switches->SynthLatency.load() : 0));
  FillList(ui_->ListBoxID101, devices_.InputDevices());
  FillList(ui_->ListBoxID102, devices_.OutputDevices());
  const int ins = PortVars ? PortVars->OpenInputs.load() : 0;
  const int outs = PortVars ? PortVars->OpenOutputs.load() : 0;
  SelectOpenPorts(ui_->ListBoxID101, OpenNames(InputPortNames, ins), false);
  SelectOpenPorts(ui_->ListBoxID102, OpenNames(OutputPortNames, outs), false);

  connect(ui_->OK, &QPushButton::clicked, this, &TDRIVERS::accept);
  connect(ui_->Cancel, &QPushButton::clicked, this, &TDRIVERS::reject);
  connect(ui_->Help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
  // Enter in the latency box presses OK, the default button, by itself: a
  // second accept tied to the box would show a bad value's alert twice.
  if (const auto outputs = devices_.OutputDevices(); size_t(kBuiltInSynthDevice) < outputs.size())
    builtInName_ = TrimSettingsLine(outputs[size_t(kBuiltInSynthDevice)].name);
  ui_->LatencyNote->setText(Q(LoadStringById(kStrLatencyMeasured)));
  // Connected after the ports were selected above, so the starting state needs the direct call
  // that follows.
  connect(ui_->ListBoxID102, &QListWidget::itemSelectionChanged, this, &TDRIVERS::FollowOutputChoice);
  FollowOutputChoice();
}

// Switches the latency edit between two states, with latencyMeasured_ holding the previous one. If
// 30 was typed and the built-in synthesizer becomes the first output with 85 measured, 30 is kept
// in typedLatency_ and 85 shown; choosing another first output brings 30 back.
void TDRIVERS::FollowOutputChoice() {
  const std::vector<std::string> outs = SelectedOutputs();
  const int measured = !outs.empty() && !builtInName_.empty() && outs.front() == builtInName_
                           ? devices_.MeasuredLatencyMs(kBuiltInSynthDevice)
                           : -1;
  QLineEdit* edit = ui_->OutputDelayEdit;
  if (measured >= 0) {
    // Only on entering the measured state: a repeated call would otherwise save the measured
    // number as the typed one.
    if (!latencyMeasured_) typedLatency_ = edit->text();
    edit->setText(QString::number(std::clamp(measured, 0, 2000)));
  } else if (latencyMeasured_) {
    edit->setText(typedLatency_);
  }
  latencyMeasured_ = measured >= 0;
  edit->setReadOnly(latencyMeasured_);
  ui_->LatencyNote->setVisible(latencyMeasured_);
}

TDRIVERS::~TDRIVERS() = default;

// Adds to the selection and leaves other port rows as they are. Each name takes the first row that
// matches; a name without a row is passed over. With prefix set, a row that merely begins with the
// name matches too.
void TDRIVERS::SelectOpenPorts(QListWidget* list, const std::vector<std::string>& names, bool prefix) {
  bool any = false;
  for (const std::string& name : names) {
    const QString n = Q(name);
    for (int i = 1; i < list->count(); ++i) {
      const QString item = list->item(i)->text();
      if (item == n || (prefix && item.startsWith(n))) {
        list->item(i)->setSelected(true);
        any = true;
        break;
      }
    }
  }
  // "<None>" stands for an empty choice only.
  list->item(0)->setSelected(!any);
}

void TDRIVERS::showEvent(QShowEvent* event) {
  const int ins = PortVars ? PortVars->OpenInputs.load() : 0;
  const int outs = PortVars ? PortVars->OpenOutputs.load() : 0;
  SelectOpenPorts(ui_->ListBoxID101, OpenNames(InputPortNames, ins), true);
  SelectOpenPorts(ui_->ListBoxID102, OpenNames(OutputPortNames, outs), true);
  // Called directly because itemSelectionChanged is not sent when the rows were already selected.
  FollowOutputChoice();
  TXQForm::showEvent(event);
}

void TDRIVERS::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpContext(HelpContext());
    return;
  }
  TXQForm::keyPressEvent(event);
}

std::vector<std::string> TDRIVERS::InputItems() const { return Items(ui_->ListBoxID101, false); }
std::vector<std::string> TDRIVERS::OutputItems() const { return Items(ui_->ListBoxID102, false); }
std::vector<std::string> TDRIVERS::SelectedInputs() const { return Items(ui_->ListBoxID101, true); }
std::vector<std::string> TDRIVERS::SelectedOutputs() const { return Items(ui_->ListBoxID102, true); }

void TDRIVERS::accept() {
  // The latency is checked before any port is closed, so a typing error
  // followed by Cancel leaves the ports as they were.
  int status = kEntryOk;
  const int32_t current = Switches ? Switches->SynthLatency.load() : 0;
  FollowOutputChoice();  // the measured value as it is now
  const int64_t latency = ValidateIntegerEdit(ui_->OutputDelayEdit, 0, 2000, current, status);
  if (status != kEntryOk) return;
  SetStockCursor(IDC_WAIT);
  const bool close = ApplyDriverSelection(devices_, {int32_t(latency), SelectedInputs(), SelectedOutputs()});
  SetStockCursor(IDC_ARROW);
  if (close) done(mrOk);
}

bool RunMidiDriverDialog(bool keepPorts, MidiDeviceAccess& devices, const SettingsPaths& paths,
                         const SettingsEngineBlocks& engine) {
  bool ok = false;
  {
    // The inner block destroys the dialog before the ports and the settings file are handled.
    TDRIVERS dialog(devices, ApplicationMainForm());
    ok = dialog.exec() == mrOk;
  }
  // Tests for an open output, not for OK, so the settings are also written after Cancel.
  if (PortVars && PortVars->OpenOutputs > 0) {
    CheckSynthLatencyForOutput(devices);
    DeviceSettingsPorts ports(devices);
    WriteSettingsFile(paths, &ports, engine);
    if (!keepPorts) {
      CloseAllMidiDevicePorts(devices);
      // The file must have been written before this, or the old settings would come back.
      ReadSettingsFile(paths, &ports, engine);
    }
  }
  return ok;
}
