/*
 * Lays blocks out in two passes: the first groups block indices into rows in their given order,
 * the second sets positions and shares out each row's spare width. FlowHeight runs the same layout
 * and takes the lowest edge, so the two agree on where rows break.
 */
#include "mainwindow/TopAreaFlow.h"

#include <algorithm>
#include <cstdint>

namespace {
bool Empty(const FlowBlock& b) { return b.width <= 0 && b.height <= 0; }
}  // namespace

std::vector<FlowPlace> FlowBlocks(const std::vector<FlowBlock>& blocks, int width, int spacing) {
  width = std::max(width, 0);
  std::vector<FlowPlace> places(blocks.size());
  // First the rows: which blocks share one.
  std::vector<std::vector<size_t>> rows;
  int used = 0;
  bool rowOwned = false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const FlowBlock& b = blocks[i];
    // A skipped block keeps its zeroed place, so results still match the input by index.
    if (Empty(b)) continue;
    const int need = std::min(b.width, width);
    // rowOwned closes the row behind an ownRow block, even if the next block would fit beside it.
    const bool fits = !rows.empty() && !rowOwned && !b.ownRow && used + spacing + need <= width;
    if (fits) {
      rows.back().push_back(i);
      used += spacing + need;
    } else {
      rows.push_back({i});
      used = need;
      rowOwned = b.ownRow;
    }
  }
  int y = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<size_t>& row = rows[r];
    int height = 0, stretch = 0, taken = 0;
    for (size_t i : row) {
      height = std::max(height, blocks[i].height);
      stretch += std::max(blocks[i].stretch, 0);
      taken += std::min(blocks[i].width, width);
    }
    taken += spacing * int(row.size() - 1);
    int spare = std::max(width - taken, 0);
    int x = 0;
    int given = 0, seen = 0;
    for (size_t i : row) {
      int w = std::min(blocks[i].width, width);
      if (stretch > 0 && blocks[i].stretch > 0) {
        // The running share keeps the row's total exact.
        seen += blocks[i].stretch;
        // Spare 10 over three blocks of stretch 1 gives running totals 3, 6 and 10, so shares of
        // 3, 3 and 4.
        const int share = int(int64_t(spare) * seen / stretch) - given;
        given += share;
        w += share;
      }
      places[i] = {x, y, w, height, int(r)};
      x += w + spacing;
    }
    y += height + spacing;
  }
  return places;
}

int FlowHeight(const std::vector<FlowBlock>& blocks, int width, int spacing) {
  int bottom = 0;
  for (const FlowPlace& p : FlowBlocks(blocks, width, spacing)) bottom = std::max(bottom, p.y + p.height);
  return bottom;
}
