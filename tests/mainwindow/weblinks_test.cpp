// Addresses from links reach the desktop's opener as one argument each,
// without a shell, and only for http, https and mailto: a fake xdg-open
// first on PATH records what it was given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/HtmlLinks.h"
#include "shared/MessageBox.h"
#include "tests/content/FakePageButtonHost.h"

namespace fs = std::filesystem;

namespace {

// The real opener path of PageButtonHost: a process started with an
// argument list.
class RealOpenerHost : public FakePageButtonHost {
public:
  // The qualified call goes past the fake base class to PageButtonHost, so a real process is
  // started.
  int64_t StartProgram(const std::string& path, const std::vector<std::string>& args) override {
    return PageButtonHost::StartProgram(path, args);
  }
  bool OpenWithDesktop(const std::string& target) override { return PageButtonHost::OpenWithDesktop(target); }
};

// A file that does not exist yet gives an empty list, which the polling below relies on until the
// first opener has written.
std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WebLinksTest, OnlyWebAddressesReachTheOpenerAsOneArgument) {
  // The process id keeps runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("kf_opener_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path log = dir / "opened.txt";
  {
    // The inner block closes the stream, so the script is completely written before anything runs
    // it.
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  // getenv may return null, which must not reach the std::string constructor.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);

  // A shell would split the first address at ; and & and run the touch, creating PWNED. ${IFS}
  // stands in for a blank, because an address with a real space is refused.
  const std::string allowed[] = {"https://example.org/a;b&c=$(touch${IFS}" + (dir / "PWNED").string() + ")",
                                 "http://example.org/`id`", "mailto:someone@example.org"};
  const std::string refused[] = {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x",
                                 "https://example.org/a b", "/usr/bin/xterm"};
  RecordingMessageSink sink;
  RealOpenerHost host;
  for (const std::string& a : allowed) {
    SCOPED_TRACE(a);
    LinkAction action = ClassifyLink(a, LinkPane::Contents);
    ASSERT_EQ(action.kind, LinkKind::Web);
    EXPECT_TRUE(OpenWebAddress(action.command, host));
  }
  // These skip ClassifyLink, so OpenWebAddress itself has to turn them down.
  for (const std::string& a : refused) {
    SCOPED_TRACE(a);
    EXPECT_FALSE(OpenWebAddress(a, host));
  }
  EXPECT_EQ(sink.boxes().size(), std::size(refused)) << "each refusal says so";

  std::vector<std::string> lines;
  // The openers are separate processes: wait up to 100 x 50 ms, about 5 s, for their lines.
  for (int i = 0; i < 100 && (lines = ReadLines(log)).size() < std::size(allowed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more arrives
  lines = ReadLines(log);
  // The processes may write in any order, so both lists are sorted before comparing.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  for (const std::string& a : allowed) expected.push_back("1|" + a);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(fs::exists(dir / "PWNED")) << "no shell read the address";

  // PATH belongs to the whole test process, so later tests need the old value back.
  setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
