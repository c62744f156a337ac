#include <QLineEdit>
#include <cmath>

#include "QtTestSupport.h"
#include "platform/ui/Messages.h"
#include "shared/ui/TBtnBottomDlg.h"
#include "shared/ui/TCustomKnob.h"

namespace {

// The dialog that holds the knob: counts the WM_COMMAND messages it gets.
class KnobOwner : public QWidget, public MessageTarget {
public:
  intptr_t HandleMessage(uint32_t msg, uintptr_t, intptr_t lParam) override {
    if (msg == TCustomKnob::kCommandMessage) {
      ++commands;
      lastSender = lParam;
    }
    return 0;
  }
  QObject* MessageObject() override { return this; }
  int commands = 0;
  intptr_t lastSender = 0;
};

class KnobTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    knob = new TCustomKnob(&owner);
    knob->OnValueChanged = [this](TCustomKnob*) { ++changed; };
    knob->OnFinishedEditing = [this](TCustomKnob*) { ++finished; };
  }
  KnobOwner owner;
  TCustomKnob* knob = nullptr;
  int changed = 0, finished = 0;
};

TEST_F(KnobTest, StartsAt25PixelsAndFifty) {
  EXPECT_EQ(knob->size(), QSize(25, 25));
  EXPECT_EQ(knob->MinValue(), 0);
  EXPECT_EQ(knob->MaxValue(), 100);
  EXPECT_EQ(knob->CurrentValue(), 50);
  EXPECT_EQ(knob->MiddleValue(), 50);
  EXPECT_EQ(knob->FaceColor(), QColor(192, 192, 192));
  knob->SetKnobSize(40);
  EXPECT_EQ(knob->TickRingWidth(), 4);
  EXPECT_EQ(knob->CapInset(), 6);
  owner.show();
  knob->resize(40, 52);  // a resize keeps the knob square, taking the changed side
  EXPECT_EQ(knob->size(), QSize(52, 52));
}

TEST_F(KnobTest, ValueToAngleTable) {
  knob->SetKnobSize(40);
  struct Case {
    int min, max, value;
    double angle;
  };
  const Case cases[] = {
      {0, 127, 0, -240},  {0, 127, 127, 60}, {0, 127, 64, 64.0 / 127 * 300 - 240},
      {0, 100, 50, -90},  {-8192, 8191, -8192, -240}, {-8192, 8191, 8191, 60},
      {0, 40000, 40000, 60},  // a span past 32,767
      {5, 5, 5, -240},        // no range: no division by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value);
    knob->SetMinValue(-100000);
    knob->SetMaxValue(100000);
    knob->SetMinValue(c.min);
    knob->SetMaxValue(c.max);
    knob->SetCurrentValue(c.value);
    EXPECT_NEAR(knob->AngleOfValue(c.value), c.angle, 1e-9);
  }
  EXPECT_EQ(changed, 0);  // setting from code fires nothing
  EXPECT_EQ(owner.commands, 0);
}

TEST_F(KnobTest, PointerEndsFollowTheSweep) {
  knob->SetKnobSize(40);
  knob->SetMaxValue(127);
  const QPoint c = knob->Centre();
  knob->SetCurrentValue(0);
  EXPECT_LT(knob->PointerEnd().x(), c.x());  // lower left
  EXPECT_GT(knob->PointerEnd().y(), c.y());
  knob->SetCurrentValue(127);
  EXPECT_GT(knob->PointerEnd().x(), c.x());  // lower right
  EXPECT_GT(knob->PointerEnd().y(), c.y());
  knob->SetCurrentValue(64);
  EXPECT_NEAR(knob->PointerEnd().x(), c.x(), 1);  // straight up
  EXPECT_LT(knob->PointerEnd().y(), c.y());
  // r = 14, inset 6: the end lies at radius r - 2 around (20, 20).
  EXPECT_EQ(knob->PointerEnd(), QPoint(20, 8));
}

TEST_F(KnobTest, RangeRulesAndMiddle) {
  knob->SetMinValue(-8192);
  knob->SetMaxValue(8191);
  EXPECT_EQ(knob->MiddleValue(), 0);  // round(-0.5) goes to the even neighbour
  knob->SetCurrentValue(5000);
  knob->SetMaxValue(100);
  EXPECT_EQ(knob->CurrentValue(), 100);
  knob->SetMinValue(500);  // never above the maximum
  EXPECT_EQ(knob->MinValue(), 100);
  EXPECT_EQ(knob->CurrentValue(), 100);
  EXPECT_EQ(knob->ValueAtPoint({0, 0}), 100);
  knob->SetCurrentValue(-7);
  EXPECT_EQ(knob->CurrentValue(), 100);
}

TEST_F(KnobTest, DragFromMinimumToMaximum) {
  knob->SetKnobSize(40);
  knob->SetMaxValue(127);
  owner.show();
  const QPoint c = knob->Centre();
  SendMouse(knob, QEvent::MouseButtonPress, c + QPoint(-5, -5), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(changed, 0);
  SendMouse(knob, QEvent::MouseMove, c + QPoint(-100, 300), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(knob->CurrentValue(), 0);  // far below and left
  SendMouse(knob, QEvent::MouseMove, c + QPoint(0, -50), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(knob->CurrentValue(), knob->MiddleValue());
  SendMouse(knob, QEvent::MouseMove, c + QPoint(50, 0), Qt::NoButton, Qt::LeftButton);
  // Straight right, 90 of the 150 degrees from the top to the maximum: 37.8
  // of the upper 63 steps above the middle 64, rounded.
  EXPECT_EQ(knob->CurrentValue(), 102);
  SendMouse(knob, QEvent::MouseMove, c + QPoint(0, 60), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(knob->CurrentValue(), 102);  // the gap below the centre keeps the value
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(finished, 0);
  SendMouse(knob, QEvent::MouseButtonRelease, c + QPoint(100, 300), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(knob->CurrentValue(), 127);  // far below and right
  EXPECT_EQ(changed, 5);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(owner.commands, 6);  // one per move, two at the release
  EXPECT_EQ(owner.lastSender, reinterpret_cast<intptr_t>(knob));
}

TEST_F(KnobTest, RightClickDialogChecksAndSetsTheValue) {
  knob->SetMaxValue(127);
  knob->SetCurrentValue(30);
  RecordingMessageSink boxes;
  WhenModal([&](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Enter Setting (0 - 127)");
    auto* edit = d->findChild<QLineEdit*>("Edit1");
    EXPECT_EQ(edit->text(), "30");
    edit->setText("200");
    Click(d, "OKBtn");
    EXPECT_TRUE(d->isVisible());  // out of range: the box, the dialog stays
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Data Entry Error");
    EXPECT_EQ(boxes.boxes()[0].text, "Number is out of range. The number should be between 0 and 127.");
    edit->setText("1 00");  // inner blanks are refused
    Click(d, "OKBtn");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(boxes.boxes().size(), 2u);
    edit->setText(" 100 ");
    Click(d, "OKBtn");
  });
  SendMouse(knob, QEvent::MouseButtonPress, {3, 3}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(knob->CurrentValue(), 100);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(owner.commands, 1);
}

TEST_F(KnobTest, DialogCaptionFallbackAndCancel) {
  knob->SetMinValue(-8);
  knob->SetMaxValue(8);
  knob->SetCurrentValue(2);
  InstallLanguageTable({{982, "Wert"}});
  WhenModal([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Wert (-8 - 8)");
    Click(d, "CancelBtn");
  });
  knob->EditValue();
  EXPECT_EQ(knob->CurrentValue(), 2);
  EXPECT_EQ(changed + finished + owner.commands, 0);

  // A module whose text for the caption is empty: the built-in caption.
  InstallLanguageTable({{982, ""}});
  WhenModal([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Enter Setting (-8 - 8)");
    Click(d, "CancelBtn");
  });
  knob->EditValue();

  // An empty entry passes unchecked and keeps the value.
  WhenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("Edit1")->clear();
    Click(d, "OKBtn");
  });
  knob->EditValue();
  EXPECT_EQ(knob->CurrentValue(), 2);
  EXPECT_EQ(finished, 1);
}

}  // namespace
