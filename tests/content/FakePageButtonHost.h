// A page-button host that records every call as a line of text, with a data
// folder and a program folder of its own. Programs and documents never really
// start: StartProgram, RunProgramAndWait and OpenWithDesktop are recorded.
#pragma once
#include <string>
#include <vector>

#include "content/PageButtons.h"
#include "tests/content/ContentFixtures.h"

// Stands in for the player while a strum runs. Stops and guitar notes go into its own calls list,
// apart from the page-button host's, while questions are answered from the public fields and leave
// no line.
class FakeStrumHost : public StrumHost {
public:
  bool SongPlaying() override { return playing; }
  void StopCurrentSong() override {
    playing = false;
    calls.push_back("stop");
  }
  int CurrentPart() override { return currentPart; }
  void ShowGuitarNote(int channel, int note, bool on) override {
    calls.push_back("guitar " + std::to_string(channel) + " " + std::to_string(note) + (on ? " on" : " off"));
  }
  // Returns at once, so no real time passes. A test can set tick to change playing or currentPart
  // between two waits; the check is needed because calling an empty std::function throws.
  void WaitTick() override {
    if (tick) tick();
  }
  bool playing = false;
  int currentPart = 1;
  std::function<void()> tick;
  std::vector<std::string> calls;
};

// Questions are answered from the public fields without a line in calls; actions add one line
// each, in order. Actions that change a state also set its field, so a later question sees the
// change.
class FakePageButtonHost : public PageButtonHost {
public:
  FakePageButtonHost() {
    std::filesystem::create_directories(data.path() / "PAGES");
    std::filesystem::create_directories(program.path());
  }
  // The file name is ignored: every data file is looked for in the one data folder.
  std::string DataFileFolder(const std::string&) override { return data.path().string(); }
  std::string DataFolder() override { return data.path().string(); }
  std::string ProgramFolder() override { return program.path().string(); }
  void ShowTextFile(const std::string& path) override { Log("text " + Rel(path)); }
  bool SongPlaying() override { return playing; }
  // Clears only this host's flag; strum has a playing flag of its own.
  void StopCurrentSong() override {
    playing = false;
    Log("stop");
  }
  bool TemporarySettingsActive() override { return temporary; }
  void ResetTemporarySettings() override {
    temporary = false;
    Log("reset temporary");
  }
  void CloseMidiOutPort1() override { Log("close port 1"); }
  // Height comes before width, in the arguments and in the line: h = 240 and w = 320 give
  // "240x320".
  void PlayMediaClip(const std::string& path, const std::string& caption, const std::string& page, int h,
                     int w) override {
    Log("clip " + Rel(path) + "|" + caption + "|" + Rel(page) + "|" + std::to_string(h) + "x" + std::to_string(w));
  }
  HelpRect HelpWindowRect() override { return help; }
  void SetHelpWindowRect(const HelpRect& r) override {
    help = r;
    Log("help rect " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
        std::to_string(r.height));
  }
  // Adds the help rectangle as it is at this moment, so the line shows whether SetHelpWindowRect
  // was called before the page was opened.
  void ShowHTMLPage(const std::string& path, const std::string& caption) override {
    Log("html " + Rel(path) + "|" + caption + " at " + std::to_string(help.x) + "," + std::to_string(help.y) + "," +
        std::to_string(help.width) + "," + std::to_string(help.height));
  }
  int SongCount() override { return songCount; }
  std::string ProgramTitle() override { return "Demo Lessons"; }
  // The line names only the song; the other values of the request are kept in loop for a test to
  // look at.
  void LoopSong(const LoopSongRequest& q) override {
    loop = q;
    Log("loop song " + std::to_string(q.song));
  }
  bool ToolBarVisible() override { return toolBar; }
  void SetToolBarVisible(bool v) override {
    toolBar = v;
    Log(v ? "tool bar on" : "tool bar off");
  }
  void SetChapterPaneWidth(int w) override { Log("chapter width " + std::to_string(w)); }
  void TurnPage(bool next) override { Log(next ? "next page" : "previous page"); }
  void PressPlay() override { Log("play"); }
  void PressStop() override { Log("press stop"); }
  // The question is logged whichever way it is answered. With askTheUser set, the base class's own
  // version decides; the qualified name keeps the call from coming back here.
  bool ConfirmRunningPrograms(const std::string& path) override {
    Log("confirm " + Rel(path));
    return askTheUser ? PageButtonHost::ConfirmRunningPrograms(path) : confirm;
  }
  int64_t StartProgram(const std::string& path, const std::vector<std::string>& args) override {
    // Two arguments "a" and "" give "start data:x args 2 [a] []"; the brackets keep empty
    // arguments and blanks visible.
    std::string line = "start " + Rel(path) + " args " + std::to_string(args.size());
    for (const std::string& a : args) line += " [" + a + "]";
    Log(line);
    return startPid;
  }
  // The arguments are not logged, and the result is always 0.
  int RunProgramAndWait(const std::string& path, const std::vector<std::string>&) override {
    Log("run and wait " + Rel(path));
    return 0;
  }
  void RememberViewerProcess(int64_t pid, const std::string& name) override {
    Log("remember " + std::to_string(pid) + " " + name);
  }
  void HideMainWindow(bool hide) override { Log(hide ? "hide main" : "show main"); }
  bool OpenWithDesktop(const std::string& target) override {
    Log("desktop " + Rel(target));
    return true;
  }
  StrumHost& Strum() override { return strum; }

  // A file in the data folder: a "#!" script marked executable when asked,
  // else a document.
  std::string Make(const std::string& name, bool executable = false, const TempFolder* in = nullptr) {
    // A name with a subfolder needs that folder to exist; the constructor makes PAGES in the data
    // folder.
    std::filesystem::path p = (in ? in : &data)->path() / name;
    if (executable)
      WriteAllBytes(p, {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    else
      WriteAllBytes(p, {'t', 'e', 'x', 't', '\n'});
    // Replaces the whole mode: the owner may read, write and run, group and others get nothing.
    if (executable) std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p.string();
  }
  // Paths shown relative to the two folders ("data:x", "program:x").
  std::string Rel(const std::string& path) const {
    for (auto [root, tag] : {std::pair{&data, "data:"}, std::pair{&program, "program:"}}) {
      // Both sides are made canonical, so links and ".." do not hide a match, and the file need
      // not exist. The closing slash keeps a folder whose name merely begins alike from matching.
      std::string r = std::filesystem::weakly_canonical(root->path()).string() + "/";
      std::string q = path.empty() ? path : std::filesystem::weakly_canonical(path).string();
      if (q.rfind(r, 0) == 0) return tag + q.substr(r.size());
    }
    // A path outside both folders, or a target that is no path, is returned just as it was given.
    return path;
  }
  void Log(const std::string& s) { calls.push_back(s); }

  TempFolder data, program;
  std::vector<std::string> calls;
  bool playing = false, temporary = false, toolBar = true, confirm = true, askTheUser = false;
  int songCount = 20;
  int64_t startPid = 4242;
  HelpRect help{1, 2, 3, 4};
  LoopSongRequest loop;
  FakeStrumHost strum;
};
