// Real-time scheduling and memory that does not page, for the threads that
// must meet the sound card's deadlines (the audio device's thread, which
// mixes and synthesizes, and the engine's timing thread).
//
// MakeThisThreadRealtime tries, in order: SCHED_FIFO directly (allowed with
// CAP_SYS_NICE or within RLIMIT_RTPRIO, the priority lowered to the limit),
// then the desktop's real-time kit over the system D-Bus, and otherwise
// leaves the thread as it is: the program plays on, only less robustly.
//
// Threads: any; each call acts on the calling thread.
#pragma once
#include <cstddef>
#include <string>

inline constexpr int kAudioRealtimePriority = 15;
inline constexpr int kEngineRealtimePriority = 14;

enum class RealtimeResult { Fifo, RealtimeKit, Unchanged };

// `how` (optional) receives a short account of what was tried.
RealtimeResult MakeThisThreadRealtime(int priority, std::string* how = nullptr);

// Locks `bytes` at `data` into memory when the limit allows it, after
// touching every page (so even an unlocked range starts resident). Returns
// whether the range is locked; UnlockMemory undoes it (harmless when not).
bool LockMemory(const void* data, size_t bytes);
void UnlockMemory(const void* data, size_t bytes);
// Where the memory-lock limit is unlimited or does not apply (the
// administrator allows it: CAP_IPC_LOCK),
// keeps every page the process touches resident from then on (code and
// data the audio path runs through are never paged out under memory
// pressure); elsewhere does nothing. Once per process; any thread.
bool LockProcessMemoryWhereUnlimited();
// Touches `bytes` of the calling thread's stack, so its first deep call on
// a deadline finds the pages there.
void PrefaultStack(size_t bytes = 64 * 1024);
