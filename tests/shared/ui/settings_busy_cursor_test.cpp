// The busy cursor while the binary settings file is read, as start-up reads
// it: on during the read and its error box, gone afterwards.
#include <QApplication>
#include <QCursor>
#include <fstream>

#include "QtTestSupport.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/ui/UiHelpers.h"
#include "tests/shared/settings_test_support.h"

namespace {

class BinarySettingsCursorTest : public WidgetTest {};

TEST_F(BinarySettingsCursorTest, AShortFileIsReadUnderTheBusyCursorItsErrorIncluded) {
  settings_test::TempFolder folder;
  const SettingsPaths paths{folder.Folder(), folder.Folder(), "", "KF"};
  {
    std::ofstream out(folder.File(paths.BinaryFileName()), std::ios::binary);
    out << "VZCFG102" << std::string(20, '\1');  // the magic, then far less than the blocks
  }
  std::vector<int> shapes;  // the override cursor as each box shows
  MessageSink previous = SetMessageSink([&](WindowHandle, const std::string&, const std::string&, unsigned) {
    shapes.push_back(QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
    return IDOK;
  });
  ReadBinarySettings(paths, 10, ShowBusyCursor);
  SetMessageSink(std::move(previous));
  ASSERT_EQ(shapes.size(), 1u) << "the read error";
  EXPECT_EQ(shapes[0], int(Qt::WaitCursor));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is given back";
}

}  // namespace
