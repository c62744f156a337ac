// The page history of the contents pane and the song history: browser-like,
// at most 20 entries; adding after going back drops the entries ahead.
// Entries are numbered 1..20; current 0 means empty.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kHistorySlots = 20;

class THistoryClass {
public:
  void Add(const std::string& name);
  // The previous or next page name; "" when there is none (nothing moves).
  std::string Back();
  std::string Forward();
  int Current() const { return current_; }
  int Last() const { return last_; }
  const std::string& Slot(int n) const { return slots_[static_cast<size_t>(n - 1)]; }

private:
  std::array<std::string, kHistorySlots> slots_{};
  uint8_t current_ = 0;
  uint8_t last_ = 0;
};

class TSongHistoryClass {
public:
  struct Entry {
    int32_t song = 0;
    int32_t second = 0;  // every caller passes 0
  };
  void Add(int32_t song, int32_t second = 0);
  // The previous or next song; 0 when there is none.
  int32_t Back();
  int32_t Forward();
  int Current() const { return current_; }
  int Last() const { return last_; }
  const Entry& Slot(int n) const { return slots_[static_cast<size_t>(n - 1)]; }

private:
  std::array<Entry, kHistorySlots> slots_{};
  uint8_t current_ = 0;
  uint8_t last_ = 0;
};

// The previous and next page actions: the page a step Back (previous) or
// Forward reaches is loaded into the contents pane from the folder that holds
// it (a "/" added when missing), without adding it to the history again.
// False when the history has nothing that way.
struct PageHistoryTarget {
  std::string folder;  // ends in "/"
  std::string path;    // folder + name
};
bool StepPageHistory(THistoryClass& history, bool previous, const std::function<std::string(const std::string&)>& folderOf,
                     PageHistoryTarget* target);
