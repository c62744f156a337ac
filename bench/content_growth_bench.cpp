// Cost against input size for two readers of outside bytes: a DEFINE.TXT with
// one LIST= line of 10k, 100k and 1M fields (read from its file, both passes'
// work), and extracting every member of archives of 100, 1,000 and 10,000
// members by name. Reports the time per field and per member; the goal is a
// flat line: the largest within 2x of the smallest.
//
// The allocator is told to keep freed buffers, so that every size is measured
// with memory it touched before: otherwise a multi-megabyte line measures the
// kernel's first touch of fresh pages at every iteration (about a microsecond
// a page in a virtual machine) while a small one reuses its heap.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/ContentDefinition.h"
#include "platform/archive/MemoryZipObj.h"
#include "song/Transport.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/kf-bench-growth-XXXXXX";
    return fs::path(mkdtemp(tmpl));
  }();
  return dir;
}

// A content folder whose DEFINE.TXT has one LIST= line of `fields` songs.
std::string DefineFolder(int64_t fields) {
  fs::path folder = Scratch() / ("define-" + std::to_string(fields));
  if (fs::exists(folder / "DEFINE.TXT")) return folder.string() + "/";
  fs::create_directories(folder);
  std::ofstream def(folder / "DEFINE.TXT", std::ios::binary);
  def << "PREFIX=BG\r\nQZNUMBEROFSONGS=400\r\nLIST=1=";
  for (int64_t i = 0; i < fields; ++i) def << (i % 400 + 1) << (i + 1 < fields ? "," : "\r\n");
  return folder.string() + "/";
}

void BM_DefineListLine(benchmark::State& state) {
  int64_t fields = state.range(0);
  std::string folder = DefineFolder(fields);
  double ns = 0;
  for (auto _ : state) {
    ResetContentDefinition();
    auto t0 = std::chrono::steady_clock::now();
    if (!ReadDefineFile({folder}) || SongListTable.empty() || SongListTable[0].Members[400] != 1) std::abort();
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ns_per_field"] = ns / static_cast<double>(state.iterations()) / static_cast<double>(fields);
}

// An archive of `members` small deflated page-like members, made by Python's zipfile.
std::string ArchiveOf(int64_t members) {
  fs::path zip = Scratch() / ("pages-" + std::to_string(members) + ".zip");
  if (fs::exists(zip)) return zip.string();
  std::string cmd = "python3 -c \"import zipfile,sys\n"
                    "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                    " for i in range(int(sys.argv[2])): z.writestr('Pages/SONG%06d.BMP' % i, b'BM' + bytes(200) + i.to_bytes(4,'little'))\" '" +
                    zip.string() + "' " + std::to_string(members);
  if (std::system(cmd.c_str()) != 0) std::abort();
  return zip.string();
}

void BM_ExtractEveryMember(benchmark::State& state) {
  int64_t members = state.range(0);
  std::string path = ArchiveOf(members);
  MemoryZipObj zip;
  if (zip.LoadIntoMemory(path) == 0) std::abort();
  std::vector<std::string> names;
  for (int64_t i = 0; i < members; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SONG%06lld.BMP", static_cast<long long>(i));
    names.emplace_back(name);
  }
  double ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& n : names)
      if (zip.ExtractToMemory(n) == 0) std::abort();
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ns_per_member"] = ns / static_cast<double>(state.iterations()) / static_cast<double>(members);
}

}  // namespace

BENCHMARK(BM_DefineListLine)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractEveryMember)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  return 0;
}
