// The position-entry dialog base: a position as bar:beat:tick in items 205,
// 207 and 209 and a duration as quarter notes and ticks in items 107 and 108,
// each stepped one tick at a time by its spin button.
//
// Units: ticks of the song's resolution (TempoVars->Resolution); bars from 1,
// beats from 1 by the meter in force at the bar. Positions are
// 0..16,777,215 and durations 0..65,535; a step past either end wraps.
#pragma once
#include <cstdint>

#include "shared/ui/TXQForm.h"

class TMyForm2 : public TXQForm {
  Q_OBJECT
public:
  // The position fields show bar:beat:tick (the only mode of this program).
  explicit TMyForm2(QWidget* owner = nullptr);

  // The tick under edit; SetEditTick shows it in the position fields.
  int32_t EditTick() const { return editTick_; }
  void SetEditTick(int32_t tick);
  // The position in the fields as read by a step: a field that cannot be
  // read counts as 0 (bar 1, beat 1), and the result is held in 0..16,777,215.
  int32_t PositionFromFields();
  // The duration in the fields as read by a step (unreadable fields count as 0).
  int32_t DurationFromFields();
  void ShowDuration(int32_t duration);

  // One tick later (+1) or earlier (-1); the focus stays on a position field
  // (the tick field unless the bar or beat field has it).
  void StepTime(int direction);
  // One tick longer or shorter; the focus stays on a duration field.
  void StepDuration(int direction);

protected:
  // Connects a spin box as up/down buttons that call step(+1 / -1).
  void AttachStepButtons(class QSpinBox* spin, void (TMyForm2::*step)(int));

  int32_t editTick_ = 0;
};
