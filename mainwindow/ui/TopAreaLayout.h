// The layout of the window's top area: its blocks flow into as many rows as
// the width needs (FlowBlocks), so the bar and the boxes fit at 800 pixels
// as well as at 1280 and more. Height for width: the window gives the page
// area what the rows leave.
//
// Window thread only. Owns its layout items (as every QLayout).
#pragma once
#include <QLayout>
#include <QList>
#include <vector>

#include "mainwindow/TopAreaFlow.h"

class TopAreaLayout : public QLayout {
public:
  explicit TopAreaLayout(QWidget* parent = nullptr);
  ~TopAreaLayout() override;

  // stretch: share of its row's spare width; ownRow: never shares a row.
  void AddBlock(QWidget* widget, int stretch = 0, bool ownRow = false);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

private:
  struct Entry {
    QLayoutItem* item;
    int stretch;
    bool ownRow;
  };
  std::vector<FlowBlock> Blocks() const;
  std::vector<Entry> items_;
};
