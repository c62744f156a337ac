// The system's mixer: a configurable command line (pavucontrol by default),
// started as a program with an argument list, never through a shell.
#pragma once
#include <string>
#include <vector>

extern std::string SystemMixerCommand;  // "pavucontrol"

// The command split into program and arguments as a shell would split
// words (quotes group, backslash escapes), without running a shell: "$", ";"
// and "|" stay plain characters. Empty for an empty command.
std::vector<std::string> SplitMixerCommand(const std::string& command);
