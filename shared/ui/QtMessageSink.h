// The windows layer's message-box and alert sinks.
#pragma once
#include <string>

#include "shared/MessageBox.h"

// Installs both into shared/MessageBox.h: every AppMessageBox then shows a
// QMessageBox (or TMsgBoxDlg while UseOwnMessageBox is set) and ShowAlert the
// blinking alert window. Returns the previous message sink.
MessageSink InstallQtMessageBoxes();

// The sink itself: a non-null owner is a QWidget*; null means the active
// window. CR LF in the text shows as one line break.
int QtMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type);
