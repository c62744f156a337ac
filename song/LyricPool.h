// The pool of lyric and text events' texts.
//
// A lyric or text event (status 127) holds a slot number 1..20,000 in its
// word; slot 0 means the pool was full. Texts are bytes in the song's code
// page. Slots are numbered upward from 1 after the pool was last empty; freed
// slots are reused only once the high-water mark has reached 20,000.
//
// Placement tag: a text may begin "[TEXT=" mode "=" second "=" position "]"
// (tag compared without regard to case), followed by the text to show. In
// double-byte text (language 10) a delimiter byte that is the second byte of
// a double-byte character does not count.
//
// Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int kLyricSlotCount = 20000;
inline constexpr size_t kMaxLyricLength = 128;  // texts stored by AddLyric

struct TLyricSlot {
  int16_t length = 0;               // -1: freed; 0 in a slot never used
  std::unique_ptr<char[]> text;     // zero-terminated; nullptr when free (owned)
};

extern std::array<TLyricSlot, kLyricSlotCount + 1> LyricPool;  // slot 0 unused
extern uint16_t LyricHighWater;  // highest slot handed out since the pool was last empty
extern int16_t LyricsInUse;

// Stores a text (cut to 128 characters, the caller's string too) and returns
// its slot, or 0 when no slot is free.
uint16_t AddLyric(std::string& text);
// The stored text; "MaxLyricsExceeded" for slot 0; "" for a free or invalid slot.
std::string_view GetLyricText(uint16_t slot);
// Frees a slot's text. Nothing for slot 0 or a slot not in use.
void FreeLyric(uint16_t slot);
// Replaces the text of a slot in use (any length up to 32,767 bytes). Nothing for slot 0.
void ReplaceLyricText(uint16_t slot, std::string_view text);

bool HasTextTag(uint16_t slot);
// The tag's first number (its mode), or -1 without a tag.
int GetTextTagMode(uint16_t slot);
// The tag's third number, or -32000 without a usable tag (no tag, or mode 3 or more).
int GetTextTagPosition(uint16_t slot);
// The text without its tag; empty when the mode is 3 or more or nothing
// printable follows the tag.
std::string GetLyricDisplayText(uint16_t slot);

// Frees every slot and resets the counters (a new song, tests).
void ResetLyricPool();
