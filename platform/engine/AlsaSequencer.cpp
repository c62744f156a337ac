/*
 * Lists other ALSA clients' MIDI ports, connects local ports to them and turns raw MIDI bytes into
 * sequencer events and back. Available opens one shared client handle on first use, and the
 * listing and opening calls go through it before they touch the handle. An output port encodes
 * bytes and sends them at once. Input for the open ports arrives on that one handle: PollInputs
 * reads it and passes events by destination port to Deliver, and a port's Poll then hands over
 * what has collected.
 */
#include "platform/engine/AlsaSequencer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <vector>

#include "platform/ui/Clock.h"

namespace {
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

// An output: a local port connected to the destination; events go direct.
class AlsaOutputPort : public MidiOutputPort {
public:
  AlsaOutputPort(snd_seq_t* seq, int local, int client, int port) : seq_(seq), local_(local), client_(client), port_(port) {
    snd_midi_event_new(256, &coder_);
  }
  ~AlsaOutputPort() override {
    snd_seq_disconnect_to(seq_, local_, client_, port_);
    snd_seq_delete_simple_port(seq_, local_);
    if (coder_) snd_midi_event_free(coder_);
  }
  // The encoder returns 1 when a byte completes an event, so 90 3C 40 sends one note-on at its
  // third byte, and a call may carry several messages. The reset drops any unfinished message, so
  // a message must not be split across calls. The two times are ignored.
  void Send(const uint8_t* bytes, int length, int64_t, int64_t) override {
    if (!coder_) return;
    snd_midi_event_reset_encode(coder_);
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    for (int i = 0; i < length; ++i) {
      if (snd_midi_event_encode_byte(coder_, bytes[i], &ev) == 1) {
        snd_seq_ev_set_source(&ev, local_);
        // Addressed to the port's subscribers, which is the connection made in OpenOutput; direct
        // delivery then bypasses the queues.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seq_, &ev);
        snd_seq_ev_clear(&ev);
      }
    }
  }

private:
  snd_seq_t* seq_;
  int local_, client_, port_;
  snd_midi_event_t* coder_ = nullptr;
};

// An input: a local port connected from the source; PollInputs fills it.
class AlsaInputPort : public MidiInputPort {
public:
  AlsaInputPort(AlsaSequencer& owner, snd_seq_t* seq, int local, int client, int port)
      : owner_(owner), seq_(seq), local_(local), client_(client), port_(port) {}
  ~AlsaInputPort() override {
    {
      // Out of the owner's list first: PollInputs walks it under the same lock and would otherwise
      // deliver to a destroyed port.
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      auto& v = owner_.inputs_;
      v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    snd_seq_disconnect_from(seq_, local_, client_, port_);
    snd_seq_delete_simple_port(seq_, local_);
  }
  // Poll and Deliver both run on the timing thread; pending_ never grows past
  // the capacity reserved here, so neither allocates.
  void Poll(std::vector<MidiInputEvent>& out) override {
    // Runs before the port's own lock is taken, because Deliver takes that lock on this same
    // thread. It reads events for other open ports too, which wait in their pending_.
    owner_.PollInputs();
    std::lock_guard<std::mutex> lock(mutex_);
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  int Local() const { return local_; }
  void Deliver(const MidiInputEvent& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    // When full, new events are dropped and the older ones kept.
    if (pending_.size() < kMaxPending) pending_.push_back(e);
  }

private:
  AlsaSequencer& owner_;
  snd_seq_t* seq_;
  int local_, client_, port_;
  static constexpr size_t kMaxPending = 4096;
  std::mutex mutex_;
  std::vector<MidiInputEvent> pending_ = [] {
    std::vector<MidiInputEvent> v;
    v.reserve(kMaxPending);
    return v;
  }();
};

AlsaSequencer& AlsaSequencer::Instance() {
  static AlsaSequencer seq;
  return seq;
}

AlsaSequencer::~AlsaSequencer() {
  if (decoder_) snd_midi_event_free(decoder_);
  if (seq_) snd_seq_close(seq_);
}

bool AlsaSequencer::Available() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Tried once: a failure is remembered too. Since this function takes mutex_, callers such as
  // List must not hold it yet.
  if (!tried_) {
    tried_ = true;
    snd_lib_error_set_handler(SilentAlsaErrors);  // no sequencer is normal, not an error
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) seq_ = nullptr;
    snd_lib_error_set_handler(nullptr);
    if (seq_) snd_seq_set_client_name(seq_, "Keyfolio");
  }
  return seq_ != nullptr;
}

// Client "Keys" with port "Keys MIDI 1" keeps the port name; with port "MIDI 1" it becomes "Keys
// MIDI 1". The cut at 31 counts bytes, and long names may become equal through it.
std::string AlsaSequencer::StableName(const std::string& client, const std::string& port) {
  std::string name = port.rfind(client, 0) == 0 ? port : client + " " + port;
  if (name.size() > 31) name.resize(31);
  return name;
}

std::vector<AlsaSequencer::PortInfo> AlsaSequencer::List(unsigned caps) {
  std::vector<PortInfo> out;
  if (!Available()) return out;
  std::lock_guard<std::mutex> lock(mutex_);
  snd_seq_client_info_t* ci;
  snd_seq_port_info_t* pi;
  snd_seq_client_info_alloca(&ci);
  snd_seq_port_info_alloca(&pi);
  int self = snd_seq_client_id(seq_);
  snd_seq_client_info_set_client(ci, -1);
  while (snd_seq_query_next_client(seq_, ci) >= 0) {
    int client = snd_seq_client_info_get_client(ci);
    if (client == SND_SEQ_CLIENT_SYSTEM || client == self) continue;
    snd_seq_port_info_set_client(pi, client);
    snd_seq_port_info_set_port(pi, -1);
    while (snd_seq_query_next_port(seq_, pi) >= 0) {
      unsigned c = snd_seq_port_info_get_capability(pi);
      // Capabilities are seen from the port's own side, and the whole set asked for must be there:
      // an output for this program is a port that others may write and subscribe to.
      if ((c & caps) != caps || (c & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      PortInfo p;
      p.client = client;
      p.port = snd_seq_port_info_get_port(pi);
      p.name = StableName(snd_seq_client_info_get_name(ci), snd_seq_port_info_get_name(pi));
      unsigned type = snd_seq_port_info_get_type(pi);
      // The software flag is tested first, so a software port also marked as synth counts as
      // software; a port with none of these flags keeps kTechPort.
      if (type & SND_SEQ_PORT_TYPE_SOFTWARE) p.technology = kTechSoftwareSynth;
      else if (type & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_DIRECT_SAMPLE)) p.technology = kTechSynth;
      out.push_back(p);
    }
  }
  return out;
}

std::vector<AlsaSequencer::PortInfo> AlsaSequencer::Outputs() {
  return List(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
}

std::vector<AlsaSequencer::PortInfo> AlsaSequencer::Inputs() {
  return List(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
}

std::shared_ptr<MidiOutputPort> AlsaSequencer::OpenOutput(const PortInfo& info, std::string* error) {
  if (!Available()) {
    if (error) *error = "no ALSA sequencer";
    return nullptr;
  }
  int local = snd_seq_create_simple_port(seq_, "Keyfolio out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  // If the connection fails, the local port just made is deleted again, so none is left behind.
  if (local < 0 || snd_seq_connect_to(seq_, local, info.client, info.port) < 0) {
    if (local >= 0) snd_seq_delete_simple_port(seq_, local);
    if (error) *error = "cannot connect to '" + info.name + "'";
    return nullptr;
  }
  return std::make_shared<AlsaOutputPort>(seq_, local, info.client, info.port);
}

std::shared_ptr<MidiInputPort> AlsaSequencer::OpenInput(const PortInfo& info, std::string* error) {
  if (!Available()) {
    if (error) *error = "no ALSA sequencer";
    return nullptr;
  }
  int local = snd_seq_create_simple_port(seq_, "Keyfolio in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (local < 0 || snd_seq_connect_from(seq_, local, info.client, info.port) < 0) {
    if (local >= 0) snd_seq_delete_simple_port(seq_, local);
    if (error) *error = "cannot connect from '" + info.name + "'";
    return nullptr;
  }
  auto port = std::make_shared<AlsaInputPort>(*this, seq_, local, info.client, info.port);
  std::lock_guard<std::mutex> lock(mutex_);
  inputs_.push_back(port.get());
  return port;
}

void AlsaSequencer::PollInputs() {
  if (!seq_) return;
  // The window thread holds the lock only while it opens or closes a port:
  // then the events wait in the sequencer until the next tick.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (!decoder_) {  // made once (on the first poll), not per tick
    if (snd_midi_event_new(16, &decoder_) < 0) {
      decoder_ = nullptr;
      return;
    }
    snd_midi_event_no_status(decoder_, 1);  // full status bytes, no running status
  }
  snd_midi_event_t* decoder = decoder_;
  snd_seq_event_t* ev = nullptr;
  // The 1 makes the check fetch waiting events from the kernel when the local buffer is empty.
  while (snd_seq_event_input_pending(seq_, 1) > 0 && snd_seq_event_input(seq_, &ev) >= 0 && ev) {
    MidiInputEvent m;
    m.timeUs = NowUs();
    long n = snd_midi_event_decode(decoder, m.bytes, sizeof m.bytes, ev);
    // Events without a MIDI form, such as connection notices, give no bytes and are skipped, as
    // are system messages from F0 up.
    if (n <= 0 || m.bytes[0] < 0x80 || m.bytes[0] >= 0xF0) continue;  // channel messages only
    m.length = uint8_t(n);
    for (AlsaInputPort* p : inputs_)
      if (p->Local() == ev->dest.port) p->Deliver(m);
  }
}
