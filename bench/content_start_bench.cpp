// Start-up's content work, warm: reading a generated DEFINE.TXT of 400 songs
// and 50 lists (both passes), and building the song-type index for 400 songs
// that each have a MIDI file, a wave file (made once by sox, then copied), a
// bar array and a page archive. Goal: both together under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "shared/MessageBox.h"
#include "song/Transport.h"

namespace fs = std::filesystem;

namespace {

// Generates a throwaway content folder of 400 songs and 50 lists, then times reading its
// definition, building the song-type index, and the two together. The folder is made on the first
// call of Files() and deleted at process exit, and each benchmark asks for it before its timed
// loop, so generation is not counted. ReadDefine starts from reset state each time and BuildTypes
// deletes the stored index first, so iterations repeat the same work. BuildTypes needs the
// definition read and ContentFolders pointing at the folder.
struct Content {
  fs::path folder;
  Content() {
    char tmpl[] = "/tmp/kf-bench-content-XXXXXX";
    folder = mkdtemp(tmpl);
    std::ofstream def(folder / "DEFINE.TXT", std::ios::binary);
    def << "QZNUMBEROFSONGS=400\r\nQZNUMBEROFLISTS=50\r\nPREFIX=BN\r\nPROGRAMTITLE=Bench\r\nLISTTITLES=";
    for (int l = 1; l <= 50; ++l) def << "List " << l << (l < 50 ? "\\" : "\r\n");
    def << "LIST=1=*.*\r\n";
    for (int l = 2; l <= 50; ++l) {
      def << "LIST=" << l << "=";
      // List l holds the multiples of l up to 400. For l = 7 the last is 399, since 399 + 7 passes
      // 400 and so ends the line instead of adding a comma.
      for (int s = l; s <= 400; s += l) def << s << (s + l <= 400 ? "," : "\r\n");
    }
    for (int s = 1; s <= 400; ++s) {
      def << "SONGTITLE=" << s << "=Song number " << s << " with a title\\Second " << s << "\r\n";
      def << "HTMLLOAD=" << s << "=CH" << s << ".HTM=CO" << s << ".HTM\r\n";
      def << "DISKNUMBER=" << s << "=" << 1 + s % 3 << "\r\nKEY=" << s << "=F#m\r\nTEMPO=" << s << "=120\r\n";
      def << "SONGSORT#=" << s << "=" << 401 - s << "\r\nTRACKISGUITAR=" << s << "=4\r\n";
    }
    def.close();
    fs::path wave = folder / "BN001.WAV";
    // The 44.1 kHz rate matters: BuildTypes expects SongTypeOf(400).KHz to be 44, and song 400's
    // wave is a copy of this one.
    std::string cmd = "sox -n -r 44100 -c 2 -b 16 " + wave.string() + " synth 0.1 sine 440";
    if (std::system(cmd.c_str()) != 0) std::abort();
    for (int s = 1; s <= 400; ++s) {
      char base[16];
      std::snprintf(base, sizeof base, "BN%03d", s);
      // Song 1 is skipped because its wave is the copy source, and copy_file throws when the
      // target exists.
      if (s > 1) fs::copy_file(wave, folder / (std::string(base) + ".WAV"));
      for (const char* suffix : {".MID", ".BRY", "B.ZIP"}) std::ofstream(folder / (std::string(base) + suffix)) << "x";
    }
  }
  ~Content() { fs::remove_all(folder); }
};

Content& Files() {
  static Content c;
  return c;
}

void ReadDefine(const std::string& data) {
  ResetContentDefinition();
  ResetTransportState();
  DefineReadOptions first{data, true};
  DefineReadOptions second{data, false};
  if (!ReadDefineFile(first) || !ReadDefineFile(second) || SongCount != 400) std::abort();
}

void BuildTypes() {
  // With no index file left from the previous iteration, the call below has to build one instead
  // of loading it.
  fs::remove(fs::path(ContentFolders.Data) / "BNTYPES.BIN");
  if (!LoadOrBuildSongTypes() || SongTypeOf(400).KHz != 44) std::abort();
}

void BM_ReadDefine400(benchmark::State& state) {
  RecordingMessageSink quiet;
  std::string data = Files().folder.string() + "/";
  for (auto _ : state) ReadDefine(data);
}
BENCHMARK(BM_ReadDefine400)->Unit(benchmark::kMillisecond);

void BM_BuildSongTypes400(benchmark::State& state) {
  RecordingMessageSink quiet;
  std::string data = Files().folder.string() + "/";
  ReadDefine(data);
  ContentFolders.Data = ContentFolders.Cache = data;
  for (auto _ : state) BuildTypes();
}
BENCHMARK(BM_BuildSongTypes400)->Unit(benchmark::kMillisecond);

void BM_DefineAndTypesTogether(benchmark::State& state) {
  RecordingMessageSink quiet;
  std::string data = Files().folder.string() + "/";
  for (auto _ : state) {
    ReadDefine(data);
    ContentFolders.Data = ContentFolders.Cache = data;
    BuildTypes();
  }
}
BENCHMARK(BM_DefineAndTypesTogether)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
