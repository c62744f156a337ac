#include <gtest/gtest.h>

#include "mainwindow/TopAreaFlow.h"

namespace {
struct Row {
  const char* name;
  int width;
  std::vector<FlowBlock> blocks;
  std::vector<FlowPlace> places;
};

// Tool bar (stretch), timeline (fixed), song boxes (stretch), control row (fixed).
std::vector<FlowBlock> TopArea(int controls) {
  return {{560, 40, 1, false}, {700, 30, 0, false}, {420, 26, 1, false}, {controls, 26, 0, false}};
}
}  // namespace

TEST(TopAreaFlow, BlocksWrapByWidthAndShareTheSpare) {
  const Row rows[] = {
      // Wide: bar and timeline share the first row, the boxes the second.
      {"1280", 1280, TopArea(300),
       {{0, 0, 576, 40, 0}, {580, 0, 700, 40, 0}, {0, 44, 976, 26, 1}, {980, 44, 300, 26, 1}}},
      // 800: nothing shares a row but the stretch fills each.
      {"800", 800, TopArea(500),
       {{0, 0, 800, 40, 0}, {0, 44, 700, 30, 1}, {0, 78, 800, 26, 2}, {0, 108, 500, 26, 3}}},
      // Wider than the whole width: the block gets the width, no more; an
      // exact fit still shares the row.
      {"narrow", 500, TopArea(76),
       {{0, 0, 500, 40, 0}, {0, 44, 500, 30, 1}, {0, 78, 420, 26, 2}, {424, 78, 76, 26, 2}}},
      // Hidden blocks take no room; an own-row block shares with nobody.
      {"hidden and own row", 1280, {{560, 40, 0, true}, {0, 0, 1, false}, {300, 26, 0, false}},
       {{0, 0, 560, 40, 0}, {0, 0, 0, 0, 0}, {0, 44, 300, 26, 1}}},
      // Two stretches split an odd spare exactly.
      {"odd spare", 105, {{10, 5, 1, false}, {10, 5, 2, false}},
       {{0, 0, 37, 5, 0}, {41, 0, 64, 5, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<FlowPlace> got = FlowBlocks(r.blocks, r.width, 4);
    ASSERT_EQ(got.size(), r.places.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].x, r.places[i].x);
      EXPECT_EQ(got[i].y, r.places[i].y);
      EXPECT_EQ(got[i].width, r.places[i].width);
      EXPECT_EQ(got[i].height, r.places[i].height);
      EXPECT_EQ(got[i].row, r.places[i].row);
    }
  }
}

TEST(TopAreaFlow, HeightIsTheRowsAndTheirSpacing) {
  EXPECT_EQ(FlowHeight(TopArea(300), 1280, 4), 40 + 4 + 26);
  EXPECT_EQ(FlowHeight(TopArea(76), 500, 4), 40 + 4 + 30 + 4 + 26);
  EXPECT_EQ(FlowHeight(TopArea(500), 800, 4), 40 + 4 + 30 + 4 + 26 + 4 + 26);
  EXPECT_EQ(FlowHeight({}, 800, 4), 0);
  EXPECT_EQ(FlowHeight(TopArea(300), 0, 4), 40 + 4 + 30 + 4 + 26 + 4 + 26);
}
