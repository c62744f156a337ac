/*
 * Checks the cancel box of a print job and the message that carries its result. A click or a close
 * posts WM_CANCELPRINT to the receiver with the result in wParam and the box's id in lParam; the
 * receiver hands both to its PrintCancelBox, which decides whether they belong to the box it
 * holds. Delivery and deletion are both deferred, so the tests run processEvents() for the message
 * and FlushDeletes() for the freeing, and check the state between them.
 */
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "QtTestSupport.h"
#include "platform/ui/Messages.h"
#include "shared/ui/TMSGCANCEL.h"

namespace {

struct Received {
  uintptr_t wParam;
  intptr_t lParam;
};

// A printing window: holds the box and answers WM_CANCELPRINT as the
// notation and main windows do.
class PrintingWindow : public MessageReceiver {
public:
  PrintingWindow()
      : MessageReceiver([this](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
          if (msg != WM_CANCELPRINT) return 0;
          got.push_back({w, l});
          // A message is counted in got even when its box is no longer the current one; aborted
          // rises only if HandleCancelPrint accepts it.
          if (cancelBox.HandleCancelPrint(w, l)) ++aborted;
          return 0;
        }) {}
  PrintCancelBox cancelBox;
  std::vector<Received> got;
  int aborted = 0;
};

class CancelBoxTest : public WidgetTest {};

TEST_F(CancelBoxTest, CancelPostsOnceAndTheReceiverFreesTheBox) {
  PrintingWindow window;
  QWidget mainForm;
  SetApplicationMainForm(&mainForm);
  // QPointer turns null when the box is destroyed, which lets the test see the deletion without
  // touching freed memory.
  QPointer<TMSGCANCEL> box = window.cancelBox.Create(&window);
  box->setWindowTitle("Notation");
  box->SetText("Printing...");
  box->show();
  EXPECT_FALSE(mainForm.isEnabled());
  EXPECT_EQ(box->findChild<QLabel*>("Text")->text(), "Printing...");

  Click(box, "Cancel");
  EXPECT_TRUE(mainForm.isEnabled());  // enabled again as the result is posted
  Click(box, "Cancel");              // a second click posts nothing
  QCoreApplication::processEvents();
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_EQ(window.got[0].wParam, 2u);
  // Reads the box after the message was handled, so the receiver must free it with a deferred
  // delete, not at once.
  EXPECT_EQ(window.got[0].lParam, static_cast<intptr_t>(box->BoxId()));
  EXPECT_EQ(window.aborted, 1);
  FlushDeletes();
  EXPECT_TRUE(box.isNull());
  EXPECT_EQ(window.cancelBox.Box(), nullptr);
}

TEST_F(CancelBoxTest, ClosingTheWindowPostsTheDestructionMarkAndNothingIsFreedTwice) {
  PrintingWindow window;
  QPointer<TMSGCANCEL> box = window.cancelBox.Create(&window);
  box->show();
  box->close();  // the close rule frees it
  // Here the box is destroyed before its message is delivered, so the receiver has to cope with a
  // result whose box is already gone.
  FlushDeletes();
  EXPECT_TRUE(box.isNull());
  QCoreApplication::processEvents();
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_EQ(window.got[0].wParam, 0x102u);
  EXPECT_EQ(window.aborted, 1);
  EXPECT_EQ(window.cancelBox.Box(), nullptr);
}

TEST_F(CancelBoxTest, OkWithOkShownAndCancelCentredWithout) {
  PrintingWindow window;
  TMSGCANCEL* box = window.cancelBox.Create(&window);
  box->show();
  EXPECT_TRUE(box->findChild<QPushButton*>("OK")->isVisible());
  Click(box, "OK");
  QCoreApplication::processEvents();
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_EQ(window.got[0].wParam, 1u);

  TMSGCANCEL* waiting = window.cancelBox.Create(&window);
  // Set before show(), which then leaves OK hidden and disabled and makes Cancel the default
  // button.
  waiting->ShowOK = 0;
  waiting->show();
  auto* ok = waiting->findChild<QPushButton*>("OK");
  auto* cancel = waiting->findChild<QPushButton*>("Cancel");
  EXPECT_FALSE(ok->isVisible());
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(cancel->isDefault());
  // Both margins are counted in pixels: right() is the last column inside the button, so width() -
  // 1 is its counterpart for the box. The tolerance of 2 allows for rounding.
  const int left = cancel->geometry().left(), right = waiting->width() - 1 - cancel->geometry().right();
  EXPECT_LE(std::abs(left - right), 2);
}

TEST_F(CancelBoxTest, AJobThatEndsFreesItsBoxSilently) {
  PrintingWindow window;
  QPointer<TMSGCANCEL> box = window.cancelBox.Create(&window);
  box->show();
  window.cancelBox.Finish();
  // Null without FlushDeletes(): Finish() frees the box at once, and no message follows.
  EXPECT_TRUE(box.isNull());
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.got.empty());
}

TEST_F(CancelBoxTest, ALateMessageNeverTouchesANewerBox) {
  PrintingWindow window;
  TMSGCANCEL* first = window.cancelBox.Create(&window);
  const uint64_t firstId = first->BoxId();
  first->show();
  Click(first, "Cancel");  // posted, not yet delivered
  // The job ends and a new one starts before the message arrives.
  QPointer<TMSGCANCEL> second = window.cancelBox.Create(&window);
  EXPECT_NE(second->BoxId(), firstId);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.got.size(), 1u);
  // The message arrives but carries the first box's id, so it neither aborts the new job nor frees
  // the second box.
  EXPECT_EQ(window.aborted, 0);
  FlushDeletes();
  EXPECT_FALSE(second.isNull());
  EXPECT_EQ(window.cancelBox.Box(), second.data());
}

TEST_F(CancelBoxTest, AGoneReceiverGetsNothing) {
  auto* window = new PrintingWindow;
  // Built directly, not through a PrintCancelBox, so it survives its receiver and the test has to
  // delete it.
  auto* box = new TMSGCANCEL(window);
  delete window;
  box->show();
  Click(box, "Cancel");  // the receiver is gone: nothing to post to
  // The result counts as posted even without a receiver.
  EXPECT_EQ(box->ResultPosted, 1);
  delete box;
  QCoreApplication::processEvents();  // (a use of the gone receiver fails under the sanitizers)
}

}  // namespace
