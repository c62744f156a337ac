// The main window's options, mixer and clip windows: InstallOptionsWindows
// registers a start-up hook that installs the clip players and wires the
// "&Options..." and "Analyze &Sound Card" menu commands and the tool bar's
// options, mixer and system mixer buttons to their windows.
//
// What the windows ask of the main window (the restart rule, the track box,
// the pitch boxes, the Mute and Solo buttons) goes through the hooks built
// here. The boxes belong to the transport controls; they are found by their
// established object names ("TracksCombo", "SemiToneEdit", "CentsSpin"), and
// without them the hooks do the model part only.
//
// Window thread only.
#pragma once
#include <string>

#include "audio/ui/TAudioControls.h"
#include "mainwindow/ui/TQJMIDISETTINGS.h"

class QWidget;
class TKeyfolio;
class TransportHost;

// Call once before the main window is created.
void InstallOptionsWindows();

// A clip from the main window (".MID", ".WAV", ".AVI" links, page buttons):
// stops the song when one plays, closes MIDI output 1 when `closeMidiOut1`
// and it is open (the song's next play opens it again), then shows the modal
// clip window. Does nothing while a clip window is open.
void PlayClipFromWindow(TKeyfolio& window, const std::string& path, const std::string& caption,
                        const std::string& htmlPage = {}, int htmlHeight = 0, int htmlWidth = 0,
                        bool closeMidiOut1 = false);

// ---- the pieces, for the window and its tests ----
// The options dialog's page numbers (and the tool bar's options buttons).
enum OptionsPage { kOptionsMidi = 0, kOptionsAudio = 1, kOptionsGeneral = 2, kOptionsVideo = 3 };

// The restart rule: when a song plays, stop it and start it again from the
// current position without a page redraw.
void RestartPlayingSong(TransportHost& host);

// The hooks over `host`; `window` may be null (then only the model part and
// the restart rule run, and nothing is saved).
OptionsDialogHooks OptionsHooksFor(TKeyfolio* window, TransportHost& host);
AudioControlsHooks MixerHooksFor(TKeyfolio* window, TransportHost& host);

// The options dialog, modal, on `page` (a missing Video page opens General);
// afterwards the mixer, when open, shows the levels again.
void ShowOptionsDialog(QWidget* owner, int page, const OptionsDialogHooks& hooks);

// The mixer window: the open one brought forward, else a new one shown
// (stay on top, modeless, freed when closed).
TAudioControls* ShowAudioControls(QWidget* owner, const AudioControlsHooks& hooks);
// The open mixer window; null when none is open.
TAudioControls* OpenAudioControls();

// The "Analyze Sound Card" command: stops the song, measures the latency
// table on the program's wave output and writes the binary settings file
// (when `save`). Returns the number of formats measured.
int AnalyzeSoundCardFromWindow(TransportHost& host, bool save);
