// The start-up's drive step: which mounted optical volume holds the
// content's discs (CdRomMountPath).
//
// The program or the content folder on an optical volume takes that volume;
// else, with MULTICD and disc searching on, the first optical volume; else,
// for multi-disc content only, the drive dialog (`askDrive`, true on OK). A
// hard-disk install (MULTICD off) goes on without a drive. Window thread.
#pragma once
#include <functional>
#include <string>

// False when start-up must end: multi-disc content and no volume found or chosen.
bool FindContentDrive(const std::string& procMounts, const std::function<bool()>& askDrive);
