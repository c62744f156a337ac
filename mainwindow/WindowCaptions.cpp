/*
 * Supplies the string table ids for menu captions and tool bar hints, and turns a hint id into the
 * text to show and how long to show it. The two tables pair a name with an id and are handed out
 * as read-only spans, so a caller can walk them and load each string itself. LoadHintText does the
 * loading for hints and shapes the result by the hint mode.
 */
#include "mainwindow/WindowCaptions.h"

#include <array>

#include "shared/StringTable.h"

namespace {

// The array's length is deduced from its entries, so a row can be added or removed without
// touching a count, as long as each one is a CaptionId. The ids jump about (254, 965, 766), so an
// id cannot be worked out from a row's place and has to be written out in its row.
constexpr std::array kMenuCaptions = {
    CaptionId{"MenuOptions", 254},
    CaptionId{"MenuGuitarSettings", 965},
    CaptionId{"MenuPlayFavorites", 766},
    CaptionId{"Play1", 772},
    CaptionId{"File1", 934},
    CaptionId{"MenuPlayAll", 767},
    CaptionId{"PlaySong1", 834},
    CaptionId{"MenuCDROMDriveLetter", 835},
    CaptionId{"MenuStop", 768},
    CaptionId{"MenuBackup", 769},
    CaptionId{"MenuTransposeDown", 770},
    CaptionId{"MenuTransposeUp", 771},
    CaptionId{"MenuAlternate", 774},
    CaptionId{"MenuHalfSpeed", 964},
    CaptionId{"MenuAdvanceOneChord", 775},
    CaptionId{"MenuBackupOneChord", 776},
    CaptionId{"MenuDecreaseTempo", 777},
    CaptionId{"MenuIncreaseTempo", 778},
    CaptionId{"MenuSendGMModeOnMessage", 779},
    CaptionId{"MenuSendXGModeOnMessage", 895},
    CaptionId{"MenuPlayNextSong", 896},
    CaptionId{"MenuPlayPreviousSong", 897},
    CaptionId{"MenuToggleLooping", 898},
    CaptionId{"MenuChooseLoopType", 899},
    CaptionId{"MenuToggleAudioMIDI", 900},
    CaptionId{"MenuTogglePlaybackMode", 901},
    CaptionId{"MenuMuteUnmuteTrack", 902},
    CaptionId{"MenuSoloUnSoloTrack", 903},
    CaptionId{"MenuChooseList", 904},
    CaptionId{"MenuChooseSong", 905},
    CaptionId{"MenuBackupOneBar", 906},
    CaptionId{"MenuAdvanceOneBar", 907},
    CaptionId{"MenuBackupOneSection", 908},
    CaptionId{"MenuAdvanceOneSection", 909},
    CaptionId{"MenuAdvance", 910},
    CaptionId{"MenuToggleVideoMode", 911},
    CaptionId{"MenuToggleNotationContentWindow", 912},
    CaptionId{"MenuNotationWindow", 913},
    CaptionId{"MenuContentWindow", 914},
    CaptionId{"MenuHelp", 915},
    CaptionId{"MenuPrint", 916},
    CaptionId{"PlaySongNumber", 924},
    CaptionId{"MenuHideToolBar", 780},
    CaptionId{"MenuDeveloper", 255},
    CaptionId{"MenuAnalyzeSoundCard", 256},
    CaptionId{"MenuNewFavoritesFile", 257},
    CaptionId{"MenuLoadFavoritesFile", 258},
    CaptionId{"MenuSaveFavoritesFile", 259},
    CaptionId{"MenuSaveDefaultFavorites", 260},
    CaptionId{"MenuLanguage", 261},
    CaptionId{"MenuExit", 263},
    CaptionId{"MenuEditBarArray", 264},
    CaptionId{"MenuNewBarArray", 265},
    CaptionId{"MenuRecordClickTrack", 266},
    CaptionId{"MenuEditClickTrack", 267},
    CaptionId{"MenuTestClickTrack", 268},
    CaptionId{"MenuConvertClickToBarArray", 269},
    CaptionId{"MenuSaveBarArrayAs", 670},
    CaptionId{"MenuMuteMIDIMusicTracks", 671},
    CaptionId{"MenuConvertToSampleFrameLocs", 672},
    CaptionId{"MenuShiftBarArray", 673},
    CaptionId{"MenuSaveZBCFileAs", 674},
    CaptionId{"MenuLaunchZBButtonDialog", 782},
    CaptionId{"MenuShowSystemMenu", 890},
    // The old tool bar's captions of these two are the new bar's buttons here.
    CaptionId{"dxAllSongsButton", 681},
    CaptionId{"dxSoloButton", 689},
};

// A name may stand in both tables with different ids: dxSoloButton has caption 689 above and hint
// 853 here, and dxAllSongsButton has 681 and 859. A change to one table therefore does not carry
// over to the other.
constexpr std::array kToolbarHints = {
    CaptionId{kNotationButtonName, 844},
    CaptionId{"dxHButton", 845},
    CaptionId{"ListsCombo", 846},
    CaptionId{"SongCombo", 847},
    CaptionId{"PlayTypeCombo", 848},
    CaptionId{"dxMuteButton", 849},
    CaptionId{"FavoritesCheckbox", 850},
    CaptionId{"TracksCombo", 851},
    CaptionId{"BarSectionCombo", 852},
    CaptionId{"dxSoloButton", 853},
    CaptionId{"TempoSpin", 854},
    CaptionId{"dxplaybutton", 855},
    CaptionId{"dxHalfSpeedButton", 856},
    CaptionId{"dxstopbutton", 857},
    CaptionId{"SemiToneEdit", 858},
    CaptionId{"dxAllSongsButton", 859},
    CaptionId{"dxFavButton", 860},
    CaptionId{"dxPrevSongButton", 861},
    CaptionId{"dxNextSongButton", 862},
    CaptionId{"dxLoopButton", 863},
    CaptionId{"LoopTypeCombo", 864},
    CaptionId{"dxTriviaButton", 865},
    CaptionId{"dxMenuButton", 866},
    CaptionId{"dxGeneralOptionsButton", 867},
    CaptionId{"dxAboutButton", 868},
    CaptionId{"dxMIDIOptionsButton", 869},
    CaptionId{"dxAudioOptionsButton", 870},
    CaptionId{"dxWinMixerButton", 871},
    CaptionId{"dxVideoOptionsButton", 872},
    CaptionId{"dxVideoModeButton", 873},
    CaptionId{"dxHelpButton", 874},
    CaptionId{"CentsSpin", 875},
    CaptionId{"dxHTMLFontButton", 876},
    CaptionId{"dxMidiNotationButton", 877},
    CaptionId{"dxPrintButton", 878},
    CaptionId{"dxGuessButton", 879},
    CaptionId{"dxAudioControlsButton", 880},
    CaptionId{"dxPreviousPageButton", 881},
    CaptionId{"dxNextPageButton", 882},
    CaptionId{"dxSongHistPrevButton", 922},
    CaptionId{"dxSongHistNextButton", 923},
};

// Display times in milliseconds: the short one goes with the one-line hint of mode 1, the long one
// with the full text.
constexpr int kShortHintMs = 2500;
constexpr int kLongHintMs = 7000;

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run and
// nothing is copied.
std::span<const CaptionId> MenuCaptionIds() { return kMenuCaptions; }
std::span<const CaptionId> ToolbarHintIds() { return kToolbarHints; }

HintText LoadHintText(uint16_t id, int hintMode) {
  // Mode 0 turns hints off, and returning here skips the string lookup altogether.
  if (hintMode == 0) return {};
  std::string text = LoadStringById(id);
  if (hintMode == 1) {
    // Keeps just the first line: "Play\r\nStarts the song" is cut to "Play\r" here and to "Play"
    // by the next step. The order matters, because the carriage return is at the end only once the
    // newline and what follows are gone. Text without a newline is kept whole.
    if (size_t nl = text.find('\n'); nl != std::string::npos) text.erase(nl);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return {text, kShortHintMs};
  }
  // Any mode other than 0 and 1 ends here, with line breaks left in the text.
  return {text, kLongHintMs};
}
