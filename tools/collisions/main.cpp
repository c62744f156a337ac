// collisions [--screen WxH] [--size WxH] [--dpi N] [--track N] [--tablature] [--no-screen] [--no-print]
//            [--json OUT.json] [--png DIR [--marks]] [--pairs] [--verify]
//            [--tolerance PX] [--quiet] FILE.mid...
//
// Counts the collisions of the notation (tools/collisions/Collisions.h says
// what counts) of every track with notes of each MIDI file, on the screen
// (the notation window's lines, WxH, default 1280x600) and on paper (the
// printed pages at N dpi, default 300), and prints them per file and in
// total, by kind: the pairs a kind has, and with what. --tablature shows
// the tablature under the staves (as the window's mode does). --screen sets the
// size of the (offscreen) screen, which the window's staff size follows as on
// a desktop; the window then takes the screen's width and the height of a
// maximised notation window (the screen's less 64 pixels) unless --size
// says otherwise. The staff space of the first screen line is printed. --json writes the
// same per file for scripts. --png writes, for every line and page with a
// collision, its picture with the boxes of each colliding pair outlined in
// red (DIR/NAME-tTRACK-line-N.png, -page-N.png); --marks outlines every mark
// read from the drawing in light blue as well, with the pictures of every
// line and page, to check the boxes against the ink. --pairs lists every
// colliding pair: its line or page, its marks and their operations.
// --verify paints each screen line's list again and compares it with the
// window's own picture (status 1 when one differs). --tolerance sets how far
// marks must overlap, in pixels (default: a tenth of the staff space).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "notation/ui/NotationFonts.h"
#include "tools/collisions/CollisionCorpus.h"
#include "tools/collisions/Collisions.h"

namespace {

struct TFileCounts {
  TCollisionCounts screen, print;
  int lines = 0, pages = 0;
};

std::string Describe(const TCollisionCounts& c) {
  std::string out;
  for (int k = 0; k < kReportedKinds; ++k) {
    const TMarkKind kind = TMarkKind(k);
    const int64_t n = c.OfKind(kind);
    if (n == 0) continue;
    out += std::string("    ") + MarkKindName(kind) + " " + std::to_string(n) + " (";
    bool first = true;
    for (int o = 0; o < kMarkKinds; ++o) {
      const int64_t p = c.Pair(kind, TMarkKind(o));
      if (p == 0) continue;
      out += std::string(first ? "" : ", ") + "with " + MarkKindName(TMarkKind(o)) + " " + std::to_string(p);
      first = false;
    }
    out += ")\n";
  }
  return out;
}

std::string Json(const TCollisionCounts& c) {
  std::string out = "{";
  for (int k = 0; k < kReportedKinds; ++k)
    out += std::string("\"") + MarkKindName(TMarkKind(k)) + "\": " + std::to_string(c.OfKind(TMarkKind(k))) + ", ";
  out += "\"pairs\": {";
  bool first = true;
  for (int a = 0; a < kMarkKinds; ++a)
    for (int b = a; b < kMarkKinds; ++b) {
      const int64_t n = c.pairs[size_t(a)][size_t(b)];
      if (n == 0) continue;
      out += std::string(first ? "" : ", ") + "\"" + MarkKindName(TMarkKind(a)) + "/" + MarkKindName(TMarkKind(b)) +
             "\": " + std::to_string(n);
      first = false;
    }
  out += "}, \"total\": " + std::to_string(c.Total()) + "}";
  return out;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    if (static_cast<unsigned char>(ch) < 0x20) continue;
    out += ch;
  }
  return out + "\"";
}

void Outline(QPainter& p, const TMark& m) {
  if (!m.shape.isEmpty() && m.kind == TMarkKind::Tie) p.drawPath(m.shape);
  p.drawRect(m.box);
}

}  // namespace

// The offscreen platform with one screen of the given size, set before the
// application starts; false when another platform was asked for.
bool UseScreen(QSize size, QTemporaryDir& dir) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "offscreen", 9) != 0) return false;
  if (!dir.isValid()) return false;
  const QString path = dir.filePath("screen.json");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QString("{\"screens\": [{\"name\": \"collisions\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                  "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
              .arg(size.width())
              .arg(size.height())
              .toUtf8());
  f.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
  return true;
}

int main(int argc, char** argv) {
  QSize screenSize;
  bool sizeGiven = false;
  for (int i = 1; i + 1 < argc; ++i) {
    int w = 0, h = 0;
    if (!std::strcmp(argv[i], "--screen") && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
      screenSize = QSize(w, h);
    sizeGiven = sizeGiven || !std::strcmp(argv[i], "--size");
  }
  QTemporaryDir screenDir;
  if (screenSize.isValid() && !UseScreen(screenSize, screenDir)) {
    std::fprintf(stderr, "collisions: --screen needs the offscreen platform\n");
    return 2;
  }
  QApplication app(argc, argv);
  TCorpusOptions options;
  if (screenSize.isValid() && !sizeGiven) options.window = QSize(screenSize.width(), std::max(200, screenSize.height() - 64));
  std::string json, png;
  bool quiet = false, marksToo = false, listPairs = false, verify = false;
  double tolerance = -1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--screen") && i + 1 < argc) {
      ++i;  // read before the application started
    } else if (!std::strcmp(a, "--size") && i + 1 < argc) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) options.window = QSize(w, h);
    } else if (!std::strcmp(a, "--dpi") && i + 1 < argc) {
      options.dpi = std::max(36, std::atoi(argv[++i]));
    } else if (!std::strcmp(a, "--track") && i + 1 < argc) {
      options.track = std::atoi(argv[++i]);
    } else if (!std::strcmp(a, "--no-screen")) {
      options.screen = false;
    } else if (!std::strcmp(a, "--tablature")) {
      options.tablature = true;
    } else if (!std::strcmp(a, "--no-print")) {
      options.print = false;
    } else if (!std::strcmp(a, "--json") && i + 1 < argc) {
      json = argv[++i];
    } else if (!std::strcmp(a, "--png") && i + 1 < argc) {
      png = argv[++i];
    } else if (!std::strcmp(a, "--marks")) {
      marksToo = true;
    } else if (!std::strcmp(a, "--tolerance") && i + 1 < argc) {
      tolerance = std::atof(argv[++i]);
    } else if (!std::strcmp(a, "--verify")) {
      verify = true;
    } else if (!std::strcmp(a, "--pairs")) {
      listPairs = true;
    } else if (!std::strcmp(a, "--quiet")) {
      quiet = true;
    } else if (a[0] == '-') {
      std::fprintf(stderr, "collisions: unknown option %s\n", a);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: collisions [--screen WxH] [--size WxH] [--dpi N] [--track N] [--tablature] [--no-screen] [--no-print] [--json OUT] "
                 "[--png DIR [--marks]] [--pairs] [--verify] [--tolerance PX] [--quiet] FILE.mid...\n");
    return 2;
  }
  options.pictures = !png.empty() || verify;
  if (!png.empty()) QDir().mkpath(QString::fromStdString(png));

  TFileCounts total;
  int staffSpace = 0;
  std::string jsonText = "[\n";
  int failed = 0, mismatches = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    TFileCounts counts;
    const QString name = QFileInfo(QString::fromStdString(files[f])).completeBaseName();
    // One reader per set of fonts: the screen's and the print's.
    std::vector<std::pair<const TNotationFonts*, std::unique_ptr<TMarkReader>>> readers;
    std::string why;
    const bool ok = DrawFile(files[f], options, [&](const TDrawing& d) {
      TMarkReader* reader = nullptr;
      for (auto& [fonts, r] : readers)
        if (fonts == d.fonts) reader = r.get();
      if (!reader) {
        readers.emplace_back(d.fonts, std::make_unique<TMarkReader>(*d.fonts));
        reader = readers.back().second.get();
      }
      if (!d.printed && staffSpace == 0) staffSpace = int(std::lround(d.fonts->metrics.stepHeight * 2));
      const std::vector<TMark> marks = reader->Read(*d.ops);
      const std::vector<TCollision> found = FindCollisions(marks, tolerance >= 0 ? tolerance : reader->Tolerance());
      (d.printed ? counts.print : counts.screen).Add(marks, found);
      if (listPairs) {
        const auto describe = [&](const TMark& m) {
          const TDrawOp& op = (*d.ops)[size_t(m.op)];
          const bool boxed = op.kind == TDrawOp::Arc || op.kind == TDrawOp::FillRect;
          return std::string(MarkKindName(m.kind)) + " (" + op.tag + " at " +
                 std::to_string(boxed ? op.rect.x() : op.x0) + "," + std::to_string(boxed ? op.rect.y() : op.y0) + ", box " + std::to_string(int(std::floor(m.box.left()))) + "," +
                 std::to_string(int(std::floor(m.box.top()))) + " " + std::to_string(int(std::ceil(m.box.width()))) +
                 "x" + std::to_string(int(std::ceil(m.box.height()))) + ")";
        };
        for (const TCollision& c : found)
          std::printf("  track %d %s %d: %s and %s\n", d.track, d.printed ? "page" : "line", d.index,
                      describe(marks[size_t(c.a)]).c_str(), describe(marks[size_t(c.b)]).c_str());
      }
      ++(d.printed ? counts.pages : counts.lines);
      if (verify && !d.printed && !d.picture.isNull()) {
        // The list painted again must be the window's own picture (below its cursor band).
        QImage again(d.picture.size(), QImage::Format_RGB32);
        again.fill(Qt::white);
        {
          QPainter p(&again);
          p.setRenderHint(QPainter::Antialiasing, true);
          TPainterCanvas canvas(p, *d.fonts);
          for (const TDrawOp& op : *d.ops) canvas.Add(op);
        }
        const QImage window = d.picture.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 40; y < again.height(); ++y)
          for (int x = 0; x < again.width(); ++x) differing += again.pixel(x, y) != window.pixel(x, y);
        if (differing) {
          std::printf("  track %d line %d: %d pixels unlike the window's\n", d.track, d.index, differing);
          ++mismatches;
        }
      }
      if (png.empty() || (found.empty() && !marksToo) || d.picture.isNull()) return;
      QImage image = d.picture.convertToFormat(QImage::Format_RGB32);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing, false);
      if (marksToo) {
        p.setPen(QPen(QColor(120, 170, 255), 0));
        for (const TMark& m : marks) Outline(p, m);
      }
      p.setPen(QPen(QColor(255, 0, 0), d.printed ? 2 : 1));
      for (const TCollision& c : found) {
        Outline(p, marks[size_t(c.a)]);
        Outline(p, marks[size_t(c.b)]);
      }
      p.end();
      const QString out = QString("%1/%2-t%3-%4-%5.png")
                              .arg(QString::fromStdString(png), name)
                              .arg(d.track)
                              .arg(d.printed ? "page" : "line")
                              .arg(d.index);
      image.save(out);
    }, &why);
    if (!ok) {
      std::fprintf(stderr, "collisions: %s: %s\n", files[f].c_str(), why.c_str());
      ++failed;
      continue;
    }
    total.screen.Add(counts.screen);
    total.print.Add(counts.print);
    total.lines += counts.lines;
    total.pages += counts.pages;
    if (!quiet) {
      std::printf("%s: %d screen lines, %lld collisions; %d pages, %lld collisions\n", files[f].c_str(), counts.lines,
                  static_cast<long long>(counts.screen.Total()), counts.pages,
                  static_cast<long long>(counts.print.Total()));
      std::printf("%s%s", Describe(counts.screen).empty() ? "" : "  screen:\n", Describe(counts.screen).c_str());
      std::printf("%s%s", Describe(counts.print).empty() ? "" : "  print:\n", Describe(counts.print).c_str());
    }
    jsonText += std::string(jsonText.size() > 2 ? ",\n" : "") + "{\"file\": " + JsonString(files[f]) +
                ", \"lines\": " + std::to_string(counts.lines) + ", \"pages\": " + std::to_string(counts.pages) +
                ", \"screen\": " + Json(counts.screen) + ", \"print\": " + Json(counts.print) + "}";
  }
  jsonText += "\n]\n";
  std::printf("total: %zu files, %d screen lines, %lld collisions; %d pages, %lld collisions\n", files.size() - failed,
              total.lines, static_cast<long long>(total.screen.Total()), total.pages,
              static_cast<long long>(total.print.Total()));
  std::printf("  screen:\n%s  print:\n%s", Describe(total.screen).c_str(), Describe(total.print).c_str());
  if (staffSpace) std::printf("staff space on the screen: %d px (window %dx%d)\n", staffSpace, options.window.width(), options.window.height());
  if (!json.empty()) {
    FILE* out = std::fopen(json.c_str(), "w");
    if (!out || std::fputs(jsonText.c_str(), out) < 0 || std::fclose(out) != 0) {
      std::fprintf(stderr, "collisions: cannot write %s\n", json.c_str());
      return 1;
    }
  }
  if (verify) std::printf("verify: %d screen lines unlike the window's picture\n", mismatches);
  return failed || mismatches ? 1 : 0;
}
