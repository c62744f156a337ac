// Starting an outside program and waiting for it.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Starts `program` with `arguments` as a list (never through a shell, so no
// argument can change what is run) and waits for it to end, calling `pump`
// every 100 ms of waiting (by default the Qt event loop is run once, so the
// windows stay alive). Returns the program's exit code; -1 when it could not
// be started or did not end normally (killed by a signal).
int RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const std::function<void()>& pump = {});
