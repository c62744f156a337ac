// dialogshots OUTPUT_FOLDER: renders the own message box, the timed alert and a
// panel of rotary knobs as they appear on screen and saves them as PNGs.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "shared/MessageBox.h"
#include "shared/ui/TAlerterForm.h"
#include "shared/ui/TCustomKnob.h"
#include "shared/ui/TMSGCANCEL.h"
#include "shared/ui/TMsgBoxDlg.h"
#include "shared/ui/TXQForm.h"

namespace {

// Handling one event can post others, such as a layout request followed by a repaint, so the
// queues are emptied several times over. The count is fixed: this does not wait for timers that
// fall due later.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
}

// Settles the widget first, so that the grab and the printed size come from the finished layout.
// The picture format follows from the suffix of the name. A failed write is printed and returned
// as false, and the caller carries on.
bool Save(QWidget* w, const QDir& dir, const char* name) {
  Settle();
  const QString path = dir.filePath(name);
  const bool ok = w->grab().save(path);
  std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), w->width(), w->height());
  return ok;
}

// A panel like the mixer's: volume, pan, reverb and chorus knobs.
class KnobPanel : public TXQForm {
public:
  // Turns each entry of the table into one grid column: caption in row 0, knob in row 1, value in
  // row 2. The widgets have the panel as parent, which deletes them with itself.
  KnobPanel() {
    setWindowTitle("Part Settings");
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(18);
    struct Row {
      const char* caption;
      int min, max, value;
      TKnobColors color;
      int size;
    };
    // The values spread the pointers over the range: Reverb sits at its minimum, Chorus at its
    // maximum, Pan about the middle. Tuning at -3000 is 5192 steps above -8192, roughly 32 percent
    // of the way.
    const Row rows[] = {{"Volume", 0, 127, 100, knGray, 40},
                        {"Pan", -64, 63, 0, knWhite, 40},
                        {"Reverb", 0, 127, 0, knGray, 32},
                        {"Chorus", 0, 127, 127, knWhite, 32},
                        {"Tuning", -8192, 8191, -3000, knGray, 25}};
    int column = 0;
    for (const Row& r : rows) {
      auto* knob = new TCustomKnob(this);
      knob->SetKnobSize(r.size);
      knob->SetMinValue(r.min);
      knob->SetMaxValue(r.max);
      knob->SetCurrentValue(r.value);
      knob->SetColor(r.color);
      // The face takes the panel's own background colour.
      knob->SetFaceColor(palette().color(QPalette::Window));
      auto* caption = new QLabel(r.caption, this);
      auto* value = new QLabel(QString::number(r.value), this);
      caption->setAlignment(Qt::AlignCenter);
      value->setAlignment(Qt::AlignCenter);
      grid->addWidget(caption, 0, column, Qt::AlignHCenter);
      grid->addWidget(knob, 1, column, Qt::AlignCenter);
      grid->addWidget(value, 2, column, Qt::AlignHCenter);
      grid->setRowMinimumHeight(1, 44);
      ++column;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the first widget. It also removes Qt's own options from argv, so the count
  // below sees what is left.
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialogshots OUTPUT_FOLDER\n");
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  // Creates missing parent folders too, and succeeds when the folder already exists.
  if (!dir.mkpath(".")) return 1;
  bool ok = true;

  TMsgBoxDlg box;
  box.Prepare("The printer reported an error while printing page 3.\r\n\r\n"
              "Do you want to print the remaining pages?",
              "Keyfolio", MB_YESNOCANCEL | MB_ICONQUESTION);
  box.show();
  // With &= the call on the right runs even after an earlier failure, so one unwritten picture
  // does not stop the rest.
  ok &= Save(&box, dir, "own-message-box.png");
  box.hide();

  TMsgBoxDlg okBox;
  okBox.Prepare("Printing finished.", "Keyfolio", MB_OK);
  okBox.show();
  ok &= Save(&okBox, dir, "own-message-box-ok.png");
  okBox.hide();

  TMsgBoxDlg longBox;
  longBox.Prepare("/home/user/Keyfolio/Pages/Prelude in C major, page 12.bmp\r\n\r\n"
                  "File Already Exists.  Overwrite? The picture that is there now is replaced by the page "
                  "shown in the preview; pictures of the other pages are kept.",
                  "Save Page", MB_YESNO | MB_DEFBUTTON2);
  longBox.show();
  ok &= Save(&longBox, dir, "own-message-box-long.png");
  longBox.hide();

  TAlerterForm* alert = TAlerterForm::Instance();
  alert->ShowText("Number is out of range. The number should be between 1 and 16.", 7000);
  ok &= Save(alert, dir, "alert.png");
  // Called directly, so the picture need not wait for the timer.
  alert->TimerTick();  // the blink's second colour
  ok &= Save(alert, dir, "alert-blink.png");
  alert->hide();

  KnobPanel panel;
  panel.show();
  ok &= Save(&panel, dir, "knobs.png");

  TMSGCANCEL cancel(nullptr);
  cancel.setWindowTitle("Notation");
  cancel.SetText("Printing page 2 of 5...");
  cancel.show();
  ok &= Save(&cancel, dir, "print-cancel-box.png");
  cancel.ResultPosted = 1;
  return ok ? 0 : 1;
}
