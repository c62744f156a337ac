// The start-up's drive step: which mounted optical volume holds the
// content's discs (CdRomMountPath).
//
// The program or the content folder on an optical volume takes that volume;
// else, with MULTICD and disc searching on, the first optical volume; else,
// for multi-disc content whose songs are not all in the data folder, the
// drive dialog (`askDrive`, true on OK). A hard-disk install (MULTICD off, or
// a copy of every disc in the data folder) goes on without a drive. Window thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

// A drive named by the settings file ("CDROM=", its mount path "CDROMPath=";
// `namedDrive`) is checked first, unless the program or the content runs from
// a disc: an optical volume, or a full volume under 800,000,000 bytes, is
// taken as the content disc; another one brings the drive dialog with its
// warning (`askDrive`(true)) while disc searching is on, and so does a path
// that cannot be read with searching off. The dialog is asked at most once.
// False when start-up must end: multi-disc content and no volume found or chosen.
bool FindContentDrive(const std::string& procMounts, const std::function<bool(bool warn)>& askDrive,
                      bool namedDrive = false);

// The songs' files not in the data folder: for each song that has none of its
// MIDI file, wave or video there, its MIDI file's name; at most `limit` names.
std::vector<std::string> SongFilesMissingFromDataFolder(size_t limit);

// Why start-up ends without a drive (string 9473, the missing names, the data folder).
std::string NoDriveText(const std::vector<std::string>& missing);
