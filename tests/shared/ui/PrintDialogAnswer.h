// Answers the system print dialog as a user without a printer does: "Print
// to File (PDF)" into the given file (Yes to its overwrite question), then Print.
#pragma once
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>
#include <string>

#include "tests/shared/ui/QtTestSupport.h"

// Once the next modal dialog is up. `seen` (optional) gets the dialog's class
// and the file it offered before it was changed.
struct PrintDialogSeen {
  std::string dialogClass;
  std::string offeredFile;
  bool answered = false;
};
inline void AnswerPrintDialog(const std::string& pdf, PrintDialogSeen* seen = nullptr) {
  WhenModal([pdf, seen](QWidget* d) {
    if (seen) seen->dialogClass = d->metaObject()->className();
    auto* dialog = qobject_cast<QPrintDialog*>(d);
    ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
    auto* printers = d->findChild<QComboBox*>("printers");
    ASSERT_NE(printers, nullptr);
    // No printer is installed: the file printer is the last entry.
    printers->setCurrentIndex(printers->count() - 1);
    auto* file = d->findChild<QLineEdit*>("filename");
    ASSERT_NE(file, nullptr);
    if (seen) seen->offeredFile = file->text().toStdString();
    file->setText(QString::fromStdString(pdf));
    // Should the dialog ask whether to overwrite the file, it asks inside
    // accept(): Yes. The watch ends with accept().
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
      if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        if (QAbstractButton* yes = question->button(QMessageBox::Yes)) yes->click();
    });
    watch.start(5);
    dialog->accept();
    watch.stop();
    if (seen) seen->answered = true;
  });
}
