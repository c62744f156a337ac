// Outside tools for the content tests: sox for wave files, iconv for
// Shift-JIS texts, the Python struct reader of the library files, and a
// child process that gives up root so that folder permissions apply.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace content_test {

// The command's standard output ("" when it cannot be started).
inline std::string RunCapture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A short sine wave made by sox.
inline bool MakeWave(const std::string& path, int rate, int channels, int bits = 16) {
  std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
                    std::to_string(bits) + " " + Quoted(path) + " synth 0.05 sine 440 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

inline std::string LibraryFilesScript() { return std::string(KF_TESTDATA) + "/../content/tools/library_files.py"; }

// The Python reader's view of a library file ("types" or "fav").
inline std::string PythonRead(const char* kind, const std::string& path) {
  return RunCapture("python3 " + Quoted(LibraryFilesScript()) + " " + kind + " " + Quoted(path));
}

// UTF-8 text to Shift-JIS bytes through iconv.
inline std::string ToShiftJis(const std::string& utf8) {
  char name[] = "/tmp/kf-sjis-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return {};
  (void)!write(fd, utf8.data(), utf8.size());
  close(fd);
  std::string out = RunCapture("iconv -f UTF-8 -t SHIFT_JIS " + Quoted(name));
  unlink(name);
  return out;
}

// Runs `body` in a child that gave up root first; its exit code (-1 on a signal).
inline int InChildWithoutRoot(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace content_test
