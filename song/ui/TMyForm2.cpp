/*
 * Ties a tick position and a duration to the dialog's numeric fields and steps either by one tick.
 * A step starts from what the fields hold: it reads them back, adds or subtracts one, wraps at the
 * ends, writes the result and settles the focus. The position is also kept in editTick_, while a
 * duration lives in its two fields alone. Both directions of the duration conversion use the
 * resolution in force at the time of the call.
 */
#include "song/ui/TMyForm2.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"

namespace {
constexpr int kBarItem = 205, kBeatItem = 207, kTickItem = 209, kDurBeatsItem = 107, kDurTicksItem = 108;
// The floor of 1 keeps ShowDuration from dividing by zero.
int32_t Resolution() { return std::max(TempoVars->Resolution.load(), 1); }
}  // namespace

TMyForm2::TMyForm2(QWidget* owner) : TXQForm(owner) {}

void TMyForm2::SetEditTick(int32_t tick) {
  editTick_ = std::clamp(tick, 0, kMaxTick);
  uint16_t bar;
  uint8_t beat;
  int32_t inBeat;
  TickToBarBeatTick(editTick_, bar, beat, inBeat);
  SetItemInt(bar, kBarItem);
  SetItemInt(beat, kBeatItem);
  SetItemInt(inBeat, kTickItem);
}

int32_t TMyForm2::PositionFromFields() {
  int status = 0;
  int64_t bar = GetItemIntQuiet(kBarItem, 1, 65535, 1, status);
  if (status != 0) bar = 1;
  int64_t beat = GetItemIntQuiet(kBeatItem, 1, 255, 1, status);
  if (status != 0) beat = 1;
  int64_t inBeat = GetItemIntQuiet(kTickItem, 0, kMaxTick, 0, status);
  if (status != 0) inBeat = 0;
  int32_t tick = 0;
  BarBeatTickToTick(tick, uint16_t(bar), uint8_t(beat), int32_t(inBeat));
  return std::clamp(tick, 0, kMaxTick);
}

int32_t TMyForm2::DurationFromFields() {
  int status = 0;
  int64_t beats = GetItemIntQuiet(kDurBeatsItem, 0, 65535, 0, status);
  if (status != 0) beats = 0;
  int64_t ticks = GetItemIntQuiet(kDurTicksItem, 0, 65535, 0, status);
  if (status != 0) ticks = 0;
  // Summed in 64 bits and capped before narrowing: at resolution 480, 2 beats and 30 ticks give
  // 990, while 200 beats (96,000) are held to 65,535.
  return int32_t(std::min<int64_t>(beats * Resolution() + ticks, kMaxDuration));
}

void TMyForm2::ShowDuration(int32_t duration) {
  SetItemInt(duration / Resolution(), kDurBeatsItem);
  SetItemInt(duration % Resolution(), kDurTicksItem);
}

void TMyForm2::StepTime(int direction) {
  int32_t tick = PositionFromFields() + (direction < 0 ? -1 : 1);
  // The wrap has to come before SetEditTick, which clamps and would leave the step stuck at the
  // end.
  if (tick > kMaxTick) tick = 0;
  if (tick < 0) tick = kMaxTick;
  SetEditTick(tick);
  QWidget* focused = focusWidget();
  int id = ItemIdOf(focused);
  if (id != kBarItem && id != kBeatItem) focused = FindItem(kTickItem);
  if (focused) focused->setFocus(Qt::OtherFocusReason);
}

void TMyForm2::StepDuration(int direction) {
  int32_t d = DurationFromFields() + (direction < 0 ? -1 : 1);
  if (d > kMaxDuration) d = 0;
  if (d < 0) d = kMaxDuration;
  ShowDuration(d);
  QWidget* focused = focusWidget();
  if (ItemIdOf(focused) != kDurBeatsItem) focused = FindItem(kDurTicksItem);
  if (focused) focused->setFocus(Qt::OtherFocusReason);
}

void TMyForm2::AttachStepButtons(QSpinBox* spin, void (TMyForm2::*step)(int)) {
  // The spin box rests at 1 of 0..2: an arrow moves it to 2 or 0, which
  // becomes one step, and it goes back to rest.
  spin->setWrapping(false);  // the step wraps the value, not the buttons
  spin->setRange(0, 2);
  spin->setValue(1);
  connect(spin, &QSpinBox::valueChanged, this, [this, spin, step](int v) {
    if (v == 1) return;
    {
      // Blocked so that the return to rest sends no second valueChanged; the box is at rest again
      // before the step runs.
      QSignalBlocker block(spin);
      spin->setValue(1);
    }
    (this->*step)(v > 1 ? 1 : -1);
  });
}
