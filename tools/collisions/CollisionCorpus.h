// A MIDI file's notation as the notation window and the print draw it, as
// display lists: every track with notes, line by line on the screen (what
// the window paints for each line when its scroll bar moves there, read
// through the paint tap) and page by page on paper (the page painter of
// File > Print). A QApplication must exist; window thread.
#pragma once
#include <QImage>
#include <QSize>

#include <functional>
#include <string>
#include <vector>

#include "notation/ui/StaffCanvas.h"

struct TNotationFonts;

struct TCorpusOptions {
  QSize window{1280, 600};  // the notation window's size
  int dpi = 300;            // of the printed pages (Letter or A4 as the printer has it)
  bool screen = true, print = true;
  int track = 0;            // 0: every track with notes
  bool pictures = false;    // TDrawing::picture is filled
  bool tablature = false;   // the window shows the tablature (and prints it)
};

struct TDrawing {
  int track = 1;
  bool printed = false;
  int index = 1;  // the screen line or the page, from 1
  const std::vector<TDrawOp>* ops = nullptr;
  const TNotationFonts* fonts = nullptr;
  QImage picture;  // the window's picture of the line, or the page
};

// The program's settings of a first start and the song model's blocks
// (once a process); false when the blocks cannot be had.
bool PrepareSongModel();

// Loads the file with the program's reader and hands each drawing to
// `each`. False, with why, when the file is refused or the window cannot
// be set up.
bool DrawFile(const std::string& path, const TCorpusOptions& options, const std::function<void(const TDrawing&)>& each,
              std::string* why);
