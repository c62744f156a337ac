/*
 * Carries the mixed stream from the audio thread through a ring into a WAV file. Push converts
 * samples and advances write_; Drain writes them out and advances read_. Both counters only count
 * up and are masked to get a ring index, so their difference is the number of samples waiting.
 * Open writes a header for zero bytes, and Close rewrites it once the length is known.
 */
#include "platform/audio/StreamCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioMixer.h"

namespace {
void PutLe(uint8_t* p, uint32_t v, int bytes) {
  // The low byte goes first on any host: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A canonical 44-byte header of 16-bit stereo 44.1 kHz PCM holding `bytes` of data.
void WriteHeader(std::FILE* f, uint32_t bytes) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  PutLe(h + 4, 36 + bytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);
  PutLe(h + 22, 2, 2);
  PutLe(h + 24, 44100, 4);
  PutLe(h + 28, 44100 * 4, 4);
  PutLe(h + 32, 4, 2);
  PutLe(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, bytes, 4);
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f);
}
}  // namespace

bool StreamCapture::Open(const std::string& path, std::string* error) {
  if (file_) return true;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write '" + path + "'";
    return false;
  }
  WriteHeader(f, 0);
  ring_.reset(new int16_t[kRingSamples]);
  write_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  dropped_.store(0, std::memory_order_relaxed);
  written_.store(0, std::memory_order_relaxed);
  file_ = f;
  // Must be set before the thread starts, or Run could find it false and end at once.
  running_.store(true, std::memory_order_release);
  thread_ = std::thread(&StreamCapture::Run, this);
  return true;
}

void StreamCapture::Close() {
  if (!file_) return;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    running_.store(false, std::memory_order_release);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // After the join this thread is the only consumer, so it may take what was pushed since the
  // writer's last pass.
  Drain();
  // A frame is 4 bytes. The cap keeps 36 + bytes within the header's 32-bit size field.
  uint64_t bytes = std::min<uint64_t>(written_.load(std::memory_order_relaxed) * 4, 0xFFFFFFFFu - 36);
  WriteHeader(file_, uint32_t(bytes));
  std::fclose(file_);
  file_ = nullptr;
}

void StreamCapture::Push(const float* stereo, int frames) {
  const size_t n = size_t(frames) * 2;
  size_t w = write_.load(std::memory_order_relaxed);
  // A block goes in whole or is dropped whole, so left and right never swap places in the file.
  if (w + n - read_.load(std::memory_order_acquire) > kRingSamples) {
    dropped_.fetch_add(uint64_t(frames), std::memory_order_relaxed);
    return;
  }
  size_t at = w & (kRingSamples - 1);
  // At index 2,097,000 a block of 512 samples puts 152 before the ring's end and 360 at its start.
  size_t first = std::min(n, kRingSamples - at);
  AudioMixer::ToInt16(stereo, ring_.get() + at, int(first));
  if (first < n) AudioMixer::ToInt16(stereo + first, ring_.get(), int(n - first));
  // Published after the samples are in place, so Drain does not read slots still being filled.
  write_.store(w + n, std::memory_order_release);
}

void StreamCapture::Drain() {
  size_t r = read_.load(std::memory_order_relaxed);
  size_t w = write_.load(std::memory_order_acquire);
  while (r != w) {
    size_t at = r & (kRingSamples - 1);
    size_t n = std::min(w - r, kRingSamples - at);
    std::fwrite(ring_.get() + at, sizeof(int16_t), n, file_);
    written_.fetch_add(n / 2, std::memory_order_relaxed);
    r += n;
    // Frees the space only after fwrite has taken the samples; earlier, Push could overwrite them.
    read_.store(r, std::memory_order_release);
  }
}

void StreamCapture::Run() {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  while (running_.load(std::memory_order_acquire)) {
    // File writing happens without the mutex, so Close can clear running_ without waiting for the
    // disk.
    lock.unlock();
    Drain();
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !running_.load(std::memory_order_acquire); });
  }
}
