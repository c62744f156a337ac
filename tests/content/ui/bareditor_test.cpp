// The bar editor window, the section dialog and the generator dialog, driven
// as the developer uses them: typing into cells, the buttons' integer entry,
// the dialogs' fields.
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <gmock/gmock.h>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "shared/CodePage.h"
#include "shared/Language.h"
#include "content/ui/TBarEditWindow.h"
#include "tests/shared/ui/QtTestSupport.h"

using ::testing::HasSubstr;

namespace {

class BarEditorTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ResetBarArrayState();
    ResetBarEditorDialogState();
    ResizeBarArray(4);
    for (int i = 0; i < 4; ++i) {
      BarArray[size_t(i)].SamplePosition = i * 88200;
      BarArray[size_t(i)].Top = 10 * i;
      BarArray[size_t(i)].Text = "b" + std::to_string(i + 1);
    }
    CountValidBars();
  }
  void TearDown() override {
    if (TBarEditWindow* w = OpenBarEditWindow()) w->close();
    FlushDeletes();
    ResetBarArrayState();
    WidgetTest::TearDown();
  }
  static void TypeCell(QTableWidget* grid, int row, int column, const QString& text) {
    grid->item(row, column)->setText(text);  // what the cell editor commits
  }
  // Answers the integer entry with `value`.
  static void AnswerInteger(const QString& value) {
    WhenModal([value](QWidget* d) {
      d->findChild<QLineEdit*>("MemoID217")->setText(value);
      Click(d, "OKButton");
    });
  }
  RecordingMessageSink boxes_{IDOK};
  RecordingAlertSink alerts_;
};

TEST_F(BarEditorTest, GridShowsEveryBarAndChecksEachCell) {
  TBarEditWindow* w = ShowBarEditWindow({}, nullptr);
  EXPECT_EQ(ShowBarEditWindow({}, nullptr), w) << "one editor at most";
  QTableWidget* grid = w->Grid();
  ASSERT_EQ(grid->columnCount(), 9);
  ASSERT_EQ(grid->rowCount(), 4);
  QStringList headers;
  for (int c = 0; c < 9; ++c) headers << grid->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers.join(","), "Bar,Text,Page,Sample,Unused,Top,Left,Bottom,Right");
  EXPECT_EQ(grid->item(2, kColSample)->text(), "176400");
  EXPECT_EQ(w->windowTitle(), "Bar Edit");

  const std::vector<uint8_t> before = BarArrayFileBytes();
  TypeCell(grid, 1, kColTop, "40000");
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr("Number is out of range."));
  EXPECT_EQ(grid->item(1, kColTop)->text(), "10") << "the cell keeps its value";
  EXPECT_EQ(BarArrayFileBytes(), before);
  TypeCell(grid, 1, kColSecond, "3");  // the unused value takes 0 only
  TypeCell(grid, 1, kColPage, "abc");
  EXPECT_EQ(boxes_.boxes().size(), 3u);
  TypeCell(grid, 1, kColTop, "-");
  TypeCell(grid, 1, kColLeft, "");
  EXPECT_EQ(boxes_.boxes().size(), 3u) << "\"-\" and an empty cell are ignored";
  EXPECT_EQ(BarArrayFileBytes(), before);
  // The editor returns to the rejected cell.
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_EQ(grid->currentColumn(), kColPage);

  TypeCell(grid, 1, kColTop, "-5");
  TypeCell(grid, 2, kColSample, "50");
  TypeCell(grid, 0, kColText, QString(40, 'x'));
  EXPECT_EQ(BarArray[1].Top, -5);
  EXPECT_EQ(BarArray[2].SamplePosition, 50);
  EXPECT_EQ(BarCount, 2) << "a sample position before its predecessor ends the usable bars";
  EXPECT_EQ(BarArray[0].Text, std::string(31, 'x'));
  EXPECT_EQ(grid->item(0, kColText)->text(), QString(31, 'x'));

  // The position update selects the current bar's row (not while a cell is edited).
  grid->setCurrentCell(0, kColBar);
  SelectCurrentBarRow(3);
  EXPECT_EQ(grid->currentRow(), 2);
}

// Each number column takes its range and nothing past it: the value at each
// edge is stored, one past it is refused with the range message and the cell
// keeps its value.
TEST_F(BarEditorTest, EachNumberColumnTakesItsEdgesAndRefusesOnePast) {
  struct Case {
    int column;
    int64_t lo, hi;
  } cases[] = {
      {kColPage, 0, 1305},       {kColSample, 0, 2147483647}, {kColSecond, 0, 0},
      {kColTop, -5, 32766},      {kColLeft, -5, 32766},       {kColBottom, -5, 32766},
      {kColRight, -5, 32766},
  };
  TBarEditWindow* w = ShowBarEditWindow({}, nullptr);
  QTableWidget* grid = w->Grid();
  const int row = 3;  // the last bar: its sample position may take any value
  for (const Case& c : cases) {
    for (int64_t value : {c.lo, c.hi, c.lo - 1, c.hi + 1}) {
      SCOPED_TRACE("column " + std::to_string(c.column) + " value " + std::to_string(value));
      boxes_.Clear();
      const QString before = grid->item(row, c.column)->text();
      const std::vector<uint8_t> bytes = BarArrayFileBytes();
      TypeCell(grid, row, c.column, QString::number(value));
      if (value >= c.lo && value <= c.hi) {
        EXPECT_TRUE(boxes_.boxes().empty());
        EXPECT_EQ(grid->item(row, c.column)->text(), QString::number(value));
      } else {
        ASSERT_EQ(boxes_.boxes().size(), 1u);
        EXPECT_THAT(boxes_.boxes()[0].text, HasSubstr("Number is out of range."));
        EXPECT_EQ(grid->item(row, c.column)->text(), before);
        EXPECT_EQ(BarArrayFileBytes(), bytes);
      }
    }
  }
  const TBarRecord& b = BarArray[size_t(row)];
  // The last accepted value of each column (its upper edge) is the record's.
  EXPECT_EQ(b.Page, 1305);
  EXPECT_EQ(b.SamplePosition, 2147483647);
  EXPECT_EQ(b.SecondValue, 0);
  EXPECT_EQ(std::vector<int32_t>({b.Top, b.Left, b.Bottom, b.Right}), std::vector<int32_t>(4, 32766));
}

// A typed text is stored in the content's code page, one byte a character
// there (two for a double-byte one), never as UTF-8; the cut to 31 bytes
// never splits a character; a character the code page has not is refused
// with the entry message and the old text stays.
TEST_F(BarEditorTest, BarTextsAreStoredInTheContentsCodePage) {
  const int language = LanguageIndex;
  TBarEditWindow* w = ShowBarEditWindow({}, nullptr);
  QTableWidget* grid = w->Grid();
  auto textBytes = [](int row) {
    const std::vector<uint8_t> file = BarArrayFileBytes();
    const size_t at = 16 + 50 * size_t(row) + 18;
    return std::string(file.begin() + at + 1, file.begin() + at + 1 + file[at]);
  };
  const QString kanji = QString::fromUtf8("\xE6\x97\xA5");  // 93 FA in CP932
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "\x93\xFA";
  struct Case {
    uint8_t language;
    QString typed;
    std::string stored;  // "" = refused, the old text kept
    QString shown;
  } cases[] = {
      {0, QString::fromUtf8("Caf\xC3\xA9*"), "Caf\xE9*", QString::fromUtf8("Caf\xC3\xA9*")},
      {18, QString::fromUtf8("\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F"), "\xCF\xE5\xF1\xED\xFF",
       QString::fromUtf8("\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F")},
      {10, kanji.repeated(16), fifteen, kanji.repeated(15)},  // 30 bytes: the 16th would be split
      {0, kanji, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    LanguageIndex = c.language;
    boxes_.Clear();
    const std::string before = textBytes(1);
    TypeCell(grid, 1, kColText, c.typed);
    if (c.stored.empty()) {
      ASSERT_EQ(boxes_.boxes().size(), 1u);
      EXPECT_EQ(boxes_.boxes()[0].text, "An invalid character was typed.");
      EXPECT_EQ(boxes_.boxes()[0].caption, "Data Entry Error");
      EXPECT_EQ(textBytes(1), before);
      EXPECT_EQ(grid->item(1, kColText)->text().toStdString(), ContentTextToUtf8(before, "CP1252"));
    } else {
      EXPECT_TRUE(boxes_.boxes().empty());
      EXPECT_EQ(textBytes(1), c.stored);
      EXPECT_EQ(grid->item(1, kColText)->text(), c.shown);
    }
  }
  LanguageIndex = language;
}

TEST_F(BarEditorTest, ButtonsInsertDeleteAndResizeThroughTheirQuestions) {
  int changed = 0;
  BarEditHooks hooks;
  hooks.barsChanged = [&] { ++changed; };
  TBarEditWindow* w = ShowBarEditWindow(hooks, nullptr);
  AnswerInteger("4");  // the last bar: nothing to insert before
  Click(w, "InsertButton");
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(w->Grid()->rowCount(), 4);
  EXPECT_EQ(changed, 0);
  AnswerInteger("3");
  Click(w, "InsertButton");
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "Insert 1 bar before Bar 3?");
  EXPECT_EQ(w->Grid()->rowCount(), 5);
  EXPECT_EQ(w->Grid()->item(3, kColText)->text(), "b3");
  EXPECT_EQ(w->Grid()->item(4, kColText)->text(), "b4");
  EXPECT_EQ(changed, 1);

  boxes_.SetAnswer(IDCANCEL);
  const std::vector<uint8_t> before = BarArrayFileBytes();
  AnswerInteger("4");
  Click(w, "DeleteButton");
  EXPECT_EQ(boxes_.boxes().back().text, "Delete Bar 4?");
  EXPECT_EQ(BarArrayFileBytes(), before);
  EXPECT_EQ(w->Grid()->rowCount(), 5);

  boxes_.SetAnswer(IDOK);
  AnswerInteger("7");
  Click(w, "ChangeSizeButton");
  EXPECT_EQ(boxes_.boxes().back().text, "Resize Bar Array to 7 bars?");
  EXPECT_EQ(w->Grid()->rowCount(), 7);
  EXPECT_EQ(changed, 2);
}

TEST_F(BarEditorTest, SectionDialogNamesARun) {
  TBarEditWindow* w = ShowBarEditWindow({}, nullptr);
  w->Grid()->setCurrentCell(1, kColText);
  WhenModal([](QWidget* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("StartBarEdit")->text(), "2");
    EXPECT_EQ(d->findChild<QLineEdit*>("BarTextEdit")->text(), "b2 Bar");
    d->findChild<QLineEdit*>("NumBarsEdit")->setText("3");
    d->findChild<QLineEdit*>("NameTextEdit")->setText("Verse");
    d->findChild<QLineEdit*>("BarTextEdit")->setText("Verse Bar");
    Click(d, "OKButton");
  });
  Click(w, "SectionButton");
  std::vector<std::string> texts;
  for (const TBarRecord& b : BarArray) texts.push_back(b.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"b1", "Verse*", "Verse Bar 2", "Verse Bar 3"}));
  EXPECT_EQ(w->Grid()->currentRow(), 3);

  // A start bar past the end keeps the dialog open with its message.
  WhenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("StartBarEdit")->setText("9");
    Click(d, "OKButton");
    EXPECT_TRUE(d->isVisible());
    Click(d, "CancelButton");
  });
  EXPECT_EQ(EditSections(1, nullptr), 0);
}

TEST_F(BarEditorTest, GeneratorDialogAsksWithTheTitleAndBuildsTheArray) {
  WhenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("NumBarsEdit")->setText("10");
    d->findChild<QLineEdit*>("LinesFirstPageEdit")->setText("1");
    d->findChild<QLineEdit*>("FirstLineBarsEdit")->setText("2");
    Click(d, "OKButton");
  });
  ASSERT_TRUE(GenerateBarArrayDialog("Song Title", 640, 400, 441000, nullptr));
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "Generate new .BRY file for Song Title");
  EXPECT_EQ(BarArray.size(), 10u);
  EXPECT_EQ(BarArrayHeader.PageCount(), 3);

  // Out-of-range fields keep the dialog open; Cancel at the question changes nothing.
  boxes_.SetAnswer(IDCANCEL);
  const std::vector<uint8_t> before = BarArrayFileBytes();
  WhenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("NumBarsEdit")->setText("1311");
    Click(d, "OKButton");
    EXPECT_TRUE(d->isVisible());
    d->findChild<QLineEdit*>("NumBarsEdit")->setText("12");
    Click(d, "OKButton");
  });
  EXPECT_FALSE(GenerateBarArrayDialog("Song Title", 640, 400, 441000, nullptr));
  EXPECT_EQ(BarArrayFileBytes(), before);
}

}  // namespace
