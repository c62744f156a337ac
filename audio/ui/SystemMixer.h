// The options dialog's system mixer button: starts the desktop's volume
// control (by default "pavucontrol") as a program of its own, by argument
// list (never through a shell), and does not wait for it.
//
// Window thread only.
#pragma once
#include <string>
#include <vector>

inline constexpr char kDefaultSystemMixer[] = "pavucontrol";
// Ids of the texts (resources/strings/soundcard.txt).
inline constexpr uint16_t kStrMixerNotStarted = 9383;

// False, with a message naming the program, when it cannot be started.
bool RunSystemMixer(const std::vector<std::string>& command = {kDefaultSystemMixer});
