// The base class of the program's dialogs.
//
// Controls are addressed by item id, the dynamic property "tag" that the form
// layouts (resources/forms/*.ui) give them: OK is item 1, Cancel item 2, Help
// item 3. Item texts are UTF-8. Every form closed through the window system
// (close box, a Close button, code) follows the close rule: a modal form gets
// the result mrCancel, a modeless one is destroyed unless its close handler
// chooses otherwise.
#pragma once
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QCloseEvent;
class QKeyEvent;
class QShowEvent;

// Modal results (the values of the message-box results where they meet).
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// What closing a form does.
enum class CloseAction { None, Hide, Minimize, Free };

// Dialog look (set at start-up; ResetDialogGlobals for tests).
extern bool Use3DControls;           // kept for the settings; Qt's style decides the look
extern std::string JapaneseFontName;  // face for language 10
extern bool JapaneseFontAvailable;
// Sets the Japanese face ("Noto Sans CJK JP") and whether it is installed.
void PrepareJapaneseFontName();
void ResetDialogGlobals();

// The application's main form: owner of the file dialogs and the text
// viewer, disabled while a print-cancel box is up. Not owned.
QWidget* ApplicationMainForm();
void SetApplicationMainForm(QWidget* form);

// Help: the main window installs the handler that maps a help context to its
// help page. With none installed, help does nothing.
using HelpHandler = std::function<void(int helpContext)>;
HelpHandler SetHelpHandler(HelpHandler handler);
void ShowHelpContext(int helpContext);

// The close rule for any top-level form (TXQForm applies it itself): call
// from closeEvent with the form's close action.
void ApplyCloseRule(QWidget* form, QCloseEvent* event, CloseAction action);
// Closes a form through the window system (and so through its close rule).
void CloseFormFreeing(QWidget* form);

// The item id of a control (its "tag"); -1 when it has none.
int ItemIdOf(const QObject* control);

class TXQForm : public QDialog {
  Q_OBJECT
public:
  explicit TXQForm(QWidget* owner = nullptr);
  ~TXQForm() override;

  // Caption of every check box, radio button, group box, button, label and
  // edit with the id; text of every memo.
  void SetItemText(int id, const std::string& text);
  // Every memo, edit and label with the id.
  void SetItemCaption(const std::string& text, int id);
  void SetItemInt(int64_t value, int id);

  // The first memo or edit with the id checked as an integer in lo..hi (the
  // rules of CheckIntegerText on the whole trimmed text). Status 0 ok, 1 bad
  // character, 2 out of range, 3 empty or "-" alone; on an error the message
  // box is shown and the focus returns to the control; statuses 1 and 2
  // return current, 3 returns 0. No such control: status 1, current, no box.
  int64_t GetItemInt(int id, int64_t lo, int64_t hi, int64_t current, int& status);
  // The same without messages; the whole text, digits and a leading "-" only
  // (no blanks anywhere).
  int64_t GetItemIntQuiet(int id, int64_t lo, int64_t hi, int64_t current, int& status);
  // The first memo or edit with the id read as a note name (ParseNoteName).
  // Invalid: status 1, the "Data Entry Error" box (string 35), focus back,
  // defaultNote returned. Valid: status 0, the note, text normalised.
  int GetItemNote(int id, int& status, std::string& text, int defaultNote);
  int GetItemNoteQuiet(int id, int& status, std::string& text, int defaultNote);

  // The first control with the id, or nullptr.
  QWidget* FindItem(int id) const;
  // The child with that object name, or nullptr.
  QObject* FindItemByName(const QString& name) const;
  // The last control with the id, or nullptr.
  QWidget* GetItemHandle(int id) const;

  // A dialog-item message (shared/ui/ItemMessages.h) on the first control with
  // the id. `text` is the input of the setters and receives the result of the
  // getters (WM_GETTEXT of a memo: at most `value` characters). Results: the
  // check state, the item index, the text length (-1 for a bad index), the
  // found index (-1 none); 0 for every other message and control.
  intptr_t SendItemMessage(int id, uint32_t msg, std::string& text, intptr_t value);
  intptr_t SendItemMessage(int id, uint32_t msg, std::string_view text = {}, intptr_t value = 0);

  // With LocalizeDialogButtons: items 1, 2, 3 read strings 270, 271, 272.
  void LocalizeButtons();

  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }

  // What closing this form (modeless) does; Free unless changed.
  void SetCloseAction(CloseAction action) { closeAction_ = action; }
  CloseAction GetCloseAction() const { return closeAction_; }

  // Esc and the close box of a modal form end it with mrCancel; of a
  // modeless one, close it by the close rule.
  void reject() override;

protected:
  // May the form close? (The close query.)
  virtual bool CloseQuery() { return true; }
  // The close handler: may change the action.
  virtual void FormClose(CloseAction& action) { (void)action; }
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // F1 does what Help does: the visible Help button (item 3) when there is
  // one, else the form's help context when it has one.
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* FirstEditOrMemo(int id) const;
  int helpContext_ = 0;
  CloseAction closeAction_ = CloseAction::Free;
};
