// A copy of the mixed output stream, written to a 16-bit stereo 44.1 kHz
// WAV file: exactly the samples the device is handed, so a test can measure
// what the listener hears (MIDI and the song's audio in one stream).
//
// The audio thread only copies into a preallocated ring (no allocation, no
// file access, no lock); a writer thread of its own empties the ring into
// the file. Should the writer fall behind by more than the ring holds, the
// frames that did not fit are counted in Dropped() (and missing from the
// file: a test must check it).
//
// Threads: Open/Close on the window thread; Push on the audio thread (one
// producer); the writer thread is the consumer.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class StreamCapture {
public:
  static constexpr size_t kRingSamples = size_t(1) << 21;  // about 24 s of stereo

  ~StreamCapture() { Close(); }
  // Creates the file; false with `error` set when it cannot be written.
  bool Open(const std::string& path, std::string* error);
  // Writes what is left, fixes the header's sizes and closes the file.
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // Audio thread: `frames` interleaved stereo frames, full scale 1.0.
  void Push(const float* stereo, int frames);
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  uint64_t FramesWritten() const { return written_.load(std::memory_order_relaxed); }

private:
  void Run();
  void Drain();

  std::FILE* file_ = nullptr;
  std::unique_ptr<int16_t[]> ring_;
  std::atomic<size_t> write_{0}, read_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> written_{0};  // frames in the file
  std::atomic<bool> running_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread thread_;
};
