/*
 * Drives the dialog in which the user picks the program's language. Each test gets two temporary
 * folders: language modules are written into the program's folder, and the saved choice is looked
 * for in the settings folder. The current language and the caption switches are globals, so they
 * are reset before and after each test, and a test sets them before it builds its dialog.
 */
#include <QComboBox>
#include <QKeyEvent>

#include "QtTestSupport.h"
#include "shared/Language.h"
#include "shared/ui/TLanguageDialog.h"
#include "tests/shared/settings_test_support.h"

using namespace settings_test;

namespace {

class LanguageDialogTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ResetLanguageState();
    SetLanguageName(6, "French");
    SetLanguageName(7, "German");
    paths = {settings.Folder(), program.Folder(), "", "KF"};
  }
  void TearDown() override {
    ResetLanguageState();
    WidgetTest::TearDown();
  }
  std::vector<std::string> ComboItems(TLanguageDialog& d) {
    auto* combo = d.findChild<QComboBox*>("ComboBoxID101");
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
    return out;
  }
  TempFolder settings, program;
  SettingsPaths paths;
};

TEST_F(LanguageDialogTest, ListsOnlyInstalledModulesAndSelectsTheCurrentLanguage) {
  WriteAll(program.File("KEYFOLIOF.DLL"), "252\tLangue\n");
  LanguageIndex = 6;
  TLanguageDialog d(paths);
  EXPECT_EQ(ComboItems(d), (std::vector<std::string>{"English", "French"}));
  // A row of the combo box is not a language number: row 1 stands for language 6 here, because
  // languages without a module take no row.
  EXPECT_EQ(d.ListedLanguages(), (std::vector<int>{0, 6}));
  EXPECT_EQ(d.findChild<QComboBox*>("ComboBoxID101")->currentIndex(), 1);
  EXPECT_EQ(d.windowTitle().toStdString(), "Language");
  EXPECT_EQ(d.HelpContext(), kLanguageHelpContext);

  // A language without its module is not listed; the selection falls to English.
  LanguageIndex = 7;
  TLanguageDialog d2(paths);
  EXPECT_EQ(d2.findChild<QComboBox*>("ComboBoxID101")->currentIndex(), 0);
}

TEST_F(LanguageDialogTest, OkWritesTheChoiceAndSaysWhenItTakesEffect) {
  WriteAll(program.File("keyfoliof.dll"), "252\tLangue\n");
  RecordingMessageSink boxes;
  TLanguageDialog d(paths);
  // Row 1 is French, the one module present. Its file name is in lower case here and in upper case
  // in the test above, so the lookup has to accept both.
  d.findChild<QComboBox*>("ComboBoxID101")->setCurrentIndex(1);
  d.accept();
  EXPECT_EQ(d.result(), mrOk);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, LoadStringById(253));
  EXPECT_EQ(ReadAll(settings.File("KF_Lang.Ini")), "Language=French\r\n");
  EXPECT_EQ(LanguageIndex, 0) << "the running program keeps its language";

  // Cancel writes nothing.
  std::filesystem::remove(settings.File("KF_Lang.Ini"));
  TLanguageDialog d2(paths);
  d2.reject();
  EXPECT_TRUE(settings.Names().empty());
}

TEST_F(LanguageDialogTest, CaptionsFromTheModuleAndHelp) {
  WriteAll(program.File("KEYFOLIOG.DLL"), "252\tSprache\n270\tOK\n271\tAbbrechen\n272\tHilfe\n");
  ASSERT_TRUE(LoadLanguageModule(program.Folder(), 7));
  LocalizeCaptions = LocalizeDialogButtons = true;
  int helped = 0;
  SetHelpHandler([&](int context) { helped = context; });
  TLanguageDialog d(paths);
  EXPECT_EQ(d.windowTitle().toStdString(), "Sprache");
  EXPECT_EQ(d.findChild<QAbstractButton*>("Cancel")->text().toStdString(), "Abbrechen");
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the handler has already stored the context
  // when it is compared.
  QCoreApplication::sendEvent(&d, &f1);
  EXPECT_EQ(helped, kLanguageHelpContext);
}

}  // namespace
