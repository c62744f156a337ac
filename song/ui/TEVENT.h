// The dialog that edits one MIDI event: channel, position as bar:beat:tick,
// the data bytes and, for a note, its duration and look (normal, grace note,
// invisible). OK checks every field in its range and stays open on the first
// invalid one (message shown, focus on it, the event untouched).
//
// Ranges: channel 1..16; bar 1..65535, beat 1..the numerator of the meter at
// that bar, tick 0..that meter's ticks per beat - 1; note or key by name
// ("C#5", middle C is C 5) or number 0..127; velocities, levels, controllers
// and programs 0..127; pitch bend -8192..8191 (stored as Data1 + 128 x Data2
// - 8192); a duration of 0..trunc(65535 / resolution) quarter notes and
// 0..resolution - 1 ticks (at most 65,535 in all).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/EventNode.h"
#include "song/ui/TMyForm2.h"

namespace Ui {
class TEVENT;
}

inline constexpr uint8_t kEditEventCancel = 0;
inline constexpr uint8_t kEditEventOk = 1;
inline constexpr uint8_t kEditEventDelete = 255;  // -1 as a byte

// The item that last had the focus when a TEVENT closed with OK; the next
// one starts there. 103 (the first value) until then.
extern int LastEventField;

class TEVENT : public TMyForm2 {
  Q_OBJECT
public:
  // A copy of the event is edited; `look` is 1 normal, 2 grace note, 3 invisible.
  TEVENT(const TEventNode& event, int track, int look, QWidget* owner = nullptr);
  ~TEVENT() override;

  // The edited event and look after OK (the original values before).
  const TEventNode& Event() const { return event_; }
  int Look() const { return look_; }
  bool DeletePressed() const { return deletePressed_; }
  uint8_t Kind() const { return kind_; }

  void accept() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void Setup();
  void ShowByte1(int value);
  void StepChannelFromEdit();
  bool ReadFirstValue(uint8_t& data1, uint8_t& data2);

  std::unique_ptr<Ui::TEVENT> ui_;
  TEventNode event_;
  int track_;
  int look_;
  uint8_t kind_;
  int dataBytes_ = 2;
  bool deletePressed_ = false;
};

// Edits an event modally: kEditEventOk (event and look updated),
// kEditEventDelete (Delete pressed; the event unchanged) or kEditEventCancel.
// A lyric or text event is not edited (kEditEventCancel).
uint8_t EditEvent(TEventNode& event, int helpContext, int track, int& look, QWidget* owner = nullptr);
