// Printed notation pages of one track, painted onto any QPainter: the
// printer, the preview's page images and the tools that make page pictures
// all go through PaintPage, so a page looks the same wherever it lands.
//
// Prepare reads the track and the meter map from the song model (the
// globals of song/SongModel: load a song first), lays the print lines out on
// pages of the given size and resolution and creates the print fonts. Any
// page can then be painted, in any order: each page starts the rhythm
// engine afresh, so page n is the same picture whether or not page n - 1 was
// painted before it.
//
// Several tracks print together when the job names them: every system
// holds each track's staves in turn, joined at both ends; the lines follow
// the first track's bars-per-line markers.
//
// Coordinates are the page's pixels, (0, 0) its top-left corner; at `dpi`
// pixels per inch. Window thread only (fonts).
#pragma once
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "notation/ui/BeatDrawing.h"
#include "notation/ui/NotationFonts.h"

class QPainter;
class IStaffCanvas;
class TStaffLine;
struct TLineRequest;

// One track of a print with the staves it shows (at least one). With the
// tablature the track prints its treble staff and the tablature under it.
struct TPrintedTrack {
  int track = 1;
  bool treble = true, bass = true, tablature = false;
};

struct TNotationPageJob {
  int track = 1;            // 1..kTrackCount
  // Two or more: these tracks (at most kMaxPrintedTracks) in every system,
  // each with its own staves; else `track` with `treble` and `bass`.
  std::vector<TPrintedTrack> tracks;
  bool treble = true, bass = true;  // neither: both
  bool tablature = false;           // the one track's treble staff and tablature
  // Where the fretboard puts a note (empty: the settings' tuning, lowest fret).
  TTabPositions tabPositions;
  int clefSplit = -1;       // lower staff below this pitch; -1: the notation settings'
  int barNumberOffset = 0;  // -1000..0, added to the numbers printed
  int songBarNumberOffset = 0;  // the song's own display offset, added too
  bool barNumbers = true, chordSymbols = true, notes = true;
  // The print options' "every line" boxes, kept for the dialog: every
  // system has its clef and key signature whatever they say.
  bool clefEveryLine = false, keyEveryLine = false;
  std::string title;        // empty: the song's title, else "Untitled"
  std::string composer, style;
  std::string copyright;    // empty: the song's copyright
  int32_t fromBar = 1, thruBar = 1000;
  bool firstBarIsLeadIn = false;
  int barsPerLine = 4;      // 1..16
  // Staves a page holds (1..40): a system of two staves, or of several
  // tracks, counts all of its staves. Fewer when they do not fit.
  int stavesPerPage = 10;
  // Not 0: this many systems on every page whatever their staves (the demo
  // set's screen pages).
  int systemsPerPage = 0;
  // The footer of pages after the first ("title - Page n"); off where pages
  // are parts of a larger sheet.
  bool pageFooters = true;
  int printFontPercent = 100;  // 25..400
  double marginLeft = 0.25, marginRight = 0.25;  // inches, 0..2
};

// One bar as painted: the rectangle spans both staves from the bar line
// before it to the bar line after it.
struct TPaintedBar {
  int32_t bar = 1;
  int32_t tick = 0;   // the bar's first tick
  QRect rect;
};

inline constexpr int kMaxPrintedTracks = 7;

class TNotationPagePainter {
public:
  enum class TPrepared { Ok, EmptyTrack, NothingToPrint, NoMusicFont };

  TNotationPagePainter();
  ~TNotationPagePainter();

  // `base` carries the screen's font settings (faces, chord choice...); the
  // device, margins and line width are set here. NoMusicFont has shown its
  // message; the others are for the caller to report.
  TPrepared Prepare(const TNotationPageJob& job, QSize page, int dpi, const TFontRequest& base = TFontRequest{});

  int PageCount() const { return pageCount_; }
  QSize PageSize() const { return page_; }
  int Dpi() const { return dpi_; }

  // Paints page 1..PageCount() (others: nothing, empty result) in black on
  // whatever is there (the caller clears the page); returns the bars drawn.
  // `record`, when given, also gets every drawing operation (tests).
  std::vector<TPaintedBar> PaintPage(QPainter& p, int page, IStaffCanvas* record = nullptr);
  // The page on a white RGB32 image of the page size (null outside 1..PageCount()).
  QImage RenderPage(int page, std::vector<TPaintedBar>* bars = nullptr);

  // Facts of the layout (tests).
  const std::vector<TPrintLine>& Lines() const { return lines_; }
  int FirstPageSystems() const { return firstPageSystems_; }
  int PageSystems() const { return pageSystems_; }
  int StavesPerSystem() const { return stavesPerSystem_; }
  const TNotationFonts& Fonts() const { return pf_; }

  // The printed tracks in system order.
  int TrackCount() const { return int(parts_.size()); }
  const TPrintedTrack& PrintedTrack(int index) const { return parts_[size_t(index)]->shown; }

private:
  struct TPart {
    TPrintedTrack shown;
    TTrackView track;
    TStaffGatherer gatherer;
    std::unique_ptr<TStaffLine> line;
    int offset = 0, height = 0;  // within the system
    bool lyrics = false;         // the track has lyric or text events
    int lyricRoom = 0;           // added between its staves for them
  };
  size_t FirstLineOf(int page) const;
  // A tablature's top under its track's upper staff top, and its height.
  int TabOffset() const;
  int TabHeight() const;
  // The first bar to spell for a line starting at `bar` after a jump: far
  // enough back that every note still sounding at its start is carried in.
  int32_t CarryFromBar(const TPart& part, int32_t bar) const;
  // What track `t` of a system at `y` draws for the line.
  TLineRequest LineRequest(const TPart& part, size_t t, const TPrintLine& line, bool firstSystem, int y) const;
  // The bars of a system's line as its tracks need them together: each as
  // wide as its most crowded track asks (the requests in track order).
  std::vector<TBarRoom> SystemRooms(const std::vector<TLineRequest>& requests);

  TNotationPageJob job_;
  QSize page_;
  int dpi_ = 72;
  TBarMap bars_;
  TFontRequest fonts_;
  TNotationFonts pf_;
  std::vector<std::unique_ptr<TPart>> parts_;
  std::vector<TPrintLine> lines_;
  int firstPageSystems_ = 1, pageSystems_ = 1, pageCount_ = 0, stavesPerSystem_ = 2;
  int titleBlock_ = 0, systemHeight_ = 0, keyWidth_ = 0, leftMargin_ = 0, rightMargin_ = 0;
  std::string title_, copyright_;
};
