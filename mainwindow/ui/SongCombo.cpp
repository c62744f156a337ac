/*
 * Titles and song numbers are parallel lists, paired by index.
 */
#include "mainwindow/ui/SongCombo.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "content/ContentDefinition.h"
#include "mainwindow/SongSelection.h"

void FillSongCombo(QComboBox& box, const SongBoxContents& contents) {
  // Clearing and the first added row both change the current index.
  QSignalBlocker quiet(&box);
  box.clear();
  for (size_t i = 0; i < contents.items.size(); ++i)
    box.addItem(QString::fromStdString(ContentText(contents.items[i])), int(contents.songs[i]));
}
