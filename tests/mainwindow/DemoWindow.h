// The real main window over a private copy of the demo set, offscreen, with
// every part the program installs: for the window tests. One window per test
// program (the program environment is made once per process).
#pragma once
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <unistd.h>

#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/ui/MainWindowParts.h"
#include "mainwindow/ui/TKeyfolio.h"

// The window over root/demo and root/bin as they are, until start-up has
// finished. `shown` sees the window as it first shows, before start-up
// finishes (where a first start asks its questions).
inline void StartDemoWindow(const std::filesystem::path& root, TKeyfolio*& window,
                            const std::function<void(TKeyfolio&)>& shown = {}) {
  EnvironmentOptions options;
  options.programPath = (root / "bin" / "keyfolio").string();
  options.dataFolder = (root / "demo").string();
  AutomationOptions automation;
  automation.messageLog = (root / "log").string();
  window = new TKeyfolio(options, automation);
  ASSERT_TRUE(window->CreateCompleted());
  window->show();
  if (shown) shown(*window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Pump().Enabled(); }, 10000));
}

// Copies the demo into root/demo, names the built-in synthesizer in the
// settings (no output question), installs the window's parts (all of them
// unless `install` names fewer), logs messages to root/log instead of
// showing them, and waits until start-up has finished. `prepare` may put
// more files into the program folder (root/bin) before the window starts.
inline void OpenDemoWindow(const std::filesystem::path& root, TKeyfolio*& window,
                           const std::function<void()>& install = InstallMainWindowParts,
                           const std::function<void(const std::filesystem::path&)>& prepare = {},
                           const std::function<void(TKeyfolio&)>& shown = {}) {
  namespace fs = std::filesystem;
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::copy(fs::path(KF_BINARY_DIR) / "demo", root / "demo", fs::copy_options::recursive);
  std::ofstream(root / "bin" / "KD_ZBP.INI") << "[Input Ports]\r\n[Output Ports]\r\nBuilt-in Synthesizer\r\n";
  if (prepare) prepare(root / "bin");
  install();
  StartDemoWindow(root, window, shown);
}

// The program's next start on the same folders: the window closed as the
// program ends, then a new one made over what the last one left (settings,
// caches, saved files). The parts stay installed.
inline void RestartDemoWindow(const std::filesystem::path& root, TKeyfolio*& window) {
  delete window;
  window = nullptr;
  ExitProgramEnvironment();
  StartDemoWindow(root, window);
}

inline void CloseDemoWindow(const std::filesystem::path& root, TKeyfolio*& window) {
  delete window;
  window = nullptr;
  ExitProgramEnvironment();
  std::filesystem::remove_all(root);
}

// A private folder for one test program's window.
inline std::filesystem::path DemoWindowRoot(const std::string& name) {
  return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

// Lines of the window's message log (root/log) holding this text.
inline int DemoLogLines(const std::filesystem::path& root, const std::string& text) {
  std::ifstream in(root / "log");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}
