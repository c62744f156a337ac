// The keyboards and the guitar fretboard in the main window: InstallInstruments
// registers the start-up hook that makes the keyboard the screen and the
// settings choose (the strip in the timeline's place in the tool bar, shown
// by turns with the timeline as the media type asks; a big keyboard at the
// bottom of the tool bar), the fretboard under the tool bar for songs that
// show it, and the pump listener that lights them. Everything the
// instruments need of the window is passed in here, in this one file.
#pragma once

class QWidget;
class TKeyfolio;
class KeyboardView;
class TGuitarWindow;

// Call once before the main window is created.
void InstallInstruments();

// The parts as made (null before creation or when not in use); for tests.
KeyboardView* InstrumentsKeyboard();
TGuitarWindow* InstrumentsGuitar();
