#include "song/MidiFileReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "shared/BufferedFile.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/ChordCodes.h"
#include "song/KeyModes.h"
#include "song/LyricPool.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/SongStrings.h"
#include "song/Transport.h"

namespace {
constexpr uint32_t kIdMThd = 0x4D546864;
constexpr uint32_t kIdMTrk = 0x4D54726B;
constexpr uint32_t kOwnSequencerId = 106;
constexpr int kOwnHeaderBytes = 6;  // 4-byte id + 2-byte subtype

// The buffered reader, its common case inline (the reader reads every byte
// of a file through these).
inline uint8_t ReadByte() { return BufReadByteInline(); }
// A variable-length quantity of at most 4 bytes, as BufReadVarLen.
inline uint32_t ReadVarLen() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = ReadByte();
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80u) == 0) return value;
  }
  IoError = kIoInvalidData;
  return 0;
}
inline uint32_t ReadBigEndian(int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 8) | ReadByte();
  return value;
}

// Divisions that stay as they are; every other one becomes 480.
bool IsSupportedDivision(int d) {
  switch (d) {
    case 48: case 64: case 96: case 120: case 144: case 168: case 192: case 216: case 240:
    case 384: case 480: case 768: case 960: return true;
    default: return false;
  }
}

struct MeterEvent {
  int32_t tick;
  uint8_t numerator;
  uint8_t denominator;
};

// Note-ons still waiting for their note-off, oldest first, per channel and note.
class OpenNotes {
public:
  OpenNotes() { Clear(); }
  void Clear() {
    head_.fill(kNone);
    entries_.clear();
    free_ = kNone;
  }
  [[gnu::always_inline]] bool Push(int key, NodeIndex node) {
    uint32_t e;
    if (free_ != kNone) {
      e = free_;
      free_ = entries_[e].next;
    } else {
      e = uint32_t(entries_.size());
      entries_.push_back({});
    }
    entries_[e] = {node, kNone};
    if (head_[size_t(key)] == kNone) head_[size_t(key)] = e;
    else entries_[tail_[size_t(key)]].next = e;
    tail_[size_t(key)] = e;
    return true;
  }
  // The oldest open note-on of the key, removed; kNilNode when none.
  [[gnu::always_inline]] NodeIndex Pop(int key) {
    uint32_t e = head_[size_t(key)];
    if (e == kNone) return kNilNode;
    head_[size_t(key)] = entries_[e].next;
    NodeIndex node = entries_[e].node;
    entries_[e].next = free_;
    free_ = e;
    return node;
  }

private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    NodeIndex node = kNilNode;
    uint32_t next = kNone;
  };
  std::array<uint32_t, 16 * 128> head_{};
  std::array<uint32_t, 16 * 128> tail_{};
  std::vector<Entry> entries_;
  uint32_t free_ = kNone;
};

class Reader {
public:
  MidiLoadResult Load(const std::string& name);

private:
  enum class ChunkEnd { EndOfTrack, Length, Error, Stop };

  bool ReadHeader(int64_t& offset, int& trackCount);
  bool FindHeader(int64_t& offset);
  void ReadTrackChunk(int64_t start, int32_t length);
  ChunkEnd ReadTrackEvents();
  [[gnu::always_inline]] inline bool ChannelEvent(uint8_t status, uint8_t d1, uint8_t d2);
  bool ReadMeta(int track);
  void ReadSequencerSpecific(uint32_t length, int track);
  [[gnu::always_inline]] inline bool AppendNode(uint8_t status, uint8_t d1, uint8_t d2, int32_t tick, uint16_t word);
  int64_t EventTick() const;
  bool TickInRange(int64_t tick);
  void InsertTempo(int32_t tick, int32_t bpm);
  void BuildMeterMap();
  void Finish();
  void TakeTextsAsLyrics();

  std::string ReadText(uint32_t length, size_t keep);
  void Skip(uint32_t n);
  uint32_t Remaining() const {
    return BufFile.bytesRead >= BufFile.readLimit ? 0 : uint32_t(BufFile.readLimit - BufFile.bytesRead);
  }
  void Warn(uint16_t id);

  TEventNode& N(NodeIndex i) { return pool_[i]; }

  EventPool& pool_ = Events();
  BinaryFile file_;
  int division_ = 480;
  bool smpte_ = false;
  int smpteTicksPerFrame_ = 0;
  int smpteFps_ = 30;
  bool outOfMemory_ = false;
  bool messageShown_ = false;
  std::vector<uint16_t> warned_;
  std::vector<MeterEvent> meters_;
  int track_ = 1;
  int tracksRead_ = 0;
  int chunksRead_ = 0;

  // The current chunk.
  int64_t running_ = 0;
  NodeIndex first_ = kNilNode, last_ = kNilNode;
  int32_t events_ = 0;
  std::string chunkName_;
  // Text events (FF 01) of the chunk after its name, with the count of
  // events read before each: karaoke files carry their syllables so.
  struct TextEvent {
    int32_t tick;
    int32_t before;
    std::string text;
  };
  std::vector<TextEvent> texts_;
  bool chunkLyrics_ = false;  // the chunk has lyric events (FF 05)
  uint8_t runningStatus_ = 0;
  int channel_ = -1;  // the one channel the chunk's events use; -2 mixed
  OpenNotes open_;
  ChunkEnd chunkEnd_ = ChunkEnd::Length;
  mutable const TTempoNode* segment_ = nullptr;  // SMPTE timing: the tempo segment in force
  TTempoNode* tempoHint_ = nullptr;                // the node of the last tempo change
};

// A problem the load goes on from, shown once per file.
void Reader::Warn(uint16_t id) {
  messageShown_ = true;
  if (std::find(warned_.begin(), warned_.end(), id) != warned_.end()) return;
  warned_.push_back(id);
  ShowErrorBox(LoadStringById(id));
}

void Reader::Skip(uint32_t n) {
  if (n > Remaining()) {
    IoError = kIoInvalidData;  // a length that runs past its chunk
    return;
  }
  for (uint32_t i = 0; i < n && IoError == 0; ++i) ReadByte();
}

std::string Reader::ReadText(uint32_t length, size_t keep) {
  std::string text;
  if (length > Remaining()) {
    IoError = kIoInvalidData;
    return text;
  }
  text.reserve(std::min<size_t>(length, keep));
  for (uint32_t i = 0; i < length && IoError == 0; ++i) {
    char c = char(ReadByte());
    if (text.size() < keep) text.push_back(c);
  }
  return text;
}

bool Reader::FindHeader(int64_t& offset) {
  // The header may sit inside another container: search the file for it.
  std::vector<char> block(65536);
  int64_t base = 0;
  size_t carry = 0;
  for (;;) {
    size_t got = file_.Read(block.data() + carry, block.size() - carry);
    uint8_t r = TakePendingIoResult();
    if (r != 0 && r != kIoUnexpectedEof) {
      IoError = r;
      return false;
    }
    size_t n = carry + got;
    for (size_t i = 0; i + 4 <= n; ++i)
      if (std::memcmp(block.data() + i, "MThd", 4) == 0) {
        offset = base + int64_t(i);
        return true;
      }
    if (got == 0) return false;
    carry = std::min<size_t>(3, n);
    std::memmove(block.data(), block.data() + n - carry, carry);
    base += int64_t(n - carry);
  }
}

bool Reader::ReadHeader(int64_t& offset, int& trackCount) {
  if (!FindHeader(offset)) {
    if (IoError != 0) ShowIOError(IoError);
    else ShowErrorBox(LoadStringById(42));
    return false;
  }
  file_.Seek(offset + 4);
  BufStartReader(&file_, 4);
  int32_t length = int32_t(ReadBigEndian(4));
  if (IoError == 0 && length <= 0) IoError = kIoInvalidData;
  if (IoError == 0) {
    BufStartReader(&file_, length);
    int format = int(ReadBigEndian(2));
    trackCount = int(ReadBigEndian(2));
    uint16_t division = uint16_t(ReadBigEndian(2));
    if (IoError == 0 && format >= 2) {
      ShowErrorBox(LoadStringById(43));
      return false;
    }
    if (IoError == 0) {
      if (division & 0x8000) {
        int rate = -int(int8_t(division >> 8));
        int format2 = rate == 24 ? 0 : rate == 25 ? 1 : rate == 29 ? 2 : rate == 30 ? 3 : -1;
        smpteTicksPerFrame_ = division & 0xFF;
        if (format2 < 0 || smpteTicksPerFrame_ == 0) {
          ShowErrorBox(LoadStringById(kStrInvalidTimeDivision));
          return false;
        }
        smpte_ = true;
        smpteFps_ = rate == 29 ? 30 : rate;
        SMPTERec->SmpteFormat = uint8_t(format2);
        SMPTERec->FramesPerSecond = uint8_t(smpteFps_);
        division_ = 120;
      } else if (division == 0) {
        ShowErrorBox(LoadStringById(kStrInvalidTimeDivision));
        return false;
      } else {
        division_ = division;
      }
    }
  }
  if (IoError != 0) {
    ShowIOError(IoError);
    return false;
  }
  // Header bytes past the first six are skipped: the next chunk starts where
  // the header's own length ends, so a longer header (which the format
  // allows for later fields) is not read as a chunk id.
  offset += 8 + int64_t(length);
  return true;
}

MidiLoadResult Reader::Load(const std::string& name) {
  IoError = 0;
  TakePendingIoResult();
  // A clean start: the last song's events, maps and file results go first.
  FreeAllTrackEvents();
  ClearTempoMap();
  ClearMeterMap();
  PendingFirst = PendingLast = PendingCursor = kNilNode;
  TimeVars->SongEnd = 0;
  KeySignature = 0;
  KeyChanges.clear();
  KeyIsMinor = false;
  KeyModeChanges.clear();
  SongCopyright.clear();
  for (auto& n : TrackNames) n.clear();
  ResetBeatChords();
  SMPTERec->FrameRate = 30;
  SMPTERec->SmpteFormat = 3;
  SMPTERec->FramesPerSecond = 30;
  SMPTERec->OffsetFrames = 0.0;
  SMPTERec->OffsetHours = SMPTERec->OffsetMinutes = SMPTERec->OffsetSeconds = SMPTERec->OffsetFrame = 0;

  if (!file_.Open(name, BinaryFile::Mode::Read)) {
    CheckIOResult();
    return MidiLoadResult::Refused;
  }
  int64_t offset = 0;
  int trackCount = 0;
  if (!ReadHeader(offset, trackCount)) {
    file_.Close();
    IoError = 0;
    return MidiLoadResult::Refused;
  }
  TempoVars->Resolution = division_;

  bool tooManyTracks = false;
  while (chunksRead_ < trackCount && IoError == 0 && !outOfMemory_) {
    if (track_ > kTrackCount) {
      tooManyTracks = true;
      break;
    }
    file_.Seek(offset);
    BufStartReader(&file_, 8);
    uint32_t id = ReadBigEndian(4);
    int32_t length = int32_t(ReadBigEndian(4));
    if (IoError != 0) break;
    if (length <= 0) {
      IoError = kIoInvalidData;
      break;
    }
    if (id == kIdMTrk) {
      ReadTrackChunk(offset + 8, length);
      ++chunksRead_;
    }
    // Any other chunk is skipped whole and uses up none of the header's track
    // count: the format tells readers to ignore chunks they do not know, and
    // counting one would leave the file's last track unread.
    offset += 8 + int64_t(length);
  }
  file_.Close();
  PendingFirst = kNilNode;
  BuildMeterMap();
  if (tooManyTracks) {
    messageShown_ = true;
    ShowMessageOk(LoadStringById(44));
  }
  if (IoError != 0) {
    messageShown_ = true;
    ShowIOError(IoError);
  }
  if (outOfMemory_) {
    messageShown_ = true;
    ShowMessageOk(LoadStringById(45));
  }
  Finish();
  IoError = 0;
  return messageShown_ ? MidiLoadResult::LoadedWithErrors : MidiLoadResult::Loaded;
}

void Reader::ReadTrackChunk(int64_t start, int32_t length) {
  file_.Seek(start);
  BufStartReader(&file_, length);
  running_ = 0;
  first_ = last_ = kNilNode;
  events_ = 0;
  chunkName_.clear();
  texts_.clear();
  chunkLyrics_ = false;
  runningStatus_ = 0;
  channel_ = -1;
  open_.Clear();
  EnsureSongMaps();
  segment_ = TempoFirst;

  ReadTrackEvents();
  if (!chunkLyrics_ && !outOfMemory_) TakeTextsAsLyrics();

  if (events_ > 0) {
    int t = track_;
    TrackFirst[t] = first_;
    TrackLast[t] = last_;
    TrackCursor[t] = first_;
    N(last_).next = kNilNode;
    TrackVars->TrackEventCount[t] = events_;
    SongChangeCount += uint32_t(events_);
    TimeVars->SongEnd = std::max(TimeVars->SongEnd.load(), N(last_).Tick());
    TrackVars->TrackMode[t] = 2;
    TrackVars->HighestTrack = uint8_t(t);
    TrackNames[t] = chunkName_.substr(0, kTrackNameLength);
    if (channel_ >= 0 && TrackVars->TrackChannel[t] == 0) TrackVars->TrackChannel[t] = uint8_t(channel_ + 1);
    ++track_;
    ++tracksRead_;
  } else if (!chunkName_.empty()) {
    if (chunksRead_ == 0) {
      SongTitle = chunkName_.substr(0, kSongTitleLength);
    } else {
      TrackNames[track_] = chunkName_.substr(0, kTrackNameLength);
      ++track_;
    }
  }
}

namespace {
// A karaoke syllable: short, printable, with a letter, and none of the
// texts such files put in their headers ("@T title", "%" remarks).
bool LooksLikeSyllable(const std::string& text) {
  if (text.empty() || text.size() > 32 || text[0] == '@' || text[0] == '%') return false;
  bool letter = false;
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\r' && c != '\n') return false;
    if (std::isalpha(c) || c >= 0x80) letter = true;
  }
  return letter;
}
}  // namespace

// Files made for karaoke write the syllables as text events. They become the
// track's lyrics when the track has none of its own, most of its texts look
// like syllables and most of those fall where one of its notes starts; the
// other texts stay as they were (a name, a remark).
void Reader::TakeTextsAsLyrics() {
  const size_t all = texts_.size();
  texts_.erase(std::remove_if(texts_.begin(), texts_.end(), [](const TextEvent& t) { return !LooksLikeSyllable(t.text); }),
               texts_.end());
  if (texts_.size() < 3 || texts_.size() * 2 < all || first_ == kNilNode) return;
  const int32_t near = std::max(1, division_ / 16);
  std::vector<int32_t> starts;
  for (NodeIndex n = first_; n != kNilNode; n = n == last_ ? kNilNode : N(n).next)
    if ((N(n).status & 0xF0) == 0x90) starts.push_back(N(n).Tick());
  size_t atNotes = 0;
  for (const TextEvent& t : texts_) {
    auto it = std::lower_bound(starts.begin(), starts.end(), t.tick - near);
    if (it != starts.end() && *it <= t.tick + near) ++atNotes;
  }
  if (atNotes * 2 < texts_.size()) return;

  // Spliced in where each was read, among the events around it.
  NodeIndex prev = kNilNode, next = first_;
  int32_t read = 0;
  for (TextEvent& t : texts_) {
    while (read < t.before && next != kNilNode) {
      prev = next;
      next = next == last_ ? kNilNode : N(next).next;
      ++read;
    }
    const NodeIndex index = pool_.Allocate();
    if (index == kNilNode) {
      outOfMemory_ = true;
      return;
    }
    TEventNode& n = N(index);
    n.status = kLyricStatus;
    n.Data1 = n.Data2 = 0;
    n.SetTick(t.tick);
    n.word = AddLyric(t.text);
    n.next = next;
    if (prev == kNilNode) first_ = index;
    else N(prev).next = index;
    if (next == kNilNode) last_ = index;
    prev = index;
    ++events_;
  }
}

int64_t Reader::EventTick() const {
  if (!smpte_) return running_;
  // SMPTE timing: seconds from the running count, then ticks at 120 per
  // quarter through the tempo segment in force at that time.
  long double thirtieths = static_cast<long double>(running_) / smpteTicksPerFrame_ * 30 / smpteFps_;
  const TTempoNode* seg = segment_;
  while (seg->next && seg->next->ms * 0.03L <= thirtieths) seg = seg->next;
  segment_ = seg;  // times only grow within a chunk
  long double ticksPerFrame = TicksPerSecondFor(seg->Tempo, division_) / 30.0L;
  return RoundEven((thirtieths - seg->ms * 0.03L) * ticksPerFrame) + seg->tick;
}

bool Reader::TickInRange(int64_t tick) {
  if (tick <= kMaxTick) return true;
  Warn(kStrTicksPastEnd);
  return false;
}

inline bool Reader::AppendNode(uint8_t status, uint8_t d1, uint8_t d2, int32_t tick, uint16_t word) {
  NodeIndex index = pool_.Allocate();
  if (index == kNilNode) {
    outOfMemory_ = true;
    return false;
  }
  TEventNode& n = N(index);
  n.status = status;
  n.Data1 = d1;
  n.Data2 = d2;
  n.SetTick(tick);
  n.word = word;
  if (first_ == kNilNode) first_ = index;
  else N(last_).next = index;
  last_ = index;
  ++events_;
  return true;
}

Reader::ChunkEnd Reader::ReadTrackEvents() {
  for (;;) {
    // A chunk without an end-of-track event ends at its length.
    if (BufFile.bytesRead >= BufFile.readLimit) return ChunkEnd::Length;

    // Most events are channel messages lying whole in the reader's block:
    // those are parsed in place, as many in a row as the block holds.
    const uint8_t* run;
    int available = BufPeekRun(run);
    if (available > 0) {
      const uint8_t* q = run;
      const uint8_t* end = run + available;
      bool stop = false;
      while (q < end) {
        const uint8_t* e = q;
        uint32_t delta = 0;
        uint8_t b;
        int n = 0;
        do {
          b = *e++;
          delta = (delta << 7) | (b & 0x7Fu);
        } while ((b & 0x80) && ++n < 4 && e < end);
        if ((b & 0x80) || e == end) break;
        uint8_t status = *e;
        if (status >= 0xF0 || (!(status & 0x80) && runningStatus_ == 0)) break;
        if (status & 0x80) {
          if (++e == end) break;
        } else {
          status = runningStatus_;
        }
        uint8_t kind = status & 0xF0;
        uint8_t d1 = *e++, d2 = 0;
        if (kind != 0xC0 && kind != 0xD0) {
          if (e == end) break;
          d2 = *e++;
        }
        if ((d1 | d2) & 0x80) break;
        q = e;
        runningStatus_ = status;
        running_ += delta;
        if (!ChannelEvent(status, d1, d2)) {
          stop = true;
          break;
        }
      }
      BufConsume(int(q - run));
      if (stop) return chunkEnd_;
      if (q != run) continue;
    }

    running_ += ReadVarLen();
    uint8_t status = ReadByte();
    if (IoError != 0) return ChunkEnd::Error;

    if (status == 0xF0 || status == 0xF7) {
      Skip(ReadVarLen());
    } else if (status == 0xFF) {
      if (!ReadMeta(track_)) return ChunkEnd::EndOfTrack;
    } else if (status >= 0xF1) {
      // System common and real-time bytes do not belong in a file: skip
      // them with their data, leaving the running status.
      Skip(status == 0xF2 ? 2 : status == 0xF1 || status == 0xF3 ? 1 : 0);
    } else {
      uint8_t d1;
      if (status & 0x80) {
        runningStatus_ = status;
        d1 = ReadByte();
      } else if (runningStatus_ == 0) {
        IoError = kIoInvalidData;  // data with no status to run on
        return ChunkEnd::Error;
      } else {
        d1 = status;
        status = runningStatus_;
      }
      uint8_t kind = status & 0xF0;
      uint8_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : ReadByte();
      if (IoError == 0 && ((d1 | d2) & 0x80)) IoError = kIoInvalidData;
      if (IoError != 0) return ChunkEnd::Error;
      if (!ChannelEvent(status, d1, d2)) return chunkEnd_;
    }
    if (IoError != 0 || outOfMemory_) return ChunkEnd::Error;
  }
}

// One channel message at the running tick; false (chunkEnd_ set) to stop the chunk.
inline bool Reader::ChannelEvent(uint8_t status, uint8_t d1, uint8_t d2) {
  int64_t tick = EventTick();
  if (!TickInRange(tick)) {
    chunkEnd_ = ChunkEnd::Stop;
    return false;
  }
  uint8_t kind = status & 0xF0;
  int channel = status & 0x0F;
  int key = channel * 128 + d1;
  if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
    // A note-off completes the oldest open note-on of its channel and note;
    // with none open it is dropped.
    NodeIndex on = open_.Pop(key);
    if (on != kNilNode) N(on).word = uint16_t(std::min<int64_t>(tick - N(on).Tick(), kMaxDuration));
    return true;
  }
  if (!AppendNode(status, d1, d2, int32_t(tick), 0)) {
    chunkEnd_ = ChunkEnd::Error;
    return false;
  }
  if (kind == 0x90) open_.Push(key, last_);
  channel_ = channel_ == -1 ? channel : channel_ == channel ? channel_ : -2;
  return true;
}

// One meta event; false at the end of the track.
bool Reader::ReadMeta(int track) {
  uint8_t type = ReadByte();
  uint32_t length = ReadVarLen();
  if (IoError != 0) return true;
  if (length > Remaining()) {
    IoError = kIoInvalidData;
    return true;
  }
  uint32_t rest = length;
  auto take = [&rest](uint32_t n) { rest -= n; };
  switch (type) {
    case 0x01:
    case 0x03: {
      std::string text = ReadText(length, std::max(kSongTitleLength, kMaxLyricLength));
      rest = 0;
      // A karaoke header tag ("@KMIDI KARAOKE FILE", "@T ...") is no name.
      const bool karaokeTag = type == 0x01 && !text.empty() && text[0] == '@';
      if (chunkName_.empty() && !karaokeTag) {
        chunkName_ = text.substr(0, kSongTitleLength);
      } else if (type == 0x01 && texts_.size() < size_t(kLyricSlotCount)) {
        const int64_t tick = EventTick();
        if (IoError == 0 && tick <= kMaxTick) texts_.push_back({int32_t(tick), events_, std::move(text)});
      }
      break;
    }
    case 0x02: {
      std::string text = ReadText(length, kSongCopyrightLength);
      rest = 0;
      if (SongCopyright.empty()) SongCopyright = text;
      break;
    }
    case 0x05: {
      std::string text = ReadText(length, kMaxLyricLength);
      rest = 0;
      int64_t tick = EventTick();
      if (IoError != 0 || !TickInRange(tick)) break;
      chunkLyrics_ = true;
      if (AppendNode(kLyricStatus, 0, 0, int32_t(tick), 0)) N(last_).word = AddLyric(text);
      break;
    }
    case 0x21:
      if (length >= 1) {
        uint8_t port = ReadByte();
        take(1);
        if (port < kMaxPorts) TrackVars->TrackPort[track] = uint8_t(port + 1);
        else Warn(kStrInvalidPort);
      }
      break;
    case 0x2F:
      Skip(length);
      return false;
    case 0x51:
      if (length >= 3) {
        uint32_t us = ReadBigEndian(3);
        take(3);
        int64_t tick = EventTick();
        if (IoError != 0) break;
        if (us == 0) Warn(kStrInvalidTempoEvent);
        else if (TickInRange(tick)) InsertTempo(int32_t(tick), int32_t(RoundEven(60000000.0L / us)));
      }
      break;
    case 0x54:
      if (length >= 4) {
        uint8_t hour = ReadByte(), minute = ReadByte(), second = ReadByte(), frame = ReadByte();
        take(4);
        int format = (hour >> 5) & 3;
        SMPTERec->SmpteFormat = uint8_t(format);
        SMPTERec->FrameRate = uint8_t(format == 0 ? 24 : format == 1 ? 25 : 30);
        SMPTERec->OffsetHours = hour & 0x1F;
        SMPTERec->OffsetMinutes = minute;
        SMPTERec->OffsetSeconds = second;
        SMPTERec->OffsetFrame = frame;
        SMPTERec->OffsetFrames =
            SmpteFieldsToFrames(SMPTERec->FrameRate, format, hour & 0x1F, minute, second, frame);
      }
      break;
    case 0x58:
      if (length >= 2) {
        uint8_t numerator = ReadByte(), exponent = ReadByte();
        take(2);
        int64_t tick = EventTick();
        if (IoError != 0) break;
        int denominator = exponent < 8 ? 1 << exponent : 0;
        if (numerator == 0 || TicksPerBeatFor(denominator, division_) == 0) Warn(kStrInvalidTimeSignature);
        else if (TickInRange(tick)) meters_.push_back({int32_t(tick), numerator, uint8_t(denominator)});
      }
      break;
    case 0x59:
      if (length >= 1) {
        int8_t sharps = int8_t(ReadByte());
        take(1);
        bool minor = false;
        if (length >= 2) {
          minor = ReadByte() == 1;
          take(1);
        }
        const int64_t tick = EventTick();
        if (sharps >= -7 && sharps <= 7) {
          KeySignature = sharps;
          KeyIsMinor = minor;
          if (IoError == 0 && TickInRange(tick)) {
            KeyChanges.push_back({int32_t(tick), sharps});
            KeyModeChanges.push_back({int32_t(tick), minor});
          }
        } else {
          Warn(kStrInvalidKeySignature);
        }
      }
      break;
    case 0x7F:
      ReadSequencerSpecific(length, track);
      rest = 0;
      break;
    default:
      break;
  }
  Skip(rest);
  return true;
}

void Reader::ReadSequencerSpecific(uint32_t length, int track) {
  if (length <= uint32_t(kOwnHeaderBytes)) {
    Skip(length);
    return;
  }
  uint32_t id = ReadBigEndian(4);
  uint32_t subtype = ReadBigEndian(2);
  uint32_t data = length - kOwnHeaderBytes;
  if (id != kOwnSequencerId) {
    Skip(data);
    return;
  }
  switch (subtype) {
    case 1: {  // chord table: codes for the beats after the last one read
      if (data % 2 != 0) Warn(kStrInvalidSequencerEvent);
      for (uint32_t i = 0; i < data / 2 && IoError == 0; ++i) {
        uint16_t code = uint16_t(ReadBigEndian(2));
        int32_t beat = LastChordBeat + 1;
        if (beat < kBeatChordCount) {
          BeatChords[size_t(beat)] = code;
          LastChordBeat = beat;
        }
      }
      Skip(data % 2);
      return;
    }
    case 2:  // notation defaults
      if (data < 4) {
        Warn(kStrInvalidSequencerEvent);
        break;
      }
      FirstBarIsLeadIn = ReadByte();
      PrintFromBar = ReadByte();
      PrintThruBar = ReadByte();
      LinesPerBeat = ReadByte();
      data -= 4;
      break;
    case 4: {  // the track's output channel
      uint8_t channel = ReadByte();
      data -= 1;
      if (channel <= 16) TrackVars->TrackChannel[track] = channel;
      else Warn(kStrInvalidSequencerEvent);
      break;
    }
    default:
      break;
  }
  Skip(data);
}

void Reader::InsertTempo(int32_t tick, int32_t bpm) {
  TTempoNode* changed = TempoFirst;
  if (tick == 0) {
    TempoFirst->Tempo = bpm;
  } else {
    // In tick order, whichever chunk the change comes from; a second change
    // at one tick replaces the first.
    // Changes mostly come in order: go on from the last one when it lies before.
    TTempoNode* n = tempoHint_ && tempoHint_->tick <= tick ? tempoHint_ : TempoFirst;
    while (n->next && n->next->tick <= tick) n = n->next;
    tempoHint_ = n;
    if (n->tick == tick) {
      n->Tempo = bpm;
      changed = n;
    } else {
      auto* node = new (std::nothrow) TTempoNode{n->next, bpm, tick, 0.0};
      if (!node) {
        outOfMemory_ = true;
        return;
      }
      n->next = node;
      if (TempoLast == n) TempoLast = node;
      changed = n;  // the new node's time comes from its predecessor
    }
  }
  // SMPTE timing converts times through the map while reading: the nodes
  // from the change on get their times now (changes mostly come in order,
  // so this is a step or two, not the whole map).
  if (smpte_) RecomputeTempoMsFrom(changed);
}

void Reader::BuildMeterMap() {
  // Key changes come from any track: in tick order, the first at a tick kept last.
  std::stable_sort(KeyChanges.begin(), KeyChanges.end(),
                   [](const TKeyChange& a, const TKeyChange& b) { return a.tick < b.tick; });
  std::stable_sort(KeyModeChanges.begin(), KeyModeChanges.end(),
                   [](const TKeyModeChange& a, const TKeyModeChange& b) { return a.tick < b.tick; });
  std::stable_sort(meters_.begin(), meters_.end(),
                   [](const MeterEvent& a, const MeterEvent& b) { return a.tick < b.tick; });
  bool first = true;
  for (const MeterEvent& e : meters_) {
    if (first) {  // the file's first time signature sets the first node, wherever it stands
      MeterFirst->numerator = e.numerator;
      MeterFirst->denominator = e.denominator;
      first = false;
      continue;
    }
    TMeterNode* last = MeterLast;
    int64_t perBar = int64_t(TicksPerBeatFor(last->denominator, division_)) * last->numerator;
    int64_t bars = (e.tick - last->tick) / perBar;
    int64_t tick = last->tick + bars * perBar;
    // Bar numbers are 16 bits: short bars can pass bar 65,535 before the
    // last tick. Such a change (and every later one) is left out.
    if (last->bar + bars > kMaxBar) {
      Warn(kStrMeterPastLastBar);
      break;
    }
    if (tick != e.tick) Warn(kStrMeterEventMisplaced);
    if (tick == last->tick) {
      // On the last node's own tick: a change there replaces it; one moved
      // back onto it is dropped.
      if (tick == e.tick) {
        last->numerator = e.numerator;
        last->denominator = e.denominator;
      }
      continue;
    }
    auto* node = new (std::nothrow) TMeterNode{};
    if (!node) {
      outOfMemory_ = true;
      break;
    }
    node->previous = last;
    node->bar = uint16_t(last->bar + bars);
    node->tick = int32_t(tick);
    node->numerator = e.numerator;
    node->denominator = e.denominator;
    last->next = node;
    MeterLast = node;
  }
}

void Reader::Finish() {
  if (LastChordBeat != -1) {
    size_t bytes = std::min<size_t>(size_t(LastChordBeat + 1) * 2, sizeof BeatChords);
    DescrambleBeatChords(reinterpret_cast<uint8_t*>(BeatChords.data()), bytes);
  }
  TempoVars->Resolution = division_;
  RecomputeTempoMs();
  if (!IsSupportedDivision(division_)) ChangeResolution(division_, 480);
  int32_t resolution = TempoVars->Resolution;
  MeterVars->Numerator = MeterFirst->numerator;
  MeterVars->Denominator = MeterFirst->denominator;
  MeterVars->TicksPerBeat = TicksPerBeatFor(MeterFirst->denominator, resolution);
  TrackVars->TracksInUse = uint8_t(tracksRead_);
  uint16_t tps = TicksPerSecondFor(TempoFirst->Tempo, resolution);
  PublishTempoSegment(*TempoVars, {TempoFirst->Tempo, tps, tps / 30.0, TempoVars->SegmentTick.load(),
                                   TempoVars->SegmentMs.load()});
}
}  // namespace

MidiLoadResult LoadMidiFile(std::string& fileName) {
  PrepareSongLoad();  // nothing of the old song may play or be reported once its nodes go
  Reader reader;
  MidiLoadResult result = reader.Load(fileName);
  if (result == MidiLoadResult::Refused) fileName.clear();
  return result;
}
