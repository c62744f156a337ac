// ALSA sequencer ports: listing, output and input.
//
// One sequencer client ("Keyfolio") is opened on first use; when the system
// has no sequencer (containers, no /dev/snd/seq) Available() is false, the
// lists are empty and nothing is reported: the program plays without it.
// Device names are "client port" texts without client:port numbers, so a
// name stored in the settings finds the same device after a reboot; a port
// whose name already starts with its client's name keeps the port name.
//
// Threads: listing and opening on the window thread; Send/Poll of the port
// objects on the engine's timing thread. ALSA's sequencer handle is used
// from both, which libasound allows for these calls.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/MidiPort.h"

typedef struct _snd_seq snd_seq_t;

class AlsaSequencer {
public:
  struct PortInfo {
    std::string name;  // at most 31 characters
    int client = 0;
    int port = 0;
    int technology = kTechPort;
  };

  static AlsaSequencer& Instance();
  ~AlsaSequencer();

  bool Available();
  std::vector<PortInfo> Outputs();
  std::vector<PortInfo> Inputs();
  std::shared_ptr<MidiOutputPort> OpenOutput(const PortInfo& info, std::string* error);
  std::shared_ptr<MidiInputPort> OpenInput(const PortInfo& info, std::string* error);

  // Name of a port from its client and port names (the stable form).
  static std::string StableName(const std::string& client, const std::string& port);

  // Timing thread: reads every pending input event and hands it to the
  // input port it arrived on.
  void PollInputs();

private:
  friend class AlsaInputPort;
  std::vector<PortInfo> List(unsigned caps);

  std::mutex mutex_;
  snd_seq_t* seq_ = nullptr;
  bool tried_ = false;
  std::vector<class AlsaInputPort*> inputs_;  // guarded by mutex_
  struct snd_midi_event* decoder_ = nullptr;  // made once; PollInputs only (timing thread)
};
