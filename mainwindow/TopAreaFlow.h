// How the blocks of the window's top area (tool bar, song boxes, playback
// boxes, timeline) share the width: in order, left to right, a block that
// does not fit beside the others starts a new row. A row's spare width goes
// to its blocks by stretch; a block wider than the whole width gets the
// whole width (it shrinks; the tool bar then shows its extension button).
//
// Pure layout arithmetic in pixels; no widgets.
#pragma once
#include <vector>

struct FlowBlock {
  int width = 0;    // wanted width (the size hint)
  int height = 0;   // wanted height
  int stretch = 0;  // share of the row's spare width (0: keeps its width)
  bool ownRow = false;  // always alone in its row
};

struct FlowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  int row = 0;
};

// Places for every block, within `width`; rows are `spacing` apart and
// as high as their highest block. Hidden blocks are passed as width 0 and
// height 0 by the caller and take no room.
std::vector<FlowPlace> FlowBlocks(const std::vector<FlowBlock>& blocks, int width, int spacing);
// The total height the blocks need at `width`.
int FlowHeight(const std::vector<FlowBlock>& blocks, int width, int spacing);
