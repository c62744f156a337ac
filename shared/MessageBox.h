// Every message box of the program goes through AppMessageBox.
//
// The box itself is drawn by a sink: the windows layer installs one that shows
// a Qt dialog; tests install a recording sink; with none installed the text
// goes to stderr and the first button's answer is returned.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using WindowHandle = void*;

// Type bits (system message-box contract).
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
};
// Results.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

using MessageSink =
    std::function<int(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type)>;

// Installs the sink; returns the previous one (an empty function = stderr).
MessageSink SetMessageSink(MessageSink sink);

int AppMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type);

// Title of the wrappers that take none (at most 50 characters).
void SetMessageBoxTitle(const std::string& title);
const std::string& MessageBoxTitle();

bool AskYesNo(const std::string& text);
bool AskYesNoText(const std::string& text, unsigned extraBits);
bool AskOkCancel(const std::string& text);
void ShowMessageOk(const std::string& text);
void ShowMessageText(const std::string& text);
void ShowErrorBox(const std::string& text);
void ShowErrorText(const std::string& text);
void ShowMessageCaption(const std::string& caption, const std::string& text);
void ShowNumberBox(int64_t value);
// The real with two decimals, right-aligned in 9 characters; empty title.
void ShowFloatBox(double value);

// Set by the print commands for their duration: while true, the windows
// layer's sink shows the program's own dialog instead of the system box.
extern bool UseOwnMessageBox;

// The timed alert (a short text, at most 255 characters, at the top right of
// the screen). milliseconds 0 means 1,000; a negative value keeps the alert
// until it is clicked. Goes to the alert sink: the windows layer installs the
// blinking alert window; with none the text goes to stderr.
using AlertSink = std::function<void(const std::string& text, int milliseconds)>;
AlertSink SetAlertSink(AlertSink sink);
void ShowAlert(const std::string& text, int milliseconds);

// A sink for tests: records every box and answers with a fixed result.
struct RecordedBox {
  std::string text;
  std::string caption;
  unsigned type = 0;
};
class RecordingMessageSink {
public:
  explicit RecordingMessageSink(int answer = IDOK);
  ~RecordingMessageSink();
  const std::vector<RecordedBox>& boxes() const { return boxes_; }
  void SetAnswer(int answer) { answer_ = answer; }
  void Clear() { boxes_.clear(); }

private:
  std::vector<RecordedBox> boxes_;
  int answer_;
  MessageSink previous_;
};

// Holds back the plain boxes (OK only) shown while it lives, so that a run
// of writes that fail for one cause (a full disk) ends in one message the
// caller words; questions still reach the previous sink. Not nested.
class HeldMessageBoxes {
public:
  HeldMessageBoxes();
  ~HeldMessageBoxes();  // Release()
  const std::vector<RecordedBox>& held() const { return held_; }
  // Ends the hold: the previous sink is back; the held boxes are the caller's to word.
  void Release();

private:
  std::vector<RecordedBox> held_;
  MessageSink previous_;
  bool released_ = false;
};

// An alert sink for tests: records every alert.
struct RecordedAlert {
  std::string text;
  int milliseconds = 0;
};
class RecordingAlertSink {
public:
  RecordingAlertSink();
  ~RecordingAlertSink();
  const std::vector<RecordedAlert>& alerts() const { return alerts_; }
  void Clear() { alerts_.clear(); }

private:
  std::vector<RecordedAlert> alerts_;
  AlertSink previous_;
};
