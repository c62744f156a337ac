/*
 * Two histories, of page names and of song numbers, share one adding rule and step with a 1-based
 * position, so entry n lies in slots_[n - 1]. `current_` is the entry shown and `last_` the newest
 * one Forward can reach.
 */
#include "mainwindow/Histories.h"

#include <algorithm>

namespace {

// The shared rules over either slot type; `empty` tells an unused first slot.
template <typename Slots, typename T>
void AddTo(Slots& slots, uint8_t& current, uint8_t& last, const T& value) {
  ++current;
  // With 20 entries the position would become 21: it stays at 20, the oldest entry drops out and
  // the rest move down one.
  if (current > kHistorySlots) {
    current = kHistorySlots;
    std::move(slots.begin() + 1, slots.end(), slots.begin());
  }
  slots[current - 1] = value;
  // Cuts off the entries ahead: after five adds and two steps back, an add writes entry 4 and
  // makes it the last.
  last = current;
}

}  // namespace

void THistoryClass::Add(const std::string& name) { AddTo(slots_, current_, last_, name); }

std::string THistoryClass::Back() {
  if (slots_[0].empty() || current_ <= 1) return {};
  --current_;
  return slots_[current_ - 1];
}

std::string THistoryClass::Forward() {
  if (slots_[0].empty() || current_ >= last_) return {};
  ++current_;
  return slots_[current_ - 1];
}

void TSongHistoryClass::Add(int32_t song, int32_t second) { AddTo(slots_, current_, last_, Entry{song, second}); }

int32_t TSongHistoryClass::Back() {
  if (slots_[0].song == 0 || current_ <= 1) return 0;
  --current_;
  return slots_[current_ - 1].song;
}

int32_t TSongHistoryClass::Forward() {
  if (slots_[0].song == 0 || current_ >= last_) return 0;
  ++current_;
  return slots_[current_ - 1].song;
}

bool StepPageHistory(THistoryClass& history, bool previous, const std::function<std::string(const std::string&)>& folderOf,
                     PageHistoryTarget* target) {
  // The step moves the history at once, whatever folderOf then answers; `target` is written only
  // when a name was found.
  const std::string name = previous ? history.Back() : history.Forward();
  if (name.empty()) return false;
  std::string folder = folderOf ? folderOf(name) : std::string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  target->folder = folder;
  target->path = folder + name;
  return true;
}
