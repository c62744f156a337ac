/*
 * Object names are looked up in caption tables, and the rows found give menu titles, action texts
 * and tool tips. Hints go to tool-bar actions and their buttons first, then to the window's other
 * named widgets; all of them share one event filter, which mutes the tips that are empty.
 */
#include "mainwindow/ui/LocalizedCaptions.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include "mainwindow/WindowCaptions.h"
#include "shared/SettingsBinary.h"
#include "shared/StringTable.h"

namespace {

constexpr const char* kNoHint = "keyfolioNoHint";

// The match is exact and the first row wins; null, also for an unnamed object, tells the callers
// to leave that object as it is.
const CaptionId* Find(std::span<const CaptionId> table, const QString& name) {
  if (name.isEmpty()) return nullptr;
  const QByteArray utf8 = name.toUtf8();
  const std::string_view n(utf8.constData(), size_t(utf8.size()));
  for (const CaptionId& row : table)
    if (row.objectName == n) return &row;
  return nullptr;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Hint mode "None": a tool button falls back to its action's text when the
// tip is empty, so the tip event itself is dropped.
class HintSwitch : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::ToolTip && watched->property(kNoHint).toBool();
  }
};

HintSwitch* SwitchOf(QWidget& window) {
  // No meta-object of its own: found by its C++ type.
  for (QObject* child : window.children())
    if (auto* s = dynamic_cast<HintSwitch*>(child)) return s;
  // As a child of the window it is found again by the next call and deleted with the window.
  return new HintSwitch(&window);
}

void ApplyHint(QWidget* widget, const HintText& hint, HintSwitch* hints) {
  // Hints may be set repeatedly; the filter still ends up installed once.
  widget->removeEventFilter(hints);
  widget->installEventFilter(hints);
  widget->setProperty(kNoHint, hint.text.empty());
  widget->setToolTip(Q(hint.text));
  widget->setToolTipDuration(hint.displayMs);
}

}  // namespace

void LocalizeMenuCaptions(QWidget& window) {
  for (QMenu* menu : window.findChildren<QMenu*>())
    if (const CaptionId* row = Find(MenuCaptionIds(), menu->objectName())) menu->setTitle(Q(LoadStringById(row->id)));
  for (QAction* action : window.findChildren<QAction*>())
    if (const CaptionId* row = Find(MenuCaptionIds(), action->objectName()))
      action->setText(Q(LoadStringById(row->id)));
}

void SetToolbarHints(QWidget& window, bool videoSong) {
  HintSwitch* hints = SwitchOf(window);
  auto hintFor = [videoSong](const CaptionId& row) {
    const uint16_t id = videoSong && row.objectName == kNotationButtonName ? kStrVideoSongNotationHint : row.id;
    return LoadHintText(id, Options.HintMode);
  };
  for (QToolBar* bar : window.findChildren<QToolBar*>())
    for (QAction* action : bar->actions()) {
      const CaptionId* row = Find(ToolbarHintIds(), action->objectName());
      if (!row) continue;
      const HintText hint = hintFor(*row);
      // The action goes first: a tool button copies its default action's tip whenever the action
      // changes, which would overwrite a tip already set on the button.
      action->setToolTip(Q(hint.text));
      if (QWidget* button = bar->widgetForAction(action)) ApplyHint(button, hint, hints);
    }
  // The window's own boxes, not those of a dialog it owns (the options dialog has a CentsSpin too).
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (widget->window() == &window)
      if (const CaptionId* row = Find(ToolbarHintIds(), widget->objectName())) ApplyHint(widget, hintFor(*row), hints);
}
