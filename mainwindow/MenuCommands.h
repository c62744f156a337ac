// The main window's menu entries and shortcuts as data: one row per entry,
// with its object name, caption, key and the command it runs. The window
// makes one QAction per row; the hidden "Hotkeys" menu carries the rows
// that exist only for their key.
//
// Keys are QKeySequence portable text ("Ctrl+Shift+F8", "Num+0" for the
// keypad). "-", "=", "[" and "]" are the main block's keys, not the keypad's.
// Developer rows (click-track recording, the page-button editor) are
// disabled outside developer mode.
#pragma once
#include <span>
#include <string_view>

enum class MenuCommand {
  // shortcut rows
  RecordClickTrack, LaunchButtonDialog, ToggleVideoMode, ToggleNotationContent, NotationWindow,
  ContentWindow, Print, TransposeDown, TransposeUp, AlternateTempo, HalfSpeed, PlayNextSong,
  PlayPreviousSong, ToggleAudioMidi, TogglePlaybackMode, MuteTrack, SoloTrack, PlaySongNumber,
  PlayNextSongHistory, PlayPrevSongHistory, PlayOrStop, ReturnToStart, PageUp, PageDown,
  IncreaseTempo, DecreaseTempo, BackupTime, AdvanceTime, AdvanceOneBar, BackupOneBar,
  AdvanceOneSection, BackupOneSection, ChordForward, ChordBack, ToggleLoop,
  // File menu
  Options, GuitarOptions, NotationPrintPreview, AnalyzeSoundCard, CdRomDrive, NewFavorites, OpenFavorites, SaveFavorites,
  SaveDefaultFavorites, HideToolBar, Help, Language, About, SystemMenu, ConnectToWeb, Exit,
  // Play menu
  PlayFavorites, PlayAll, PlaySong, Stop, Pause, SendGmOn, SendXgOn, ChooseLoopType, ChooseList,
  ChooseSong,
};

// Developer: the File menu's "Developer" submenu, which its tools build.
enum class MenuPlace { File, Play, Hotkeys, Developer };

struct MenuEntry {
  MenuCommand command;
  std::string_view objectName;  // the form's name of the menu item
  std::string_view caption;     // with its "&" mnemonic
  std::string_view key;         // portable text; "" none
  MenuPlace place;
  bool developer = false;       // only in developer mode
};

// Every entry, shortcut rows first in the order of their table (35 rows).
std::span<const MenuEntry> MenuEntries();
// The row of a command (the one with its key when it has two); nullptr when it has none.
const MenuEntry* FindMenuEntry(MenuCommand command);
