// The notation window's place in the main window (TKeyfolioNotation.cpp).
#pragma once

#include <cstdint>

// Registers the start-up hook that makes the notation window, joins it to
// the event pump and the tool bar's MIDI notation button, and shows it at
// start for --view 2. Once, before the window is made.
void InstallNotationWindow();

// The print command of a song without page bitmaps: the shown track's
// notation through the print dialog on the session's printer. NoNotation
// when there is no notation window (nothing was printed or asked).
class TKeyfolio;
enum class NotationPrint { Printed, NotPrinted, NoNotation };
NotationPrint PrintNotationWithDialog(TKeyfolio& window);

// WM_NOTIFY_VIEWS reaching the notation window: WM_USER + subMessage to it
// when it is set up and did not send the notice itself (sender, lParam).
void NotifyNotationWindow(TKeyfolio& window, uintptr_t subMessage, intptr_t sender);
