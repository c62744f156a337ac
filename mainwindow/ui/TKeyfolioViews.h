// Song selection, the HTML panes, the views and the window-level handlers of
// the main window. Each group installs itself on the window through start-up
// hooks (Install... once, from the program block, before the window is made):
// - TKeyfolioSelection.cpp: the list and song boxes, the favourites box and
//   menu, the queues (one song, the list, the favourites), next and previous,
//   the song history, Play Song # and WM_PLAY_CURRENT_SONG;
// - TKeyfolioViews.cpp: the two panes and their links, the caption, the
//   views (notation / text and graphics),
//   the tool bar toggle, the memo and picture row, the remaining File and Play
//   menu commands and the window-level messages;
// - WindowHosts.cpp: the window's PageButtonHost and the panes' link host.
// Window thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class QTextBrowser;
class TKeyfolio;
class THistoryClass;
class TSongHistoryClass;
class PageButtonHost;
struct LoopSongRequest;

// ---- song selection ----
void InstallSongSelection();
// The list box from the content's lists, the starting list chosen.
void FillListBoxOf(TKeyfolio& window);
// The song box for the list box's list (item data = song number); with
// `keepSelection` the item index stays, else the first item is chosen.
void FillSongBoxOf(TKeyfolio& window, bool keepSelection);
// The songs of the song box, in item order.
std::vector<uint16_t> SongBoxSongs();
// A song chosen in the song box (SongComboChange).
void SongBoxChosen(TKeyfolio& window, int index);
// Plays song n alone: list 1 in the list box, its item selected when list 1
// has it (nothing for n outside 1..SongCount).
void PlaySongAlone(TKeyfolio& window, int song);
// A loop-song page button: song n alone in the queue, its play type and
// view; the loop and tempo are applied once WM_PLAY_CURRENT_SONG (posted
// here) has loaded it.
void QueueSongForButton(TKeyfolio& window, const LoopSongRequest& request);
TSongHistoryClass& SongHistory();
// Undoes them when they are in force.
void ResetTemporarySettingsIfActive();

// ---- panes and views ----
void InstallViews();
// 0: the notation page view, 1: the text-and-graphics view.
extern uint8_t ViewMode;
// The view to start in (test automation); -1: the last session's.
extern int StartViewRequest;
// Shows the widgets of ViewMode.
void SwitchView(TKeyfolio& window);
// Pane sizes from the screen, the tool bar and the content's frame settings.
void RelayoutAll(TKeyfolio& window);
// Shows or hides the new tool bar (the menu entry's caption follows).
void ToggleToolBar(TKeyfolio& window);
// The window caption from the song, the bar and the length (kept when unchanged).
void UpdateWindowCaption(TKeyfolio& window);
// Loads a page file (anchor after "#") into a pane, keeping source() for the
// pane's history and the page names saved at shutdown.
void ShowPaneFile(QTextBrowser* pane, const std::string& path);
// Starts the system's mixer (SystemMixerCommand, an argument list, no
// shell); a message when it does not start. The Win Mixer role runs it.
bool StartSystemMixer();
