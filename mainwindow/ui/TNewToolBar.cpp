/*
 * Builds the main window's button bar from one role table and carries each click to the command
 * registered for that role. The table supplies every button's caption, check behaviour and start
 * visibility, and its order is the bar's default order. A click goes from the action's triggered
 * signal through Triggered to the ToolbarCommands object, whose table form looks up a handler and
 * has fallbacks for two roles. Content placements later reveal further buttons and reorder the
 * bar, after which the button styles must be set again.
 */
#include "mainwindow/ui/TNewToolBar.h"

#include <QAction>
#include <QActionGroup>
#include <QProcess>
#include <QToolButton>
#include <algorithm>

#include "mainwindow/ui/ToolbarIcons.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {
constexpr uint16_t kStrNoBarArray = 817;
constexpr uint16_t kStrTunerFailed = 1214;
}  // namespace

const std::vector<ToolbarRoleInfo>& ToolbarRoles() {
  using R = ToolbarRole;
  // Fields: role, object name, caption string id, checkable, control command. Command 0 marks a
  // button visible from the start; the others stay hidden until a placement names their number.
  static const std::vector<ToolbarRoleInfo> roles = {
      {R::Play, "dxplaybutton", 9843, true, 0},
      {R::Stop, "dxstopbutton", 9844, false, 0},
      {R::Rewind, "dxRewindButton", 9846, false, 0},
      {R::PrevSong, "dxPrevSongButton", 9842, false, 0},
      {R::NextSong, "dxNextSongButton", 9841, false, 0},
      {R::Loop, "dxLoopButton", 9835, true, 0},
      {R::AllSongs, "dxAllSongsButton", 9822, true, 0},
      {R::Fav, "dxFavButton", 9827, true, 0},
      {R::HalfSpeed, "dxHalfSpeedButton", 9830, true, 0},
      {R::Mute, "dxMuteButton", 9838, true, 0},
      {R::Solo, "dxSoloButton", 9847, true, 0},
      {R::NView, "dxNButton", 9832, true, 0},
      {R::HView, "dxHButton", 9831, true, 0},
      {R::Trivia, "dxTriviaButton", 9850, false, 1},
      {R::WinMixer, "dxWinMixerButton", 9853, false, 2},
      {R::Help, "dxHelpButton", 9833, false, 3},
      {R::MidiOptions, "dxMIDIOptionsButton", 9825, false, 4},
      {R::GeneralOptions, "dxGeneralOptionsButton", 9826, false, 5},
      {R::AudioOptions, "dxAudioOptionsButton", 9824, false, 6},
      {R::VideoOptions, "dxVideoOptionsButton", 9852, false, 7},
      {R::MidiNotation, "dxMidiNotationButton", 9837, true, 8},
      {R::About, "dxAboutButton", 9821, false, 9},
      {R::VideoMode, "dxVideoModeButton", 9851, false, 10},
      {R::Guess, "dxGuessButton", 9828, false, 11},
      {R::Print, "dxPrintButton", 9845, false, 12},
      {R::Menu, "dxMenuButton", 9836, false, 13},
      {R::AudioControls, "dxAudioControlsButton", 9823, false, 16},
      {R::PrevPage, "dxPreviousPageButton", 9840, false, 17},
      {R::NextPage, "dxNextPageButton", 9839, false, 18},
      {R::HtmlFont, "dxHTMLFontButton", 9834, false, 19},
      {R::SongHistPrev, "dxSongHistPrevButton", 9849, false, 20},
      {R::SongHistNext, "dxSongHistNextButton", 9848, false, 21},
      {R::GuitarTuner, "dxGuitarTunerButton", 9829, false, 22},
  };
  return roles;
}

// A role absent from the table yields the first entry, Play, so the returned reference is valid
// for any argument.
const ToolbarRoleInfo& RoleInfo(ToolbarRole role) {
  for (const ToolbarRoleInfo& r : ToolbarRoles())
    if (r.role == role) return r;
  return ToolbarRoles().front();
}

// A registered handler takes precedence over the fallbacks. Without one, Guess shows a message,
// GuitarTuner starts the configured program, and other roles do nothing.
void ToolbarCommandTable::RunToolbarCommand(ToolbarRole role, bool checked) {
  const auto it = handlers_.find(role);
  if (it != handlers_.end() && it->second) {
    it->second(checked);
    return;
  }
  if (role == ToolbarRole::Guess) {
    ShowMessageText(LoadStringById(kStrNoBarArray));
  } else if (role == ToolbarRole::GuitarTuner) {
    bool started = false;
    // The first element is the program and the rest are its arguments. An empty list leaves
    // `started` false and so ends in the error message too.
    if (!tuner_.empty()) {
      const std::vector<std::string> args(tuner_.begin() + 1, tuner_.end());
      if (startDetached) {
        started = startDetached(tuner_.front(), args);
      } else {
        QStringList list;
        for (const std::string& a : args) list << QString::fromStdString(a);
        started = QProcess::startDetached(QString::fromStdString(tuner_.front()), list);
      }
    }
    if (!started) ShowErrorText(LoadStringById(kStrTunerFailed));
  }
}

TNewToolBar::TNewToolBar(ToolbarCommands* commands, QWidget* parent) : QToolBar(parent), commands_(commands) {
  setObjectName("dxBarManager1Bar1");
  setMovable(false);
  // Pictures where we draw one, the caption otherwise (StyleButtons).
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIconSize(QSize(24, 24));
  // Exclusive, so checking one view button releases the other.
  auto* views = new QActionGroup(this);
  views->setExclusive(true);
  for (const ToolbarRoleInfo& info : ToolbarRoles()) {
    auto* a = new QAction(QString::fromStdString(LoadStringById(info.caption)), this);
    a->setObjectName(info.objectName);
    a->setCheckable(info.checkable);
    a->setIcon(ToolbarIcon(info.role));
    a->setToolTip(a->text());
    a->setVisible(info.controlCommand == 0);
    if (info.role == ToolbarRole::NView || info.role == ToolbarRole::HView) views->addAction(a);
    const ToolbarRole role = info.role;
    // Bound to triggered, not toggled: setChecked from code moves a button without running its
    // command.
    connect(a, &QAction::triggered, this, [this, role](bool checked) { Triggered(role, checked); });
    actions_[role] = a;
    addAction(a);
  }
  actions_[ToolbarRole::NView]->setChecked(true);
  StyleButtons();
}

void TNewToolBar::SetCaptions(bool on) {
  captions_ = on;
  setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  StyleButtons();
}

void TNewToolBar::StyleButtons() {
  // An icon-only button without an icon would be an empty square.
  const Qt::ToolButtonStyle pictured = captions_ ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
  for (QAction* a : actions())
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(a)))
      button->setToolButtonStyle(a->icon().isNull() ? Qt::ToolButtonTextOnly : pictured);
}

void TNewToolBar::Triggered(ToolbarRole role, bool checked) {
  if (commands_ == nullptr) return;
  // Solo is released before Mute runs. setChecked does not emit triggered, so Solo's command has
  // to be called explicitly with false.
  if (role == ToolbarRole::Mute) {
    QAction* solo = actions_[ToolbarRole::Solo];
    if (solo->isChecked()) {
      solo->setChecked(false);
      commands_->RunToolbarCommand(ToolbarRole::Solo, false);
    }
  }
  commands_->RunToolbarCommand(role, checked);
}

// Starts from table order and applies the placements in sequence, so a later one can shift buttons
// placed earlier. Positions count hidden buttons as well.
void TNewToolBar::ApplyPlacements(const std::vector<TControlPlacement>& placements) {
  std::vector<QAction*> links;
  for (const ToolbarRoleInfo& info : ToolbarRoles()) links.push_back(actions_[info.role]);
  for (const TControlPlacement& p : placements) {
    const auto info = std::find_if(ToolbarRoles().begin(), ToolbarRoles().end(),
                                   [&](const ToolbarRoleInfo& r) { return r.controlCommand == p.Command; });
    if (info == ToolbarRoles().end()) continue;  // 14 and 15: boxes, not buttons
    QAction* a = actions_[info->role];
    a->setVisible(true);
    // Slot 0 means index 6, just after Loop: Trivia at slot 0 lands between Loop and AllSongs. A
    // target past the end leaves the button visible at its current position.
    const size_t target = static_cast<size_t>(p.Slot + 6);
    if (target >= links.size()) continue;
    links.erase(std::find(links.begin(), links.end(), a));
    links.insert(links.begin() + static_cast<std::ptrdiff_t>(target), a);
  }
  // Removing and re-adding sets the new order; the actions survive because the bar is their
  // parent. The bar makes new tool buttons for them, hence the restyling.
  for (QAction* a : links) removeAction(a);
  for (QAction* a : links) addAction(a);
  StyleButtons();
}

QAction* TNewToolBar::Action(ToolbarRole role) const {
  const auto it = actions_.find(role);
  return it == actions_.end() ? nullptr : it->second;
}

// Tests the action's own visibility, so the result does not depend on the bar being shown.
std::vector<ToolbarRole> TNewToolBar::VisibleOrder() const {
  std::vector<ToolbarRole> out;
  for (QAction* a : actions()) {
    if (!a->isVisible()) continue;
    for (const auto& [role, action] : actions_)
      if (action == a) out.push_back(role);
  }
  return out;
}
