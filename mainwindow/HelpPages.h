// Help pages: content pages named prefix + "H" + three digits + the
// language's suffix + ".HTM" ("KDH005.HTM", "KDH005B.HTM" in language 2),
// and which page each help context opens.
#pragma once
#include <string>
#include <string_view>

// Help contexts of the main window's own help keys (the dialogs' contexts
// are their own: 49153 the language dialog, 11 the MIDI drivers dialog).
inline constexpr int kHelpContextMainWindow = 1;   // F1, the Help button and menu entry
inline constexpr int kHelpContextMenu = 2;         // F1 while a menu is open
inline constexpr int kHelpContextOptions = 3;      // the program options dialog
inline constexpr int kHelpContextDriveDialog = 4;  // the CD-ROM drive dialog
inline constexpr int kHelpContextPagePrint = 10;   // bitmap print options

// "" for English, else the language's letter (LanguageIndex).
std::string HelpLanguageSuffix();
// The page a help context opens: contexts that are page numbers (1..999)
// open that page, 49153 page 5; any other context (the trivia dialog's,
// the event list's) opens the main help page 1.
int HelpPageForContext(int helpContext);
// SongFilePrefix + "H" + "%03d" + HelpLanguageSuffix() + ".HTM".
std::string HelpPageName(int page);
// The page's file through the content locator; when the language has no
// such page, the English one. "" when neither exists.
std::string HelpPagePath(int page);
// HelpPagePath of the context's page, else of the main help page; "" when
// the content has neither.
std::string HelpPathForContext(int helpContext);
// The page number of a help page's name (prefix + "H" + three digits, an
// optional language letter, ".HTM", any case); -1 for any other name.
int HelpPageOfName(std::string_view name);
// Where a link clicked in a help page goes when it names another help page:
// that page's file (the language's page, else the English one), anchor kept.
// "" for any other link or a page the content lacks.
std::string HelpLinkTarget(std::string_view href);
