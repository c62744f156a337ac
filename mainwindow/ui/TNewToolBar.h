// The new tool bar: one action per button role, in the order the content's
// CONTROL= lines give. The buttons of CONTROL= commands 1..22 show only when
// a line places them; the transport and view buttons always show.
//
// Every action runs its role's command through ToolbarCommands, which the
// main window implements; ToolbarCommandTable is a table of handlers that
// does nothing for a role without one, so roles whose handlers arrive later
// just get theirs added.
//
// Window thread only.
#pragma once
#include <QToolBar>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/ContentDefinition.h"

class QAction;

enum class ToolbarRole {
  Play, Stop, Rewind, PrevSong, NextSong, Loop, AllSongs, Fav, HalfSpeed, Mute, Solo, NView, HView,
  // CONTROL= commands, in their numbers' order (14 and 15 are boxes, not buttons)
  Trivia, WinMixer, Help, MidiOptions, GeneralOptions, AudioOptions, VideoOptions, MidiNotation, About,
  VideoMode, Guess, Print, Menu, AudioControls, PrevPage, NextPage, HtmlFont, SongHistPrev, SongHistNext,
  GuitarTuner,
};

struct ToolbarRoleInfo {
  ToolbarRole role;
  const char* objectName;  // the button's established name
  uint16_t caption;        // string id
  bool checkable;          // keeps a pressed state
  int controlCommand;      // CONTROL= command number, 0 for the buttons always shown
};
const std::vector<ToolbarRoleInfo>& ToolbarRoles();
const ToolbarRoleInfo& RoleInfo(ToolbarRole role);

class ToolbarCommands {
public:
  virtual ~ToolbarCommands() = default;
  // checked: the action's pressed state after the click.
  virtual void RunToolbarCommand(ToolbarRole role, bool checked) = 0;
};

// Handlers by role. Built in: Guess shows string 817; the guitar tuner starts
// the configured program with its arguments (no shell), and shows string
// 1214 when none is configured or it does not start.
class ToolbarCommandTable : public ToolbarCommands {
public:
  using Handler = std::function<void(bool checked)>;
  void Set(ToolbarRole role, Handler handler) { handlers_[role] = std::move(handler); }
  // True when a handler is set for the role.
  bool Has(ToolbarRole role) const {
    const auto it = handlers_.find(role);
    return it != handlers_.end() && it->second;
  }
  // Program and arguments; empty: no tuner.
  void SetTunerCommand(std::vector<std::string> command) { tuner_ = std::move(command); }
  void RunToolbarCommand(ToolbarRole role, bool checked) override;
  // Starts a program detached; false when it did not start. Tests replace it.
  std::function<bool(const std::string& program, const std::vector<std::string>& args)> startDetached;

private:
  std::map<ToolbarRole, Handler> handlers_;
  std::vector<std::string> tuner_;
};

class TNewToolBar : public QToolBar {
  Q_OBJECT
public:
  TNewToolBar(ToolbarCommands* commands, QWidget* parent = nullptr);
  // Orders and shows the actions: each placement (command c at slot s, in
  // file order) moves its button to position s + 6 of the bar's links.
  void ApplyPlacements(const std::vector<TControlPlacement>& placements);
  QAction* Action(ToolbarRole role) const;
  // The visible actions' roles, left to right.
  std::vector<ToolbarRole> VisibleOrder() const;
  // Captions under the pictures ("Tool bar captions"), or pictures alone.
  void SetCaptions(bool on);
  bool Captions() const { return captions_; }

private:
  void Triggered(ToolbarRole role, bool checked);
  void StyleButtons();
  ToolbarCommands* commands_;
  std::map<ToolbarRole, QAction*> actions_;
  bool captions_ = false;
};
