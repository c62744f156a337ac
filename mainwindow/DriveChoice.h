// The optical volumes the drive dialog offers, and whether one holds the
// content set.
#pragma once
#include <string>
#include <vector>

struct OpticalVolume {
  std::string mountPath;  // as /proc/mounts names it
  std::string label;      // the mount folder's name ("KEYFOLIO_1"), the path for "/"
};

// The optical volumes of a /proc/mounts text, in its order.
std::vector<OpticalVolume> OpticalVolumesFrom(const std::string& procMounts);

// True when the volume holds the content: its content folder (the volume,
// or CDDataSubfolder inside it) has DEFINE.TXT or a file whose name starts
// with SongFilePrefix (any case).
bool VolumeHoldsContent(const std::string& mountPath);
