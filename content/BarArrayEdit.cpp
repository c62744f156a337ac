/*
 * Changes the current song's bar records in memory, one edit at a time after a question or
 * wholesale from a page layout; nothing here goes to disk. The edits check the range first, ask
 * where a question is due and touch BarArray last. A change in the number of records must keep the
 * header count equal to the vector's size: ResizeBarArray sees to that, DeleteBarAsked does it by
 * hand. Sections are collected with true so that the "*" stays in the edited texts.
 */
#include "content/BarArrayEdit.h"

#include <algorithm>
#include <cmath>

#include "content/BarArray.h"
#include "content/DefineKeys.h"
#include "shared/MessageBox.h"
#include "shared/Rounding.h"
#include "shared/StringTable.h"

namespace {

int Records() { return static_cast<int>(BarArray.size()); }

// Cut to the text field's 31 bytes, never inside a character.
std::string Clip(const std::string& text, size_t limit = size_t(kMaxBarTextLength)) {
  return CutContentText(text, limit);
}

}  // namespace

bool ResizeBarArrayAsked(int n) {
  if (n < 1 || n > kMaxBars || n == Records()) return false;
  if (!AskOkCancel(LoadStringById(kStrResizeTo) + " " + std::to_string(n) + " " + LoadStringById(kStrResizeBars)))
    return false;
  if (!ResizeBarArray(n)) return false;
  CollectSections(true);
  return true;
}

bool InsertBarAsked(int bar) {
  const int n = Records();
  // Asking for the last bar changes nothing.
  if (bar < 1 || bar >= n || n >= kMaxBars) return false;
  if (!AskOkCancel(LoadStringById(kStrInsertBefore) + " " + std::to_string(bar) + "?")) return false;
  // Copied by value because growing the vector may move the records. With bars A B C and bar 2,
  // the resize gives A B C and a blank, the insert A B B C and a blank; pop_back drops the blank,
  // so the size matches the header again.
  TBarRecord copy = BarArray[size_t(bar - 1)];
  if (!ResizeBarArray(n + 1)) return false;
  BarArray.insert(BarArray.begin() + (bar - 1), copy);
  BarArray.pop_back();
  CountValidBars();
  CollectSections(true);
  return true;
}

bool DeleteBarAsked(int bar) {
  const int n = Records();
  if (bar < 1 || bar > n) return false;
  // The last bar goes without a question: nothing moves, and nothing is saved
  // until the developer saves the bar array.
  if (bar < n && !AskOkCancel(LoadStringById(kStrDeleteBar) + " " + std::to_string(bar) + "?")) return false;
  BarArray.erase(BarArray.begin() + (bar - 1));
  BarArrayHeader.SetCount(n - 1);
  CountValidBars();
  CollectSections(true);
  return true;
}

std::string SectionNameText(const std::string& name) {
  std::string text = Clip(name);
  if (!text.empty() && text.back() == '*') return text;
  // A 31-byte name without "*" is cut to 30 bytes, or fewer if that would split a character, so
  // the result stays within 31.
  if (text.size() == size_t(kMaxBarTextLength)) text = Clip(text, size_t(kMaxBarTextLength) - 1);
  return text + "*";
}

std::string DefaultSectionBarText(const std::string& startText) {
  std::string text = startText;
  if (!text.empty() && text.back() == '*') text.pop_back();
  return Clip(text + " " + LoadStringById(kStrBarWord));
}

int ApplySection(const SectionParams& p) {
  const int n = Records();
  if (n == 0 || p.startBar < 1 || p.startBar > n || p.numberOfBars < 1) return std::clamp(p.startBar, 1, std::max(n, 1));
  // The run is cut at the array's end. Start 5 with 4 bars and starting number 1 names bar 5 and
  // numbers bars 6 to 8 as 2 to 4; the row returned is 9, or n if that is smaller.
  const int last = std::min<int64_t>(n, int64_t(p.startBar) + p.numberOfBars - 1);
  const std::string name = SectionNameText(p.nameText);
  const std::string barText = Clip(p.barText);
  for (int i = p.startBar; i <= last; ++i) {
    std::string& text = BarArray[size_t(i - 1)].Text;
    if (i == p.startBar) {
      text = name;
    } else {
      text = p.appendNumber ? Clip(barText + " " + std::to_string(i + p.startingNumber - p.startBar)) : barText;
    }
  }
  return std::min<int64_t>(n, int64_t(p.startBar) + p.numberOfBars);
}

void ApplyRepeatGroup(const RepeatGroup& g) {
  if (g.count == 0 || g.bars == 0 || g.copyFrom == 0 || g.pasteTo == 0) return;
  const int64_t n = Records();
  for (int k = 1; k <= g.count; ++k)
    for (int m = 1; m <= g.bars; ++m) {
      // Each pair is checked by itself, so a group running past the array still copies what fits.
      // Count 2, 4 bars, from 1 to 5 puts bars 1 to 4 onto 5 to 8 and onto 9 to 12.
      const int64_t source = int64_t(g.copyFrom) + m - 1;
      const int64_t target = int64_t(g.pasteTo) + int64_t(k - 1) * g.bars + m - 1;
      if (source < 1 || source > n || target < 1 || target > n) continue;
      const TBarRecord& from = BarArray[size_t(source - 1)];
      TBarRecord& to = BarArray[size_t(target - 1)];
      to.Left = from.Left;
      to.Top = from.Top;
      to.Right = from.Right;
      to.Bottom = from.Bottom;
      to.Page = from.Page;
      to.Text = from.Text;
    }
}

// Unless samples are kept, bar starts lie waveFrames / (N + 1) apart: 3 bars over 176,400 frames
// start at 0, 44,100 and 88,200. Returns 0 when the array could not be resized.
int GenerateBarArray(const GeneratorParams& params, int pageWidth, int pageHeight, int64_t waveFrames) {
  GeneratorParams p = params;
  p.numberOfBars = std::clamp(p.numberOfBars, 1, kMaxBars);
  for (int* v : {&p.linesPerPage, &p.barsPerLine, &p.linesOnFirstPage, &p.barsPerLineFirstPage, &p.barsInFirstLine})
    *v = std::max(*v, 1);
  const int N = p.numberOfBars;
  if (!ResizeBarArray(N)) return 0;
  for (TBarRecord& b : BarArray) {
    b.SecondValue = 0;
    if (!p.keepSamples) b.SamplePosition = 0;
    if (!p.keepText) b.Text.clear();
    if (!p.keepRects) b.Page = 0, b.Left = b.Top = b.Right = b.Bottom = 0;
  }

  // Page 1: its first line holds the song's first bars, its other lines the
  // first page's bars per line.
  const int64_t firstPageBars =
      int64_t(p.linesOnFirstPage - 1) * p.barsPerLineFirstPage + p.barsInFirstLine;
  int page = 1, line = 1, column = 1, onPage = 0;
  int linesOnPage = p.linesOnFirstPage;
  int64_t barsOnPage = firstPageBars;
  int lineBars = 0;
  for (int b = 1; b <= N; ++b) {
    if (column == 1) {
      const int perLine = page == 1 ? (line == 1 ? p.barsInFirstLine : p.barsPerLineFirstPage) : p.barsPerLine;
      // A last line with fewer bars is still spread over the full page width.
      lineBars = std::min(perLine, N - b + 1);
    }
    TBarRecord& bar = BarArray[size_t(b - 1)];
    if (!p.keepRects) {
      const int lineHeight = int(RoundEven(double(pageHeight) / linesOnPage));
      const int columnWidth = int(RoundEven(double(pageWidth) / lineBars));
      bar.Page = int16_t(page - 1);
      bar.Top = (line - 1) * lineHeight;
      bar.Bottom = line * lineHeight;
      bar.Left = (column - 1) * columnWidth;
      bar.Right = column * columnWidth;
    }
    // 64-bit: a long wave times a high bar number overflows 32 bits.
    if (!p.keepSamples) bar.SamplePosition = int32_t(waveFrames * (b - 1) / (N + 1));
    if (++column > lineBars) {
      ++line;
      column = 1;
    }
    if (++onPage >= barsOnPage && b < N) {
      ++page;
      line = 1;
      column = 1;
      onPage = 0;
      const int64_t rest = N - b;
      const int64_t full = int64_t(p.linesPerPage) * p.barsPerLine;
      if (rest >= full) {
        linesOnPage = p.linesPerPage;
        barsOnPage = full;
      } else {
        // Rounded up: 5 bars left at 2 per line make 3 lines, which then share the page height.
        linesOnPage = int((rest + p.barsPerLine - 1) / p.barsPerLine);
        barsOnPage = rest;
      }
    }
  }
  for (const RepeatGroup& g : p.repeats) ApplyRepeatGroup(g);
  CollectSections(true);
  CountValidBars();
  // Set after CollectSections, which puts the last usable bar's page + 1 into the header; a repeat
  // group may have given that bar an earlier page.
  BarArrayHeader.SetPageCount(int16_t(std::min(page, 32767)));
  return page;
}
