/*
 * The chooser starts from the first pane's font and hands family and size to the apply step, which
 * stores them in the settings and then feeds the panes from there.
 */
#include "mainwindow/ui/HtmlFontChoice.h"

#include <QFontDialog>

#include "mainwindow/ui/ContentBrowser.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/TXQForm.h"

namespace {
constexpr size_t kFontNameLimit = 40;
}

void ApplyHtmlFont(const std::string& face, int pointSize, const std::vector<ContentBrowser*>& panes) {
  UserSettings.HTMLFontName = Utf8Prefix(face, kFontNameLimit);
  // A QFont sized in pixels reports a point size of -1, stored here as 0; 12 stays 12.
  UserSettings.HTMLFontSize = pointSize > 0 ? pointSize : 0;
  for (ContentBrowser* pane : panes) {
    if (!pane) continue;
    pane->SetDefaultFont(UserSettings.HTMLFontName, UserSettings.HTMLFontSize);
    pane->Reload();
  }
}

void ChooseHtmlFont(const std::vector<ContentBrowser*>& panes) {
  QFont start = !panes.empty() && panes.front() ? panes.front()->document()->defaultFont() : QFont();
  bool ok = false;
  QFont font = QFontDialog::getFont(&ok, start, ApplicationMainForm(), QString(),
                                    QFontDialog::DontUseNativeDialog);
  if (!ok) font = start;
  ApplyHtmlFont(font.family().toStdString(), font.pointSize(), panes);
}
