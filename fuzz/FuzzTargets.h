// The fuzz targets linked into fuzz_replay, each with its entry point
// (a target's LLVMFuzzerTestOneInput under a name of its own).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzTarget {
  const char* name;
  int (*entry)(const uint8_t* data, size_t size);
};

const std::vector<FuzzTarget>& FuzzTargets();
