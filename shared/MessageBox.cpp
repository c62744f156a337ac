/*
 * Sends message boxes and timed alerts to replaceable callbacks, and to stderr when none is
 * installed. The Show and Ask wrappers add a caption and type bits and end in AppMessageBox, which
 * passes the sink's answer back. The recording and holding classes install their own sink when
 * constructed and put the previous one back when they end, so overlapping ones must end in the
 * reverse order of their creation.
 */
#include "shared/MessageBox.h"

#include <cstdio>

#include "shared/StringTable.h"

namespace {
MessageSink gSink;
std::string gTitle = "Keyfolio";

int DefaultAnswer(unsigned type) {
  // The mask keeps the button kind and drops icon and default-button bits: MB_YESNO with
  // MB_ICONQUESTION is 0x24, masked 4, so IDYES. MB_DEFBUTTON2 does not change the answer.
  switch (type & 7u) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}
}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink old = std::move(gSink);
  gSink = std::move(sink);
  return old;
}

namespace {
// The box with no sink installed.
int AppMessageBoxWithout(const std::string& text, const std::string& caption, unsigned type) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultAnswer(type);
}
}  // namespace

int AppMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) {
  if (gSink) return gSink(owner, text, caption, type);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultAnswer(type);
}

void SetMessageBoxTitle(const std::string& title) { gTitle = Utf8Prefix(title, 50); }
const std::string& MessageBoxTitle() { return gTitle; }

bool AskYesNo(const std::string& text) {
  return AppMessageBox(nullptr, text, gTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
}
bool AskYesNoText(const std::string& text, unsigned extraBits) {
  return AppMessageBox(nullptr, text, gTitle, MB_YESNO | MB_ICONQUESTION | extraBits) == IDYES;
}
bool AskOkCancel(const std::string& text) { return AppMessageBox(nullptr, text, gTitle, MB_OKCANCEL) == IDOK; }
void ShowMessageOk(const std::string& text) { AppMessageBox(nullptr, text, gTitle, MB_OK); }
void ShowMessageText(const std::string& text) { AppMessageBox(nullptr, text, gTitle, MB_OK); }
// The caption comes from LoadTitleBuffer, so SetMessageBoxTitle has no effect on it.
void ShowErrorBox(const std::string& text) { AppMessageBox(nullptr, text, LoadTitleBuffer(28), MB_OK); }
void ShowErrorText(const std::string& text) { AppMessageBox(nullptr, text, LoadTitleBuffer(28), MB_OK); }
void ShowMessageCaption(const std::string& caption, const std::string& text) {
  AppMessageBox(nullptr, text, caption, MB_OK);
}
void ShowNumberBox(int64_t value) { AppMessageBox(nullptr, std::to_string(value), "", MB_OK); }

RecordingMessageSink::RecordingMessageSink(int answer) : answer_(answer) {
  // The sink keeps this, so the object must stay at its address while installed. answer_ is read
  // at each box, so SetAnswer applies to the next one.
  previous_ = SetMessageSink([this](WindowHandle, const std::string& text, const std::string& caption, unsigned type) {
    boxes_.push_back({text, caption, type});
    return answer_;
  });
}

RecordingMessageSink::~RecordingMessageSink() { SetMessageSink(std::move(previous_)); }

HeldMessageBoxes::HeldMessageBoxes() {
  previous_ = SetMessageSink([this](WindowHandle owner, const std::string& text, const std::string& caption,
                                    unsigned type) {
    // An icon does not matter: MB_OK with MB_ICONERROR is 0x10, masked 0, and is held. The caller
    // gets IDOK at once and runs on.
    if ((type & 0xF) == MB_OK) {
      held_.push_back({text, caption, type});
      return int(IDOK);
    }
    // AppMessageBox cannot be used here: it would call this very sink again without end.
    return previous_ ? previous_(owner, text, caption, type) : AppMessageBoxWithout(text, caption, type);
  });
}

HeldMessageBoxes::~HeldMessageBoxes() { Release(); }

void HeldMessageBoxes::Release() {
  // The destructor calls this again after an explicit Release; a second pass would install the
  // moved-from previous_ in place of the restored sink.
  if (released_) return;
  released_ = true;
  SetMessageSink(std::move(previous_));
}

bool UseOwnMessageBox = false;

void ShowFloatBox(double value) {
  char buffer[64];
  // Very large values have more digits than the buffer holds; snprintf then cuts the text and
  // still terminates it.
  std::snprintf(buffer, sizeof buffer, "%9.2f", value);
  AppMessageBox(nullptr, buffer, "", MB_OK);
}

namespace {
AlertSink gAlertSink;
}  // namespace

AlertSink SetAlertSink(AlertSink sink) {
  AlertSink old = std::move(gAlertSink);
  gAlertSink = std::move(sink);
  return old;
}

void ShowAlert(const std::string& text, int milliseconds) {
  // Cut before the choice below, so the sink and stderr get the same text.
  const std::string shortText = Utf8Prefix(text, 255);
  if (gAlertSink) return gAlertSink(shortText, milliseconds);
  std::fprintf(stderr, "%s\n", shortText.c_str());
}

RecordingAlertSink::RecordingAlertSink() {
  previous_ = SetAlertSink([this](const std::string& text, int ms) { alerts_.push_back({text, ms}); });
}

RecordingAlertSink::~RecordingAlertSink() { SetAlertSink(std::move(previous_)); }
