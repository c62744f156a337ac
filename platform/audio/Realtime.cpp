/*
 * Gives the calling thread real-time scheduling and keeps memory resident. MakeThisThreadRealtime
 * tries TryFifo first and asks the real-time kit only when that is refused. The memory functions
 * are independent of it and of each other. A refusal comes back as a return value, so the caller
 * can go on without the privilege.
 */
#include "platform/audio/Realtime.h"

#include <alloca.h>
#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
bool TryFifo(int priority, std::string* how) {
  rlimit rl{};
  // A limit of 10 lowers a requested 15 to 10. A limit of 0 leaves the request as it is, since a
  // thread with CAP_SYS_NICE is not bound by the limit.
  if (getrlimit(RLIMIT_RTPRIO, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 0 &&
      rlim_t(priority) > rl.rlim_cur)
    priority = int(rl.rlim_cur);
  sched_param sp{};
  sp.sched_priority = priority;
  // The pthread call returns its error number and does not set errno, so the message is built from
  // rc.
  int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
  if (rc == 0) {
    if (how) *how = "SCHED_FIFO " + std::to_string(priority);
    return true;
  }
  if (how) *how = std::string("SCHED_FIFO refused (") + std::strerror(rc) + ")";
  return false;
}

// The real-time kit wants a limit on the CPU time a real-time thread may
// take without blocking; a thread that blocks on its device never comes near it.
void LimitRealtimeCpu() {
  rlimit rl{};
  if (getrlimit(RLIMIT_RTTIME, &rl) != 0) return;
  const rlim_t want = 200'000;  // microseconds
  // Limits already at or below the wanted value stay. Otherwise the soft limit drops to 200,000,
  // and an infinite hard limit drops with it; an unprivileged process cannot raise that one again.
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < want) return;
  if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur <= want) return;
  rl.rlim_cur = want;
  if (rl.rlim_max == RLIM_INFINITY) rl.rlim_max = want;
  setrlimit(RLIMIT_RTTIME, &rl);
}

bool TryRealtimeKit(int priority, std::string* how) {
  DBusError err;
  dbus_error_init(&err);
  // A private connection may be closed at the end of this function; a shared one belongs to the
  // whole process and must not be.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
  if (!bus) {
    if (how) *how += std::string("; no system bus (") + (err.message ? err.message : "?") + ")";
    dbus_error_free(&err);
    return false;
  }
  // By default libdbus ends the process when a bus connection is lost.
  dbus_connection_set_exit_on_disconnect(bus, false);
  LimitRealtimeCpu();
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                  "org.freedesktop.RealtimeKit1", "MakeThreadRealtime");
  bool ok = false;
  if (msg) {
    // The kit runs in another process, so it needs the kernel's thread id; a pthread_t means
    // nothing there.
    dbus_uint64_t tid = dbus_uint64_t(syscall(SYS_gettid));
    dbus_uint32_t prio = dbus_uint32_t(std::min(priority, 20));  // the kit's usual ceiling
    dbus_message_append_args(msg, DBUS_TYPE_UINT64, &tid, DBUS_TYPE_UINT32, &prio, DBUS_TYPE_INVALID);
    // Blocks the calling thread for up to 500 ms, so this has to happen before its deadlines
    // begin.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, msg, 500, &err);
    if (reply) {
      ok = dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_ERROR;
      dbus_message_unref(reply);
    }
    dbus_message_unref(msg);
  }
  if (how) *how += ok ? "; real-time kit" : std::string("; real-time kit refused (") + (err.message ? err.message : "?") + ")";
  dbus_error_free(&err);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return ok;
}
}  // namespace

RealtimeResult MakeThisThreadRealtime(int priority, std::string* how) {
  // TryFifo assigns the text and TryRealtimeKit appends to it, so a fallback reports both
  // attempts.
  if (how) how->clear();
  if (TryFifo(priority, how)) return RealtimeResult::Fifo;
  if (TryRealtimeKit(priority, how)) return RealtimeResult::RealtimeKit;
  return RealtimeResult::Unchanged;
}

bool LockMemory(const void* data, size_t bytes) {
  if (!data || bytes == 0) return false;
  const long page = sysconf(_SC_PAGESIZE);
  const volatile uint8_t* p = static_cast<const volatile uint8_t*>(data);
  uint8_t sum = 0;
  for (size_t i = 0; i < bytes; i += size_t(page)) sum = uint8_t(sum + p[i]);
  // The range may start in the middle of a page. With 4096-byte pages, 200 bytes from page offset
  // 4000 reach a second page that the loop, reading only p[0], does not touch.
  sum = uint8_t(sum + p[bytes - 1]);
  (void)sum;
  return mlock(data, bytes) == 0;
}

void UnlockMemory(const void* data, size_t bytes) {
  if (data && bytes) munlock(data, bytes);
}

void PrefaultStack(size_t bytes) {
  // The pages stay mapped after the return, ready for later calls that go as deep. Steps of 1024
  // bytes cannot skip a page.
  volatile uint8_t* buf = static_cast<volatile uint8_t*>(alloca(bytes));
  for (size_t i = 0; i < bytes; i += 1024) buf[i] = 0;
}

namespace {
// CAP_IPC_LOCK in the effective set: no memory-lock limit applies.
bool HasIpcLock() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  unsigned long long caps = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "CapEff: %llx", &caps) == 1) break;
  std::fclose(f);
  // CAP_IPC_LOCK is capability number 14, hence bit 14 of the mask.
  return (caps >> 14) & 1;
}
}  // namespace

bool LockProcessMemoryWhereUnlimited() {
  static int done = -1;  // once per process
  if (done >= 0) return done == 1;
  rlimit rl{};
  done = 0;
  // Under a finite limit, MCL_FUTURE could make later allocations fail, hence the test first.
  // MCL_ONFAULT locks pages as they are touched instead of loading every mapping at once.
  if (((getrlimit(RLIMIT_MEMLOCK, &rl) == 0 && rl.rlim_cur == RLIM_INFINITY) || HasIpcLock()) &&
      mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0)
    done = 1;
  return done == 1;
}
