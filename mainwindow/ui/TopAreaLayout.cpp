/*
 * Arranges the top area's widgets in wrapping rows by turning each layout item into a FlowBlock
 * and leaving the row arithmetic to FlowHeight and FlowBlocks. Blocks keeps the order and number
 * of items_, so setGeometry can match place i to item i. Measuring and placing use the same
 * blocks, margins and spacing, so the height reported for a width fits the rows laid out at that
 * width.
 */
#include "mainwindow/ui/TopAreaLayout.h"

#include <QWidget>
#include <algorithm>

TopAreaLayout::TopAreaLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(4);
}

TopAreaLayout::~TopAreaLayout() {
  // Deleting a QWidgetItem doesn't delete its widget, which belongs to its parent widget.
  for (Entry& e : items_) delete e.item;
}

void TopAreaLayout::AddBlock(QWidget* widget, int stretch, bool ownRow) {
  addChildWidget(widget);
  items_.push_back({new QWidgetItem(widget), stretch, ownRow});
  invalidate();
}

// Items that come through Qt's general interface get no stretch and may share a row.
void TopAreaLayout::addItem(QLayoutItem* item) { items_.push_back({item, 0, false}); }

QLayoutItem* TopAreaLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[size_t(index)].item : nullptr;
}

QLayoutItem* TopAreaLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[size_t(index)].item;
  // The item is erased without being deleted: the caller owns it from here, and later items move
  // down one index.
  items_.erase(items_.begin() + index);
  return item;
}

std::vector<FlowBlock> TopAreaLayout::Blocks() const {
  std::vector<FlowBlock> blocks;
  for (const Entry& e : items_) {
    if (e.item->isEmpty()) {
      // A hidden widget still gets a block, an empty one, so that the indexes stay in step with
      // items_.
      blocks.push_back({});
      continue;
    }
    const QSize hint = e.item->sizeHint().expandedTo(e.item->minimumSize());
    blocks.push_back({hint.width(), hint.height(), e.stretch, e.ownRow});
  }
  return blocks;
}

QSize TopAreaLayout::sizeHint() const {
  // As wide as the widest block, as high as the rows are at that width.
  int width = 0;
  for (const FlowBlock& b : Blocks()) width = std::max(width, b.width);
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

QSize TopAreaLayout::minimumSize() const {
  // This covers a single row only: the largest minimum width and the largest preferred height. The
  // height for several rows comes from heightForWidth.
  int width = 0, height = 0;
  for (const Entry& e : items_) {
    if (e.item->isEmpty()) continue;
    width = std::max(width, e.item->minimumSize().width());
    height = std::max(height, e.item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

int TopAreaLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return FlowHeight(Blocks(), width - m.left() - m.right(), spacing()) + m.top() + m.bottom();
}

void TopAreaLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect r = rect.marginsRemoved(contentsMargins());
  const std::vector<FlowPlace> places = FlowBlocks(Blocks(), r.width(), spacing());
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].item->isEmpty()) continue;
    const FlowPlace& p = places[i];
    items_[i].item->setGeometry(QRect(r.x() + p.x, r.y() + p.y, p.width, p.height));
  }
}
