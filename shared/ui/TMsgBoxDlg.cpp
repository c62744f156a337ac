#include "shared/ui/TMsgBoxDlg.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "ui_TMsgBoxDlg.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A caption from the table only where the table has the id.
void LocalizedCaption(QAbstractButton* b, uint16_t id) {
  if (HasStringId(id)) b->setText(Q(LoadStringById(id)));
}
}  // namespace

TMsgBoxDlg::TMsgBoxDlg(QWidget* owner) : TXQForm(owner), ui_(std::make_unique<Ui::TMsgBoxDlg>()) {
  ui_->setupUi(this);
  // The memo reads like text on the dialog, not like an entry field.
  ui_->Text->viewport()->setAutoFillBackground(false);
  ui_->Text->setBackgroundVisible(false);
  if (LocalizeCaptions) {
    LocalizedCaption(ui_->CheckBox1, 4012);
    LocalizedCaption(ui_->OK, 4013);
    LocalizedCaption(ui_->Cancel, 4014);
    LocalizedCaption(ui_->Cancel2, 4015);
  }
  connect(ui_->OK, &QPushButton::clicked, this, [this] { done(okResult_); });
  connect(ui_->Cancel, &QPushButton::clicked, this, [this] { done(cancelResult_); });
  connect(ui_->Cancel2, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

TMsgBoxDlg::~TMsgBoxDlg() = default;

int TMsgBoxDlg::ResultOf(const QPushButton* b) const {
  if (b == ui_->OK) return okResult_;
  if (b == ui_->Cancel) return cancelResult_;
  if (b == ui_->Cancel2) return IDCANCEL;
  return 0;
}

void TMsgBoxDlg::Prepare(const std::string& text, const std::string& caption, unsigned type) {
  ui_->CheckBox1->hide();
  QString t = Q(text);
  t.replace("\r\n", "\n");
  ui_->Text->setPlainText(t);
  setWindowTitle(Q(caption));

  ui_->Cancel->show();
  const bool secondDefault = type & MB_DEFBUTTON2;
  ui_->OK->setDefault(!secondDefault);
  ui_->Cancel->setDefault(secondDefault);

  const unsigned buttons = type & 7u;
  if (buttons == MB_OK) {
    ui_->Cancel->hide();
    ui_->Cancel->setDefault(false);
    ui_->OK->setDefault(true);  // the only button answers Enter
  }
  if (type & 4u) {
    okResult_ = IDYES;
    cancelResult_ = IDNO;
  } else {
    okResult_ = IDOK;
    cancelResult_ = IDCANCEL;
  }
  if ((type & 3u) == 3u) {
    okResult_ = IDYES;
    cancelResult_ = IDNO;
    ui_->Cancel2->show();
  } else {
    ui_->Cancel2->hide();
  }
  // The default button holds the focus, so Space presses it as Enter does;
  // the text takes none (no caret in it).
  (ui_->Cancel->isDefault() ? ui_->Cancel : ui_->OK)->setFocus(Qt::OtherFocusReason);
  if (okResult_ == IDOK) ui_->OK->setText(Q(LoadStringById(270)));
  if (cancelResult_ == IDCANCEL) ui_->Cancel->setText(Q(LoadStringById(271)));

  // Size the memo to its text: a comfortable width, at most about 15 lines
  // (longer texts scroll).
  const QFontMetrics fm(ui_->Text->font());
  int widest = 0;
  for (const QString& line : t.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  QTextDocument doc;
  doc.setDefaultFont(ui_->Text->font());
  doc.setDocumentMargin(ui_->Text->document()->documentMargin());
  doc.setPlainText(t);
  const int width = std::clamp(int(widest + 2 * doc.documentMargin()) + 24, 300, 460);
  doc.setTextWidth(width - 16);  // as the memo wraps, with room for its cursor
  const int height = std::min(int(doc.size().height()) + 6, 15 * fm.lineSpacing());
  ui_->Text->setFixedSize(width, height);
  adjustSize();
}

int ShowOwnMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  TMsgBoxDlg dialog;
  dialog.Prepare(text, caption, type);
  const int r = dialog.exec();
  return r == IDOK || r == IDCANCEL || r == IDYES || r == IDNO ? r : IDCANCEL;
}
