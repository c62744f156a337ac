/*
 * Splits mixer command lines with SplitMixerCommand and compares the words: blanks separate them,
 * quotes and backslashes keep blanks inside one, and shell signs such as ; and | stay plain text.
 */
#include <gtest/gtest.h>

#include "mainwindow/SystemMixer.h"

namespace {

TEST(SystemMixerTest, CommandSplitsIntoWordsWithoutAShell) {
  using V = std::vector<std::string>;
  struct Case { const char* command; V words; };
  const Case cases[] = {
      {"pavucontrol", V{"pavucontrol"}},
      {"  pavucontrol   --tab=3 ", V{"pavucontrol", "--tab=3"}},
      {"'/opt/my mixer/mix' \"a b\" c\\ d", V{"/opt/my mixer/mix", "a b", "c d"}},
      {"mixer; rm -rf ~ | $(id)", V{"mixer;", "rm", "-rf", "~", "|", "$(id)"}},
      {"say \"quote \\\" inside\" ''", V{"say", "quote \" inside", ""}},
      {"", V{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(SplitMixerCommand(c.command), c.words);
  }
}

}  // namespace
