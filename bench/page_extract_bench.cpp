// Turning a page: one page bitmap extracted into memory from a 100-page
// archive held in memory, against `unzip -p` of the same member in the same
// run. Prints both times per page and their ratio. Goal: under 2 ms a page,
// so a page turn fits in one 10 ms pump tick.
//
// The archive: 100 members "SONG001001.BMP".."SONG001100.BMP", 8-bit
// 632 x 400 bitmaps (about 254 KB each) of staff-like lines and noise,
// deflated by Debian's zip.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/archive/MemoryZipObj.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The lambda initialises a static, so the first call runs Python and zip and later calls only
// return the stored path. The process id in the folder name keeps two runs at the same time apart.
const std::string& Archive() {
  static std::string path = [] {
    fs::path dir = fs::temp_directory_path() / ("kf-page-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "src");
    // The fixed seed gives the same noise on each run. Pixels start at 14 + 40 + 1024 = 1078, so a
    // file has 1078 + 632 * 400 = 253878 bytes. BMP rows must fill a multiple of 4 bytes; 632
    // does, so the rows need no padding.
    std::string script = R"PY(
import random, struct, sys
d = sys.argv[1]
rnd = random.Random(7)
w, h = 632, 400
header = b'BM' + struct.pack('<IHHI', 14 + 40 + 1024 + w * h, 0, 0, 14 + 40 + 1024)
header += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, w * h, 2835, 2835, 256, 0)
header += b''.join(bytes([g, g, g, 0]) for g in range(256))
for page in range(1, 101):
    rows = []
    for y in range(h):
        if y % 40 in (10, 14, 18, 22, 26):
            rows.append(b'\0' * w)
        else:
            row = bytearray(b'\xff' * w)
            for _ in range(8):
                x = rnd.randrange(w - 12)
                row[x:x + 10] = bytes(rnd.randrange(64) for _ in range(10))
            rows.append(bytes(row))
    open('%s/SONG001%03d.BMP' % (d, page), 'wb').write(header + b''.join(rows))
)PY";
    std::string py = (dir / "make.py").string();
    FILE* f = std::fopen(py.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    // zip runs inside src so that the members are stored under bare names, as kMember expects. The
    // && chain makes a failure at any step reach the exit status tested below.
    std::string cmd = "python3 '" + py + "' '" + (dir / "src").string() + "' && cd '" + (dir / "src").string() +
                      "' && zip -q -X ../pages.zip *.BMP";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return (dir / "pages.zip").string();
  }();
  return path;
}

const char kMember[] = "SONG001050.BMP";
// Milliseconds per iteration. The library may call a benchmark several times with growing
// iteration counts, and the last call's value stays. A benchmark left out by a filter leaves its
// 0, and main then prints no ratio.
double gOwnMs = 0, gUnzipMs = 0;

void BM_ExtractPageIntoMemory(benchmark::State& state) {
  MemoryZipObj zip;
  // The archive is loaded before the clock starts, so the time covers extraction alone.
  if (zip.LoadIntoMemory(Archive()) == 0) {
    state.SkipWithError("archive did not load");
    return;
  }
  size_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!zip.ExtractToMemory(kMember)) state.SkipWithError("extraction failed");
    bytes = zip.Size();
    benchmark::DoNotOptimize(zip.Data());
  }
  gOwnMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ExtractPageIntoMemory)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_UnzipP(benchmark::State& state) {
  const std::string archive = Archive();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to /dev/null, so unzip still inflates and writes the page but
  // nothing reaches the terminal. One set of actions serves every spawn and is destroyed after the
  // loop.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The array points into the local string archive, which therefore has to outlive the loop.
  char* argv[] = {const_cast<char*>("unzip"), const_cast<char*>("-p"), const_cast<char*>(archive.c_str()),
                  const_cast<char*>(kMember), nullptr};
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "unzip", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("unzip did not start");
      break;
    }
    int status = 0;
    // Waiting inside the loop counts the child's whole run and reaps it before the next one
    // starts.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("unzip failed");
  }
  gUnzipMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
             double(state.iterations());
  posix_spawn_file_actions_destroy(&actions);
}
// The work happens in a child process, whose CPU time is not charged to this one, so wall time has
// to decide how many iterations are run.
BENCHMARK(BM_UnzipP)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gOwnMs > 0 && gUnzipMs > 0)
    std::printf("page %s: in memory %.3f ms, unzip -p %.3f ms, ratio %.3f (goal: under 2 ms)\n", kMember, gOwnMs,
                gUnzipMs, gOwnMs / gUnzipMs);
  std::error_code ec;
  // The parent of the zip is the whole temporary folder, with the script and the bitmaps. If a
  // filter skipped both benchmarks, this call first builds the archive. The error code keeps a
  // failed removal from throwing.
  fs::remove_all(fs::path(Archive()).parent_path(), ec);
  return 0;
}
