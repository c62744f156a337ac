/*
 * Feeds queued PCM buffers into the mixer's float stream and gives them back once their sound has
 * passed the DAC. Write appends to queue_; on the audio thread Render calls Produce, which has
 * PullInput decode buffers into in_ and then copies or resamples them into the mix. Buffers that
 * were read wait in pending_ for the DAC to pass their estimated end. Render records in segments_
 * which stream frames it filled, and the position queries read that record. One non-recursive
 * mutex guards this state, also during the done callbacks.
 */
#include "platform/audio/WaveOutDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioOutput.h"

namespace {
constexpr int kMaxPull = 4096;    // input frames converted at a time
constexpr size_t kMaxSegments = 64;
// Output frames the converter holds back (SRC_SINC_FASTEST at the lowest speed).
constexpr int64_t kConverterDelayFrames = 1024;

float SampleAt(const uint8_t* p, int bits) {
  switch (bits) {
    case 8: return (float(p[0]) - 128.0f) / 128.0f;
    case 16: return float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
    case 24: {
      // The three bytes go to the top of the word so that the shift back by 8 carries the sign
      // down: FF FF FF becomes 0xFFFFFF00, then -1.
      int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      return float(v) / 8388608.0f;
    }
    default: {
      int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
      return float(double(v) / 2147483648.0);
    }
  }
}
}  // namespace

WaveOutDevice::WaveOutDevice(AudioOutput* output) : output_(output) {}

WaveOutDevice::~WaveOutDevice() {
  // Reset comes first because Close refuses while buffers are out.
  Reset();
  Close();
  if (src_) src_delete(src_);
}

int WaveOutDevice::Query(const WaveOutFormat& f) {
  bool ok = (f.channels == 1 || f.channels == 2) && f.rate >= 1000 && f.rate <= 768000 &&
            (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  return ok ? kWaveOutOk : kWaveOutBadFormat;
}

int WaveOutDevice::Open(const WaveOutFormat& format, DoneCallback done) {
  if (Query(format) != kWaveOutOk) return kWaveOutBadFormat;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return kWaveOutAllocated;
    if (!src_) {
      int err = 0;
      src_ = src_new(SRC_SINC_FASTEST, 2, &err);
      if (!src_) return kWaveOutError;
    }
    format_ = format;
    done_ = std::move(done);
    paused_ = false;
    in_.assign(size_t(kMaxPull) * 2, 0.0f);
    resampled_.assign(size_t(kMaxPull) * 2 * 2, 0.0f);
    discard_.assign(size_t(kMaxPull) * 2, 0.0f);
    startFrame_ = -1;
    pauseFrame_ = -1;
    lateStart_ = 0;
    doneScratch_.reserve(256);
    segments_.reserve(kMaxSegments + 1);
    pending_.clear();
    pending_.reserve(256);
    endOfInput_ = false;
    queue_.clear();
    head_ = 0;
    headOffset_ = 0;
    ResetStreamLocked();
    open_ = true;
  }
  // Added with open_ already set and the lock released, since the audio thread may call Render,
  // which takes the mutex, as soon as the mixer has the source.
  if (!output_->Mixer().AddSource(this)) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    return kWaveOutAllocated;
  }
  // The wave keeps its place in the stream, paused or not: the stream must not stop under it.
  output_->Mixer().HoldAwake(true);
  return kWaveOutOk;
}

int WaveOutDevice::Prepare(WaveOutHeader* header) {
  if (!header) return kWaveOutError;
  header->flags |= kWaveHdrPrepared;
  return kWaveOutOk;
}

int WaveOutDevice::Unprepare(WaveOutHeader* header) {
  if (!header) return kWaveOutError;
  if (header->flags & kWaveHdrInQueue) return kWaveOutStillPlaying;
  header->flags &= ~kWaveHdrPrepared;
  return kWaveOutOk;
}

int WaveOutDevice::Write(WaveOutHeader* header) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kWaveOutInvalidHandle;
  if (!header || !(header->flags & kWaveHdrPrepared)) return kWaveOutUnprepared;
  if (header->flags & kWaveHdrInQueue) return kWaveOutStillPlaying;
  header->flags = (header->flags & ~kWaveHdrDone) | kWaveHdrInQueue;
  endOfInput_ = false;
  if (drained_) {  // the converter was flushed: it starts afresh
    if (src_) src_reset(src_);
    drained_ = false;
  }
  if (head_ == queue_.size()) {  // keep the vector from growing without bound
    queue_.clear();
    head_ = 0;
  }
  queue_.push_back(header);
  return kWaveOutOk;
}

int WaveOutDevice::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kWaveOutInvalidHandle;
  paused_ = true;
  pauseFrame_ = -1;
  return kWaveOutOk;
}

int WaveOutDevice::MarkEndOfInput() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kWaveOutInvalidHandle;
  endOfInput_ = true;
  return kWaveOutOk;
}

int WaveOutDevice::PauseAtFrame(int64_t streamFrame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kWaveOutInvalidHandle;
  if (paused_ || startFrame_ >= 0) {  // not yet started: stays where it is
    paused_ = true;
    startFrame_ = -1;
    return kWaveOutOk;
  }
  // Clamped because -1 means no pause is set. A frame already past is noticed by Render, which
  // then pauses at its next call.
  pauseFrame_ = std::max<int64_t>(streamFrame, 0);
  return kWaveOutOk;
}

int WaveOutDevice::Restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kWaveOutInvalidHandle;
  paused_ = false;
  pauseFrame_ = -1;
  return kWaveOutOk;
}

int WaveOutDevice::RestartAtFrame(int64_t streamFrame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kWaveOutInvalidHandle;
  if (!paused_ && pauseFrame_ >= 0 && streamFrame == pauseFrame_) {
    pauseFrame_ = -1;  // not reached yet: it plays on through that frame, nothing lost or repeated
    return kWaveOutOk;
  }
  startFrame_ = std::max<int64_t>(streamFrame, 0);
  lateStart_ = 0;
  paused_ = false;
  pauseFrame_ = -1;
  return kWaveOutOk;
}

int64_t WaveOutDevice::LateStartFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lateStart_;
}

int WaveOutDevice::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return kWaveOutInvalidHandle;
  std::vector<WaveOutHeader*> back;
  // Buffers already read are older than those in queue_, so they go first to keep the order of
  // Write. A half-read buffer is still at head_ and comes with the second loop.
  for (const Pending& p : pending_) back.push_back(p.header);
  for (size_t i = head_; i < queue_.size(); ++i) back.push_back(queue_[i]);
  for (WaveOutHeader* h : back) {
    h->flags = (h->flags & ~kWaveHdrInQueue) | kWaveHdrDone;
    if (done_) done_(h);
  }
  pending_.clear();
  endOfInput_ = false;
  queue_.clear();
  head_ = 0;
  headOffset_ = 0;
  ResetStreamLocked();
  return kWaveOutOk;
}

int WaveOutDevice::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return kWaveOutInvalidHandle;
    // Buffers in pending_ are read but not yet handed back. The lock ends with this block because
    // Render needs it: RemoveSource could otherwise wait for a render that cannot go on.
    if (head_ < queue_.size() || !pending_.empty()) return kWaveOutStillPlaying;
  }
  // After this no render uses the source; should the wait time out, the
  // source stays in the mixer but plays nothing (open_ is false).
  output_->Mixer().RemoveSource(this);
  output_->Mixer().HoldAwake(false);
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = false;
  done_ = nullptr;
  return kWaveOutOk;
}

void WaveOutDevice::SetSpeed(double speed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With the rates Query accepts, these limits keep the conversion ratio between 44100 / (768000 x
  // 4), about 1/70, and 44100 / (1000 x 0.25), about 176, inside libsamplerate's span of 1/256 to
  // 256.
  speed_ = std::clamp(speed, 0.25, 4.0);
}

void WaveOutDevice::SetVolume(float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

bool WaveOutDevice::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool WaveOutDevice::IsPaused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

int WaveOutDevice::QueuedBuffers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Buffers read but not yet played are in pending_ and not counted, so Close can still refuse
  // when this is 0.
  return int(queue_.size() - head_);
}

// The caller holds mutex_. Emptying segments_ takes the position back to 0, and clearing owed_
// keeps an old debt from swallowing new data.
void WaveOutDevice::ResetStreamLocked() {
  if (src_) src_reset(src_);
  drained_ = false;
  owed_ = 0;
  inStart_ = inEnd_ = 0;
  emitted_ = 0;
  segments_.clear();
}

// Takes the newest stretch that begins at or before the DAC frame and stops at its end, so the
// position stands still in a gap. With stretches {1000, 0, 500} and {2000, 500, 300}, DAC frame
// 1200 gives 200, 1700 gives 500 and 2100 gives 600.
int64_t WaveOutDevice::EmittedAtDac(int64_t dac) const {
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it)
    if (it->streamFirst <= dac) return it->emittedFirst + std::min(it->count, dac - it->streamFirst);
  return segments_.empty() ? 0 : segments_.front().emittedFirst;
}

int64_t WaveOutDevice::PositionFrames44k() const {
  AudioDevice* device = output_->Device();
  int64_t dac = device ? device->Position() : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return EmittedAtDac(dac);
}

int64_t WaveOutDevice::PositionBytes() const {
  int64_t frames = PositionFrames44k();
  std::lock_guard<std::mutex> lock(mutex_);
  // Divides before the block size comes in, so the result falls on a whole frame: 44101 stream
  // frames at 22050 Hz, 16-bit mono, give 22050 frames or 44100 bytes.
  return frames * format_.rate / AudioDevice::kRate * format_.BlockBytes();
}

// Overwrites in_ from its start, so Produce calls it once the earlier input is used up. An empty
// buffer goes to done without adding a frame.
int WaveOutDevice::PullInput(int frames, std::vector<WaveOutHeader*>& done) {
  const int block = format_.BlockBytes();
  const int sampleBytes = format_.bits / 8;
  frames = std::min(frames, kMaxPull);
  int got = 0;
  while (got < frames && head_ < queue_.size()) {
    WaveOutHeader* h = queue_[head_];
    uint32_t whole = h->length / uint32_t(block) * uint32_t(block);
    int n = int(std::min<uint32_t>(uint32_t(frames - got), (whole - std::min(whole, headOffset_)) / uint32_t(block)));
    const uint8_t* p = h->data + headOffset_;
    float* o = in_.data() + size_t(got) * 2;
    for (int i = 0; i < n; ++i, p += block, o += 2) {
      o[0] = SampleAt(p, format_.bits);
      o[1] = format_.channels == 2 ? SampleAt(p + sampleBytes, format_.bits) : o[0];
    }
    got += n;
    headOffset_ += uint32_t(n * block);
    if (headOffset_ >= whole) {
      done.push_back(h);  // read; it comes back once its frames have played
      ++head_;
      headOffset_ = 0;
    }
  }
  inStart_ = 0;
  inEnd_ = size_t(got);
  return got;
}

int WaveOutDevice::Produce(float* out, int frames, std::vector<WaveOutHeader*>& done) {
  const bool bypass = format_.rate == AudioDevice::kRate && speed_ == 1.0;
  bypassLast_ = bypass;
  const double ratio = double(AudioDevice::kRate) / (double(format_.rate) * speed_);
  int produced = 0;
  while (produced < frames) {
    int want = frames - produced;
    bool flush = false;
    if (inStart_ == inEnd_) {
      // Rounded up with one to spare: 512 frames from 48000 Hz at speed 1 need 557.3, so 559 are
      // asked for. What the converter leaves is used by the next step.
      int need = bypass ? want : int(std::ceil(want / ratio)) + 1;
      if (PullInput(need, done) == 0) {
        // The last buffer is read: what the converter still holds comes out.
        if (bypass || !endOfInput_ || drained_ || head_ < queue_.size()) {
          // Without a converter there is no tail, so the end of input counts as drained here. If
          // more input is still due, drained_ stays false, which lets Render book the missing
          // frames.
          if (endOfInput_ && head_ == queue_.size()) drained_ = true;
          break;
        }
        flush = true;
      }
    }
    float* o = out + size_t(produced) * 2;
    if (bypass) {
      int n = int(std::min<size_t>(size_t(want), inEnd_ - inStart_));
      const float* s = in_.data() + inStart_ * 2;
      for (int i = 0; i < 2 * n; ++i) o[i] += s[i] * volume_;
      inStart_ += size_t(n);
      produced += n;
      continue;
    }
    SRC_DATA d{};
    d.data_in = in_.data() + inStart_ * 2;
    d.input_frames = long(inEnd_ - inStart_);
    d.data_out = resampled_.data();
    d.output_frames = std::min<long>(want, long(resampled_.size() / 2));
    d.src_ratio = ratio;
    d.end_of_input = flush ? 1 : 0;
    if (src_process(src_, &d) != 0) break;
    for (long i = 0; i < 2 * d.output_frames_gen; ++i) o[i] += resampled_[size_t(i)] * volume_;
    inStart_ += size_t(d.input_frames_used);
    produced += int(d.output_frames_gen);
    // The tail may take several steps or renders; a flush step that yields nothing shows it is
    // out.
    if (flush && d.output_frames_gen == 0) {
      drained_ = true;
      break;
    }
    if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
  }
  return produced;
}

void WaveOutDevice::Render(float* out, int frames, int64_t firstFrame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (firstFrame < lastStreamFrame_) segments_.clear();  // a new device: frames count from 0 again
  // The stream skipped frames (the device lost time in an underrun): the
  // wave skips as many, so it stays with the clock and the MIDI.
  const int64_t skipped = lastStreamFrame_ >= 0 && firstFrame > lastStreamFrame_ ? firstFrame - lastStreamFrame_ : 0;
  // Updated before the returns below, so frames that pass during a pause are not taken for a gap
  // afterwards.
  lastStreamFrame_ = firstFrame + frames;
  if (!open_ || paused_) return;
  if (pauseFrame_ >= 0) {
    if (pauseFrame_ <= firstFrame) {
      paused_ = true;
      pauseFrame_ = -1;
      return;
    }
    // Cuts the render at the pause: from frame 1000, 512 frames with a pause at 1200 become 200,
    // and the check further down then sets paused_.
    if (pauseFrame_ < firstFrame + frames) frames = int(pauseFrame_ - firstFrame);
  }
  // Before the first sound there is no place to keep, and a scheduled start works out its own
  // lateness.
  if (skipped > 0 && startFrame_ < 0 && emitted_ > 0) owed_ += skipped;
  std::vector<WaveOutHeader*>& done = doneScratch_;
  done.clear();
  if (startFrame_ >= 0) {
    if (startFrame_ >= firstFrame + frames) return;  // not yet
    if (startFrame_ > firstFrame) {
      int lead = int(startFrame_ - firstFrame);
      out += size_t(lead) * 2;
      frames -= lead;
      firstFrame = startFrame_;
    } else if (startFrame_ < firstFrame) {
      owed_ = firstFrame - startFrame_;  // late: what should already have sounded is dropped, not shifted
      lateStart_ = owed_;
    }
    startFrame_ = -1;
  }
  // Pays the debt by rendering into a buffer that is not heard, 10000 frames as 4096, 4096 and
  // 1808. They count in emitted_, so the position jumps over them. If input runs out, the rest
  // stays owed.
  while (owed_ > 0) {
    int n = int(std::min<int64_t>(owed_, kMaxPull));
    std::fill(discard_.begin(), discard_.begin() + 2 * n, 0.0f);
    int got = Produce(discard_.data(), n, done);
    emitted_ += got;
    owed_ -= got;
    if (got < n) break;
  }
  int produced = owed_ > 0 ? 0 : Produce(out, frames, done);
  // Starved while playing (the refill came late): the frames missed are
  // owed, so the wave keeps its place in the stream when data comes again.
  if (emitted_ + produced > 0 && produced < frames && !drained_) owed_ += frames - produced;
  if (produced > 0) {
    Segment& last = segments_.empty() ? segments_.emplace_back(Segment{firstFrame, emitted_, 0}) : segments_.back();
    // Extends the last stretch if stream and wave both go on without a break; a gap or discarded
    // frames start a new one.
    if (last.streamFirst + last.count == firstFrame && last.emittedFirst + last.count == emitted_) {
      last.count += produced;
    } else {
      if (segments_.size() >= kMaxSegments) segments_.erase(segments_.begin());
      segments_.push_back(Segment{firstFrame, emitted_, produced});
    }
    emitted_ += produced;
  }
  if (pauseFrame_ >= 0 && pauseFrame_ <= firstFrame + frames) {
    paused_ = true;
    pauseFrame_ = -1;
  }
  // A buffer read now has played once the DAC passes the end of what this
  // render put into the stream (the converter's delay included).
  const int64_t end = firstFrame + produced;
  for (WaveOutHeader* h : done) pending_.push_back(Pending{h, end + (bypassLast_ ? 0 : kConverterDelayFrames)});
  // Once the tail is out, nothing read so far can end after this render, so estimates are cut
  // back: 6024 becomes 5600 if the output ended at 5600.
  if (drained_)
    for (Pending& p : pending_) p.streamEnd = std::min(p.streamEnd, end);
  // The last buffer waits for the tail even if its estimate has passed.
  const bool holdLast = endOfInput_ && head_ == queue_.size() && !drained_;
  const int64_t dac = firstFrame + frames - output_->LatencyFrames();
  done.clear();
  // Tests the front alone, so buffers return in order even when a later one has an earlier
  // estimate, as when bypass follows conversion.
  while (!pending_.empty() && pending_.front().streamEnd <= dac && !(holdLast && pending_.size() == 1)) {
    WaveOutHeader* h = pending_.front().header;
    pending_.erase(pending_.begin());
    h->flags = (h->flags & ~kWaveHdrInQueue) | kWaveHdrDone;
    done.push_back(h);
  }
  for (WaveOutHeader* h : done)
    if (done_) done_(h);
}
