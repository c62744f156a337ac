/*
 * Holds the menu as one constant table and answers two questions about it: all rows in order, and
 * the row that stands for a given command. The table is built at compile time and never changes,
 * so both functions hand out views into it instead of copies. Row order carries meaning: the
 * shortcut rows come first, and the lookup takes the first match, so moving rows changes which one
 * a command resolves to.
 */
#include "mainwindow/MenuCommands.h"

#include <array>

namespace {

using C = MenuCommand;
using P = MenuPlace;

// The array's length is deduced from the rows, so a new row needs no count changed. BackupTime,
// AdvanceTime, ChordForward, ChordBack and ToggleLoop stand here twice: first as a Hotkeys row
// with the key, later as a Play row with an empty key and the readable caption. Keep the keyed row
// first and give the second no key, or one shortcut would belong to two entries. A key named
// inside a caption is only display text; the fourth field alone holds the shortcut data. The two
// Developer rows set both the place and the final flag, because the flag defaults to false.
constexpr std::array kEntries = {
    MenuEntry{C::RecordClickTrack, "MenuRecordClickTrack", "Record CLick Track", "B", P::Developer, true},
    MenuEntry{C::LaunchButtonDialog, "MenuLaunchZBButtonDialog", "Launch ZBButton Dialog..", "Ctrl+Alt+M", P::Developer, true},
    MenuEntry{C::ToggleVideoMode, "MenuToggleVideoMode", "Toggle &Video Mode", "F8", P::Play},
    MenuEntry{C::ToggleNotationContent, "MenuToggleNotationContentWindow", "&Toggle Notation/Content Window", "F2", P::Play},
    MenuEntry{C::NotationWindow, "MenuNotationWindow", "&Notation Window", "Alt+F2", P::Play},
    MenuEntry{C::ContentWindow, "MenuContentWindow", "&Content Window", "Ctrl+F2", P::Play},
    MenuEntry{C::Print, "MenuPrint", "&Print...", "Ctrl+P", P::File},
    MenuEntry{C::TransposeDown, "MenuTransposeDown", "Transpose &Down", "F6", P::Play},
    MenuEntry{C::TransposeUp, "MenuTransposeUp", "Transpose &Up", "F7", P::Play},
    MenuEntry{C::AlternateTempo, "MenuAlternate", "Alternate/Normal &Tempo", "F5", P::Play},
    MenuEntry{C::HalfSpeed, "MenuHalfSpeed", "&Half Speed", "H", P::Play},
    MenuEntry{C::PlayNextSong, "MenuPlayNextSong", "Play Ne&xt Song (Shift+F8)", "Shift+F8", P::Play},
    MenuEntry{C::PlayPreviousSong, "MenuPlayPreviousSong", "Play Pre&vious Song (Shift+Ctrl+F8)", "Ctrl+Shift+F8", P::Play},
    MenuEntry{C::ToggleAudioMidi, "MenuToggleAudioMIDI", "Tog&gle Audio/MIDI (F4)", "F4", P::Play},
    MenuEntry{C::TogglePlaybackMode, "MenuTogglePlaybackMode", "Toggle Playback &Mode (Shift+F4)", "Shift+F4", P::Play},
    MenuEntry{C::MuteTrack, "MenuMuteUnmuteTrack", "Mute/Unmute Track (Ctrl+M)", "Ctrl+M", P::Play},
    MenuEntry{C::SoloTrack, "MenuSoloUnSoloTrack", "Solo&/UnSolo Track (Ctrl+S)", "Ctrl+S", P::Play},
    MenuEntry{C::PlaySongNumber, "PlaySongNumber", "Play Song &# (Ctrl+F5)", "Ctrl+F5", P::Play},
    MenuEntry{C::PlayNextSongHistory, "MenuPlayNextSongHistory", "Play Next Song HISTORY (Shift+F9)", "Shift+F9", P::Play},
    MenuEntry{C::PlayPrevSongHistory, "MenuPlayPrevSongHISTORY", "Play Prev Song HISTORY (Shift+Ctrl+F9)", "Ctrl+Shift+F9", P::Play},
    MenuEntry{C::PlayOrStop, "MenuPlay", "Play", "Space", P::Hotkeys},
    MenuEntry{C::ReturnToStart, "MenuReturn", "Return", "Return", P::Hotkeys},
    MenuEntry{C::PageUp, "MenuPageUp", "PageUp", "PgUp", P::Hotkeys},
    MenuEntry{C::PageDown, "MenuPageDown", "PageDown", "PgDown", P::Hotkeys},
    MenuEntry{C::IncreaseTempo, "MenuIncreaseTempo", "Increase Tempo By 5", "]", P::Play},
    MenuEntry{C::DecreaseTempo, "MenuDecreaseTempo", "Decrease Tempo By 5", "[", P::Play},
    MenuEntry{C::BackupTime, "MenuBackupHotkey", "Backup", "-", P::Hotkeys},
    MenuEntry{C::AdvanceTime, "MenuAdvanceHotKey", "Advance", "=", P::Hotkeys},
    MenuEntry{C::AdvanceOneBar, "MenuAdvanceOneBar", "Advance 1 Bar (Ctrl+)", "Ctrl+=", P::Play},
    MenuEntry{C::BackupOneBar, "MenuBackupOneBar", "Backup 1 Bar (Ctrl-)", "Ctrl+-", P::Play},
    MenuEntry{C::AdvanceOneSection, "MenuAdvanceOneSection", "Advance &1 Section (Alt+)", "Alt+=", P::Play},
    MenuEntry{C::BackupOneSection, "MenuBackupOneSection", "Bac&kup 1 Section (Alt-)", "Alt+-", P::Play},
    MenuEntry{C::ChordForward, "MenuKeyPadPeriod", "MenuKeyPadPeriod", "Num+.", P::Hotkeys},
    MenuEntry{C::ChordBack, "MenuKeyPadZero", "MenuKeyPadZero", "Num+0", P::Hotkeys},
    MenuEntry{C::ToggleLoop, "MenuKeyPadOne", "MenuKeyPadOne", "Num+1", P::Hotkeys},
    // File menu entries without keys
    MenuEntry{C::Options, "MenuOptions", "&Options...", "", P::File},
    MenuEntry{C::GuitarOptions, "MenuGuitarSettings", "&Guitar Options", "", P::File},
    MenuEntry{C::NotationPrintPreview, "MenuNotationPrintPreview", "Notation Print Pre&view...", "", P::File},
    MenuEntry{C::AnalyzeSoundCard, "MenuAnalyzeSoundCard", "Analyze &Sound Card", "", P::File},
    MenuEntry{C::CdRomDrive, "MenuCDROMDriveLetter", "&CD-ROM Drive Letter...", "", P::File},
    MenuEntry{C::NewFavorites, "MenuNewFavoritesFile", "&New Favorites File...", "", P::File},
    MenuEntry{C::OpenFavorites, "MenuLoadFavoritesFile", "O&pen Favorites File...", "", P::File},
    MenuEntry{C::SaveFavorites, "MenuSaveFavoritesFile", "Sa&ve Favorites File...", "", P::File},
    MenuEntry{C::SaveDefaultFavorites, "MenuSaveDefaultFavorites", "Save as &Default Favorites", "", P::File},
    MenuEntry{C::HideToolBar, "MenuHideToolBar", "&Hide Tool Bar...", "", P::File},
    MenuEntry{C::Help, "MenuHelp", "&Help (F1)", "", P::File},
    MenuEntry{C::Language, "MenuLanguage", "&Language...", "", P::File},
    MenuEntry{C::About, "MenuAbout", "&About...", "", P::File},
    MenuEntry{C::SystemMenu, "MenuShowSystemMenu", "S&ystem Menu...", "", P::File},
    MenuEntry{C::ConnectToWeb, "MenuConnectToWWW", "&Web Page...", "", P::File},
    MenuEntry{C::Exit, "MenuExit", "E&xit", "", P::File},
    // Play menu entries without keys
    MenuEntry{C::PlayFavorites, "MenuPlayFavorites", "&Play Favorites", "", P::Play},
    MenuEntry{C::PlayAll, "MenuPlayAll", "Play &All", "", P::Play},
    MenuEntry{C::PlaySong, "PlaySong1", "Play Son&g", "", P::Play},
    MenuEntry{C::Stop, "MenuStop", "&Stop", "", P::Play},
    MenuEntry{C::Pause, "MenuPause", "&Pause (Enter Key)", "", P::Play},
    // The menu's own rows of commands whose keys are hidden rows above.
    MenuEntry{C::BackupTime, "MenuBackup", "&Backup (-)", "", P::Play},
    MenuEntry{C::AdvanceTime, "MenuAdvance", "Advan&ce (+)", "", P::Play},
    MenuEntry{C::ChordForward, "MenuAdvanceOneChord", "Advance One Chord (Numpad - .)", "", P::Play},
    MenuEntry{C::ChordBack, "MenuBackupOneChord", "Backup One Chord (Numpad - 0)", "", P::Play},
    MenuEntry{C::SendGmOn, "MenuSendGMModeOnMessage", "Send GM Mode On Message", "", P::Play},
    MenuEntry{C::SendXgOn, "MenuSendXGModeOnMessage", "Send XG Mode On Message", "", P::Play},
    MenuEntry{C::ToggleLoop, "MenuToggleLooping", "Toggle Looping On/Of&f (Numpad - 1)", "", P::Play},
    MenuEntry{C::ChooseLoopType, "MenuChooseLoopType", "Choose Loop T&ype", "", P::Play},
    MenuEntry{C::ChooseList, "MenuChooseList", "Ch&oose List", "", P::Play},
    MenuEntry{C::ChooseSong, "MenuChooseSong", "Choos&e Song", "", P::Play},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run and callers may keep
// it or pointers to its rows. The strings inside are views of literals and live just as long.
// Callers that need one row per command must allow for the repeated commands.
std::span<const MenuEntry> MenuEntries() { return kEntries; }

// A linear search that stops at the first match, which is what makes the keyed row win.
// FindMenuEntry(MenuCommand::ToggleLoop) meets the Hotkeys row with "Num+1" before the Play row
// with the empty key, so its caption is "MenuKeyPadOne" and not the readable one. Code that wants
// the visible Play row has to walk MenuEntries and check the place as well.
const MenuEntry* FindMenuEntry(MenuCommand command) {
  // The loop variable must stay a reference: a copy would make the returned address dangle once
  // the loop ends.
  for (const MenuEntry& entry : kEntries)
    if (entry.command == command) return &entry;
  // Each enumerator has a row at present, so this is reached only when one is added without a row.
  // Callers still have to test for it.
  return nullptr;
}
