// Helpers that work on controls and on the window system: control texts,
// the entry checks of edit controls, keys, the cursor, the task bar.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

class QComboBox;
class QFontMetrics;
class QWidget;

// Caption or text of a check box, radio button, group box, button, label,
// edit or memo; "" for anything else.
std::string GetControlText(const QWidget* control);
void AddComboItem(QComboBox* combo, const std::string& text);
// With captions from the table (LocalizeCaptions), each button, group box or
// label takes its id's text; one the table has no text for keeps its own.
void CaptionsFromTable(std::initializer_list<std::pair<QWidget*, uint16_t>> captions);

// The integer check of an edit or memo's text (CheckIntegerText). The range
// error shows as a seven-second alert, the other errors as boxes; after any
// error the focus returns to the control. Returns as ValidateIntegerText.
int64_t ValidateIntegerEdit(QWidget* edit, int64_t lo, int64_t hi, int64_t current, int& status);
// A real number (CheckFloatText): errors as boxes titled string 30, focus back.
// Returns the value, or current on an error.
double ValidateFloatEdit(QWidget* edit, int& status, double current, double lo, double hi);

// Keys held right now (Shift, Ctrl; the virtual keys of Shift 0x10, Ctrl
// 0x11, Alt 0x12 and the mouse buttons 1, 2, 4). Qt cannot ask for the state
// of other keys: IsVirtualKeyDown gives false for them.
bool IsShiftDown();
bool IsCtrlDown();
bool IsVirtualKeyDown(int key);

// The system cursors the program uses: the busy cursor while working, the
// arrow after.
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_WAIT = 32514;
void SetStockCursor(int id);
// The busy cursor on (true) or the arrow again (false): for a reader's `busy` hook.
void ShowBusyCursor(bool busy);

// Height taken from the primary screen by panels (screen minus available
// height); at least 0.
int GetTaskbarHeight();

// Extent of the first `count` characters as height x 65,536 + width.
int64_t GetTextExtentPacked(const QFontMetrics& metrics, const std::string& text, int count);
