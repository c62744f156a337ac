// The program's own (English) string table, generated at build time.
#pragma once
#include <cstdint>
#include <span>

struct BuiltinString {
  uint16_t id;
  const char* text;  // UTF-8
};

// Sorted by id.
std::span<const BuiltinString> BuiltinStringTable();
