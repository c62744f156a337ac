// The 128 General MIDI program names, program 0 first (the patch box lists them).
#pragma once
#include <array>
#include <string_view>

extern const std::array<std::string_view, 128> GMPatchNames;
