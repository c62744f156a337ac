// The overview strip of the timeline drawn with QPainter, and the overview
// built under the progress box.
//
// Threads: the window thread.
#pragma once
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <filesystem>

#include "audio/Overview.h"

// With `bitmap` (the song's ".OVB" picture, when OverviewBitmapLoaded): the
// picture copied to the rectangle's top left at the rectangle's size, not
// scaled. Otherwise the centre line and, for column i = 1..620 at
// x = left + i, a line from the centre up by the negative peak's share of
// the half height and down by the positive peak's, in the painter's pen.
// `rect` spans top..top + height (the bottom edge exclusive).
void DrawOverview(QPainter& painter, const QRect& rect, const OverviewBytes& columns = OverviewColumns,
                  const QPixmap* bitmap = nullptr);

// LoadOrBuildOverview with the progress box (string 244 as its caption) on
// `owner`, shown only when the file must be built; Cancel writes nothing.
OverviewResult LoadOrBuildOverviewWithGauge(const std::filesystem::path& base, const std::filesystem::path& cacheFolder,
                                            QWidget* owner);
