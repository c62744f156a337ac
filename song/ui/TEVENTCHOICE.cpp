/*
 * Asks for an event kind with radio buttons and returns its status byte. kKinds ties each status
 * to its button and caption; a click stores the status in status_. ChooseEventKind calls Prepare
 * before exec to set the starting choice, then returns the status after OK.
 */
#include "song/ui/TEVENTCHOICE.h"

#include <QPushButton>
#include <QRadioButton>

#include "shared/StringTable.h"
#include "ui_TEVENTCHOICE.h"

namespace {
// The button is a pointer to member, so the constant table can name it before a dialog exists.
// Caption 0 keeps the layout's text.
struct Kind {
  uint8_t status;
  QRadioButton* Ui::TEVENTCHOICE::*button;
  uint16_t caption;  // translated caption
};
constexpr Kind kKinds[] = {
    {0x90, &Ui::TEVENTCHOICE::Note, 332},          {0xA0, &Ui::TEVENTCHOICE::KeyAftertouch, 333},
    {0xB0, &Ui::TEVENTCHOICE::ControlChange, 334}, {0xC0, &Ui::TEVENTCHOICE::ProgramChange, 335},
    {0xD0, &Ui::TEVENTCHOICE::ChannelAftertouch, 336}, {0xE0, &Ui::TEVENTCHOICE::PitchBend, 337},
    {127, &Ui::TEVENTCHOICE::Lyric, 0},
};
}  // namespace

TEVENTCHOICE::TEVENTCHOICE(QWidget* owner) : TXQForm(owner), ui_(std::make_unique<Ui::TEVENTCHOICE>()) {
  ui_->setupUi(this);
  for (const Kind& k : kKinds) {
    QRadioButton* b = (*ui_).*k.button;
    if (LocalizeCaptions && k.caption && HasStringId(k.caption)) b->setText(QString::fromStdString(LoadStringById(k.caption)));
    const uint8_t status = k.status;
    connect(b, &QRadioButton::clicked, this, [this, status] { status_ = status; });
  }
  if (LocalizeCaptions) {
    if (HasStringId(338)) ui_->GroupBox1->setTitle(QString::fromStdString(LoadStringById(338)));
    LocalizeButtons();
  }
  // Lyrics are not added here; the group shrinks by the button's height.
  ui_->Lyric->hide();
  // OK with nothing checked also closes; the caller then gets 0, as for Cancel.
  connect(ui_->OK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(ui_->Cancel, &QPushButton::clicked, this, &TEVENTCHOICE::reject);
  connect(ui_->Help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

TEVENTCHOICE::~TEVENTCHOICE() = default;

QRadioButton* TEVENTCHOICE::ButtonFor(uint8_t status) const {
  for (const Kind& k : kKinds)
    if (k.status == status) return (*ui_).*k.button;
  return nullptr;
}

void TEVENTCHOICE::Prepare(const std::string& caption, uint8_t preselected) {
  setWindowTitle(QString::fromStdString(caption));
  status_ = 0;
  // isVisibleTo works before the dialog is shown, where isVisible would be false. It turns down
  // the hidden lyric button.
  if (QRadioButton* b = ButtonFor(preselected); b && b->isVisibleTo(this)) {
    b->setChecked(true);
    b->setFocus(Qt::OtherFocusReason);
    // Set by hand because setChecked does not send clicked.
    status_ = preselected;
  }
}

uint8_t ChooseEventKind(const std::string& caption, uint8_t preselected, int helpContext, QWidget* owner) {
  TEVENTCHOICE dialog(owner);
  dialog.SetHelpContext(helpContext);
  dialog.Prepare(caption, preselected);
  if (dialog.exec() != mrOk) return 0;
  return dialog.Status();
}
