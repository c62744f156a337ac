/*
 * Shows the song's events in a single modeless window and turns keys, buttons and scroll actions
 * into calls on model_. The model holds the rows, the selection and the scroll place; the widgets
 * only picture it, and Render copies its state to them after a change. Ins and Change bring the
 * model up to date, end a transmitted note, run their dialogs and only then change the song
 * through the model. gWindow and EventListOpen tell other code whether the window is there.
 */
#include "song/ui/TEventList.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

#include "platform/ui/Pump.h"
#include "shared/StringTable.h"
#include "song/SongModel.h"
#include "song/ui/TEVENT.h"
#include "song/ui/TEVENTCHOICE.h"

uint8_t EventListOpen = 0;

namespace {
// A QPointer turns null by itself when the window is deleted.
QPointer<TEventList> gWindow;
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Supplies a wait function if none was given and wraps post so that the last argument of
// WM_NOTIFY_VIEWS becomes this window. Other messages pass unchanged, and an empty post stays
// empty.
EventListHooks WindowHooks(EventListHooks hooks, TEventList* window) {
  if (!hooks.wait) hooks.wait = [](int ms) { WaitMsPumping(ms); };
  // The views' notice names this window as its sender, so it is not refreshed twice.
  if (hooks.post)
    hooks.post = [post = std::move(hooks.post), window](uint32_t msg, uintptr_t w, intptr_t l) {
      post(msg, w, msg == WM_NOTIFY_VIEWS ? reinterpret_cast<intptr_t>(window) : l);
    };
  return hooks;
}
}  // namespace

TEventList* EventListWindow() { return gWindow.data(); }

// The hooks count only when the window is created; a later call brings the existing window to the
// front and drops its own.
TEventList* OpenEventList(QWidget* owner, EventListHooks hooks) {
  if (!gWindow) gWindow = new TEventList(owner, std::move(hooks));
  gWindow->show();
  gWindow->raise();
  gWindow->activateWindow();
  return gWindow.data();
}

TEventList::TEventList(QWidget* owner, EventListHooks hooks)
    : TXQForm(owner), model_(WindowHooks(std::move(hooks), this)) {
  setWindowFlag(Qt::Window);
  setModal(false);
  SetHelpContext(kEventListHelpContext);
  EventListOpen = 1;
  gWindow = this;

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFontMetrics fm(fixed);
  cw_ = std::max(fm.horizontalAdvance(QLatin1Char('0')), 1);
  ch_ = std::max(fm.height(), 1);
  itemHeight_ = ch_ + 2;
  // The list is 50 characters wide plus the item view's own margins, so a
  // whole line shows; everything right of it moves by the same margin.
  listWidth_ = cw_ * 50 + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2) + 2;

  header_ = new QLabel(Q(LoadStringById(707)), this);
  header_->setFont(fixed);
  header_->setGeometry(20, 2, cw_ * 44, ch_ + 4);
  list_ = new QListWidget(this);
  list_->setFont(fixed);
  list_->setObjectName("LB1");
  // The list holds just the rows that fit, so its own scroll bars have no use; scroll_ stands for
  // the place in the whole event list.
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setUniformItemSizes(true);
  list_->setTextElideMode(Qt::ElideNone);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->installEventFilter(this);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName("ScrollBar1");
  scroll_->setRange(1, EventListModel::kScrollMax);
  scroll_->setPageStep(1000);
  const uint16_t captions[5] = {702, 703, 704, 705, 706};
  const char* names[5] = {"InsButton", "DelButton", "ChangeButton", "TransmitButton", "SilenceButton"};
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = new QPushButton(Q(LoadStringById(captions[i])), this);
    buttons_[i]->setObjectName(names[i]);
    // Otherwise Enter could press a button in a dialog, while here it means Change.
    buttons_[i]->setAutoDefault(false);
    buttons_[i]->setGeometry(listWidth_ + 60, 30 + 35 * i, cw_ * 10, 30);
  }
  connect(buttons_[0], &QPushButton::clicked, this, &TEventList::Ins);
  connect(buttons_[1], &QPushButton::clicked, this, &TEventList::Del);
  connect(buttons_[2], &QPushButton::clicked, this, &TEventList::Change);
  connect(buttons_[3], &QPushButton::clicked, this, &TEventList::Transmit);
  connect(buttons_[4], &QPushButton::clicked, this, &TEventList::Silence);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (rendering_) return;
    model_.ClickRow(list_->row(item));
    Render();
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Change(); });
  connect(scroll_, &QScrollBar::actionTriggered, this, &TEventList::OnScrollAction);

  // Opens with the largest row count; ApplyLayout then reduces it to what fits the window.
  model_.Open(EventListModel::kMaxRows);
  setWindowTitle(Q(model_.Caption()));
  // A hidden widget gets its resizeEvent only when it is shown, hence the direct ApplyLayout call.
  resize(listWidth_ + cw_ * 12 + 60, ch_ + 18 + 25 * itemHeight_);
  ApplyLayout();
}

TEventList::~TEventList() {
  if (gWindow == this) gWindow = nullptr;
  EventListOpen = 0;
}

bool TEventList::Playing() const { return Switches && Switches->Playing != 0; }

// Fits whole rows into the height, from 2 to kMaxRows. With ch_ = 16 a row is 18 high: a height of
// 434 leaves 400, so 22 rows are shown and 4 pixels stay unused. The model is told only when the
// count changes.
void TEventList::ApplyLayout() {
  int h = height() - (ch_ + 18);
  h = std::clamp(h, 2 * itemHeight_, EventListModel::kMaxRows * itemHeight_);
  const int rows = h / itemHeight_;
  const int frame = 2 * list_->frameWidth();
  list_->setGeometry(20, ch_ + 8, listWidth_ + frame, rows * itemHeight_ + frame);
  scroll_->setGeometry(listWidth_ + 22 + frame, ch_ + 7, 25, rows * itemHeight_ + frame);
  if (rows != model_.RowCount()) model_.SetRowCount(rows);
  Render();
}

// Matches the item count to the model's rows and rewrites each item in place. Signals are blocked
// and rendering_ is set so that these changes are not taken for the user's.
void TEventList::Render() {
  rendering_ = true;
  QSignalBlocker blockList(list_);
  const int rows = model_.RowCount();
  while (list_->count() > rows) delete list_->takeItem(list_->count() - 1);
  while (list_->count() < rows) {
    auto* item = new QListWidgetItem(list_);
    item->setSizeHint(QSize(listWidth_, itemHeight_));
  }
  for (int i = 0; i < rows; ++i) {
    const EventListRow& r = model_.Row(i);
    QListWidgetItem* item = list_->item(i);
    item->setText(Q(r.text));
    // Ordinal 0 marks a row without an event; it can be neither selected nor clicked.
    item->setFlags(r.ordinal != 0 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
  }
  list_->setCurrentRow(model_.SelectedRow());
  {
    QSignalBlocker blockScroll(scroll_);
    // The bar's range begins at 1, so a position of 0 is raised.
    scroll_->setValue(std::max(model_.ScrollPosition(), 1));
  }
  rendering_ = false;
}

void TEventList::FollowPlayPosition() {
  model_.FollowPlayPosition();
  Render();
}

// A refresh has the model update its rows and renews the title; a rerender only draws what the
// model already holds.
void TEventList::HandleMessage(uint32_t msg, uintptr_t, intptr_t) {
  if (msg == WM_EVENTLIST_REFRESH) {
    model_.Refresh();
    setWindowTitle(Q(model_.Caption()));
    Render();
  } else if (msg == WM_EVENTLIST_RERENDER) {
    Render();
  }
}

void TEventList::ShowTrack(int track) {
  const bool changed = model_.Sync();  // clicks made on a track already listed
  // AddTrack stands first so that it runs even when Sync has already found a change.
  if (!model_.AddTrack(track) && !changed) return;
  setWindowTitle(Q(model_.Caption()));
  Render();
}

// Each action moves the model, and the bar is then set to where the model really went. The
// scrolling_ flag is needed because setSliderPosition can trigger an action of its own and call
// this again.
void TEventList::OnScrollAction(int action) {
  if (scrolling_) return;
  scrolling_ = true;
  bool done = false;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: done = model_.LineDown(); break;
    case QAbstractSlider::SliderSingleStepSub: done = model_.LineUp(); break;
    case QAbstractSlider::SliderPageStepAdd: done = model_.PageDown(); break;
    case QAbstractSlider::SliderPageStepSub: done = model_.PageUp(); break;
    case QAbstractSlider::SliderToMinimum: done = model_.Home(); break;
    case QAbstractSlider::SliderToMaximum: done = model_.End(); break;
    case QAbstractSlider::SliderMove: {
      setCursor(Qt::WaitCursor);
      // When actionTriggered arrives, Qt has updated sliderPosition but not yet value, so the
      // position is what must be read.
      done = model_.ScrollTo(scroll_->sliderPosition());
      unsetCursor();
      break;
    }
    default: break;
  }
  (void)done;
  // The bar shows the list's place (unchanged while playing).
  Render();
  // Sets back the position Qt had chosen; otherwise Qt would take it as the bar's new value after
  // this handler.
  scroll_->setSliderPosition(std::max(model_.ScrollPosition(), 1));
  scrolling_ = false;
}

// Returns true when the key was used. Sync comes first so that the key acts on the current
// selection. The cases that return early call methods that do their own drawing or need none.
bool TEventList::HandleKey(int key) {
  if (model_.Sync()) Render();
  // Any key but T first ends a transmitted note.
  if (key != Qt::Key_T) model_.Silence();
  switch (key) {
    case Qt::Key_Down: model_.ArrowDown(); break;
    case Qt::Key_Up: model_.ArrowUp(); break;
    case Qt::Key_PageDown: model_.PageDown(); break;
    case Qt::Key_PageUp: model_.PageUp(); break;
    case Qt::Key_Home: model_.Home(); break;
    case Qt::Key_End: model_.End(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_C: Change(); return true;
    case Qt::Key_Insert:
    case Qt::Key_I: Ins(); return true;
    case Qt::Key_Delete:
    case Qt::Key_D: Del(); return true;
    case Qt::Key_T: Transmit(); return true;
    case Qt::Key_F1: ShowHelpContext(HelpContext()); return true;
    default: return false;
  }
  Render();
  return true;
}

// Catches keys before the list widget does: it would move its own selection on the arrows and
// search on letters, past the model. Keys HandleKey does not use go on to the list.
bool TEventList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (HandleKey(k->key())) return true;
  }
  return TXQForm::eventFilter(watched, event);
}

void TEventList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {  // a tool window: Esc does not close it
    event->ignore();
    return;
  }
  if (!HandleKey(event->key())) TXQForm::keyPressEvent(event);
}

void TEventList::resizeEvent(QResizeEvent* event) {
  TXQForm::resizeEvent(event);
  // A minimized window keeps its row count.
  if (!isMinimized()) ApplyLayout();
}

void TEventList::changeEvent(QEvent* event) {
  // A transmitted note ends when the window loses activation, as it also does when another window
  // takes over.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) model_.Silence();
  TXQForm::changeEvent(event);
}

void TEventList::FormClose(CloseAction& action) {
  model_.Silence();
  action = CloseAction::Free;
  // Cleared at the close itself, without waiting for the destructor.
  EventListOpen = 0;
}

void TEventList::Ins() {
  if (Playing()) return;
  if (model_.Sync()) Render();
  model_.Silence();
  int track = 1;
  // Fills track and returns a copy of the reference event, from which the new event is built once
  // its kind is known.
  const TEventNode reference = model_.InsertReference(track);
  const uint8_t kind = ChooseEventKind(LoadStringById(kStrEventToAdd), 0x90, HelpContext(), this);
  if (kind == 0) return;
  TEventNode e = model_.NewEventOfKind(kind, reference);
  int look = kLookNormal;
  // Delete in the editor counts as Cancel here, since the event is not in the song yet.
  if (EditEvent(e, HelpContext(), track, look, this) != kEditEventOk) return;
  model_.InsertNew(track, e, look);
  Render();
}

void TEventList::Del() {
  if (Playing()) return;
  model_.DeleteRow(model_.SelectedRow());
  Render();
}

void TEventList::Change() {
  if (Playing()) return;
  if (model_.Sync()) Render();
  model_.Silence();
  const int row = model_.SelectedRow();
  const EventListRow& r = model_.Row(row);
  // An empty row has no event to change.
  if (r.event == kNilNode) return;
  // The dialog works on a copy; the song changes only through ChangeRow or DeleteRow below. The
  // track is copied too, so the row reference is not needed after the dialog.
  TEventNode copy = Node(r.event);
  int look = model_.SelectedLook();
  const int track = r.track;
  switch (EditEvent(copy, HelpContext(), track, look, this)) {
    case kEditEventOk: model_.ChangeRow(row, copy, look); break;
    case kEditEventDelete: model_.DeleteRow(row); break;
    default: break;
  }
  Render();
}

void TEventList::Transmit() {
  model_.Transmit();
  Render();
}

void TEventList::Silence() { model_.Silence(); }
