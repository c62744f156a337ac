/* An ALSA playback PCM for the tests: after each start it takes nothing for
 * `stall_ms` (as a sound server that answers a new stream late), then takes
 * frames at the real rate. Every frame handed to it is appended to `file`
 * (raw 16-bit stereo), so a test can see what the device wrote and when it
 * was heard: frame k of a start is heard stall_ms + k / rate after it.
 * `pause false` refuses to pause (the device must then drop and start
 * again, and each start stalls again).
 *
 *   pcm_type.kfstall { lib "/path/libasound_module_pcm_kfstall.so" }
 *   pcm.NAME { type kfstall file "/path/out.raw" stall_ms 500 pause true }
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  snd_pcm_ioplug_t io;
  FILE* out;
  long stallUs;
  int running, paused;
  long long stallEndUs;  /* nothing is taken before this */
  long long lastUs;      /* consumption counted up to here */
  double taken;          /* frames taken since the last prepare */
} kfstall_t;

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

/* Moves the frames taken on to now, never past what was written. */
static void advance(kfstall_t* s) {
  long long now = now_us();
  if (s->running && !s->paused && now > s->stallEndUs) {
    long long from = s->lastUs > s->stallEndUs ? s->lastUs : s->stallEndUs;
    s->taken += (double)(now - from) * s->io.rate / 1e6;
    /* appl_ptr counts from the prepare like `taken` (it wraps at the
     * boundary, far beyond a test's length) */
    if (s->taken > (double)s->io.appl_ptr) s->taken = (double)s->io.appl_ptr;
  }
  s->lastUs = now;
}

/* The poll descriptor fires when a period of room is due (or at once). */
static void arm(kfstall_t* s) {
  long long at = 0;
  if (s->running && !s->paused) {
    double queued = (double)s->io.appl_ptr - s->taken;
    double room = (double)s->io.buffer_size - queued;
    double need = (double)s->io.period_size - room;
    long long from = now_us() > s->stallEndUs ? now_us() : s->stallEndUs;
    at = need > 0 ? from + (long long)(need * 1e6 / s->io.rate) + 1 : 0;
    if (need <= 0) at = 1;
  }
  struct itimerspec it;
  memset(&it, 0, sizeof it);
  if (at == 1) {
    it.it_value.tv_nsec = 1;
  } else if (at > 0) {
    long long d = at - now_us();
    if (d < 1) d = 1;
    it.it_value.tv_sec = d / 1000000;
    it.it_value.tv_nsec = (d % 1000000) * 1000;
  } else {
    /* stopped or paused: nothing becomes free; a long wake keeps poll honest */
    it.it_value.tv_sec = 3600;
  }
  timerfd_settime(s->io.poll_fd, 0, &it, NULL);
}

static int kf_start(snd_pcm_ioplug_t* io) {
  kfstall_t* s = io->private_data;
  s->running = 1;
  s->paused = 0;
  s->stallEndUs = now_us() + s->stallUs;
  s->lastUs = now_us();
  arm(s);
  return 0;
}

static int kf_stop(snd_pcm_ioplug_t* io) {
  kfstall_t* s = io->private_data;
  advance(s);
  s->running = 0;
  arm(s);
  return 0;
}

static int kf_prepare(snd_pcm_ioplug_t* io) {
  kfstall_t* s = io->private_data;
  s->running = 0;
  s->paused = 0;
  s->taken = 0;
  arm(s);
  return 0;
}

static int kf_pause(snd_pcm_ioplug_t* io, int enable) {
  kfstall_t* s = io->private_data;
  advance(s);
  s->paused = enable;
  s->lastUs = now_us();
  arm(s);
  return 0;
}

static int kf_no_pause(snd_pcm_ioplug_t* io, int enable) {
  (void)io;
  (void)enable;
  return -ENOSYS;
}

static snd_pcm_sframes_t kf_pointer(snd_pcm_ioplug_t* io) {
  kfstall_t* s = io->private_data;
  advance(s);
  return (snd_pcm_sframes_t)((unsigned long long)s->taken % io->buffer_size);
}

static snd_pcm_sframes_t kf_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                     snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  kfstall_t* s = io->private_data;
  const char* base = (const char*)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8;
  fwrite(base, 4, size, s->out);
  fflush(s->out);
  return (snd_pcm_sframes_t)size;
}

static int kf_delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delay) {
  kfstall_t* s = io->private_data;
  advance(s);
  *delay = (snd_pcm_sframes_t)((double)io->appl_ptr - s->taken);
  if (*delay < 0) *delay = 0;
  return 0;
}

static int kf_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents) {
  kfstall_t* s = io->private_data;
  unsigned long long ticks;
  (void)nfds;
  if (pfd[0].revents & POLLIN) (void)!read(io->poll_fd, &ticks, sizeof ticks);
  advance(s);
  double room = (double)io->buffer_size - ((double)io->appl_ptr - s->taken);
  *revents = 0;
  if (s->running && !s->paused && room >= (double)io->period_size) *revents = POLLOUT;
  else if (!s->running) *revents = POLLOUT;  /* not started: there is room */
  arm(s);
  return 0;
}

static int kf_close(snd_pcm_ioplug_t* io) {
  kfstall_t* s = io->private_data;
  close(io->poll_fd);
  if (s->out) fclose(s->out);
  free(s);
  return 0;
}

static const snd_pcm_ioplug_callback_t kWithPause = {
    .start = kf_start, .stop = kf_stop, .pointer = kf_pointer, .transfer = kf_transfer, .close = kf_close,
    .prepare = kf_prepare, .pause = kf_pause, .poll_revents = kf_poll_revents, .delay = kf_delay};
static const snd_pcm_ioplug_callback_t kWithoutPause = {
    .start = kf_start, .stop = kf_stop, .pointer = kf_pointer, .transfer = kf_transfer, .close = kf_close,
    .prepare = kf_prepare, .pause = kf_no_pause, .poll_revents = kf_poll_revents, .delay = kf_delay};

SND_PCM_PLUGIN_DEFINE_FUNC(kfstall) {
  snd_config_iterator_t i, next;
  const char* file = NULL;
  long stallMs = 500;
  int pause = 1;
  (void)root;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
    if (!strcmp(id, "file")) {
      snd_config_get_string(n, &file);
    } else if (!strcmp(id, "stall_ms")) {
      snd_config_get_integer(n, &stallMs);
    } else if (!strcmp(id, "pause")) {
      pause = snd_config_get_bool(n) > 0;
    } else {
      return -EINVAL;
    }
  }
  if (!file || stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
  kfstall_t* s = calloc(1, sizeof *s);
  if (!s) return -ENOMEM;
  s->out = fopen(file, "wb");
  s->stallUs = stallMs * 1000;
  s->io.poll_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (!s->out || s->io.poll_fd < 0) {
    if (s->out) fclose(s->out);
    if (s->io.poll_fd >= 0) close(s->io.poll_fd);
    free(s);
    return -EIO;
  }
  s->io.version = SND_PCM_IOPLUG_VERSION;
  s->io.name = "keyfolio test: a PCM that stalls after each start";
  s->io.poll_events = POLLIN;
  s->io.mmap_rw = 0;
  s->io.callback = pause ? &kWithPause : &kWithoutPause;
  s->io.private_data = s;
  int err = snd_pcm_ioplug_create(&s->io, name, stream, mode);
  if (err < 0) {
    fclose(s->out);
    close(s->io.poll_fd);
    free(s);
    return err;
  }
  static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  static const unsigned int format[] = {SND_PCM_FORMAT_S16_LE};
  snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
  snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_RATE, 44100, 44100);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64 * 4, 8192 * 4);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 16);
  *pcmp = s->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(kfstall);
