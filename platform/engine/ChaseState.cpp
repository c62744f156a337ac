/*
 * Works out what a track would have set up by a given tick, so that playback can start in the
 * middle of a song. Collect walks each track's list through NextInTrack, keeps the latest value
 * per channel in a ChannelState, and lets Emit turn what was set into messages. Each track gets
 * fresh channel states, so tracks that share a channel do not mix here.
 */
#include "platform/engine/ChaseState.h"

namespace {
constexpr int kMaxWalk = 50'000'000;  // more nodes than a song can hold: a cyclic list

struct ChannelState {
  int16_t controller[128];
  int16_t program = -1;
  int16_t pressure = -1;
  int16_t bendLsb = -1, bendMsb = -1;
  ChannelState() {
    for (auto& c : controller) c = -1;
  }
};

void Emit(std::vector<ChaseMessage>& out, const ChannelState* ch) {
  // Parameter selectors before data entry, data entry before the rest.
  static constexpr int kFirst[] = {99, 98, 101, 100, 6, 38};
  for (int c = 0; c < 16; ++c) {
    const ChannelState& s = ch[c];
    uint8_t b = uint8_t(0xB0 | c);
    for (int n : kFirst)
      if (s.controller[n] >= 0) out.push_back({b, uint8_t(n), uint8_t(s.controller[n]), 3});
    for (int n = 0; n < 120; ++n) {
      if (n == 6 || n == 38 || (n >= 96 && n <= 101)) continue;
      if (s.controller[n] >= 0) out.push_back({b, uint8_t(n), uint8_t(s.controller[n]), 3});
    }
    if (s.program >= 0) out.push_back({uint8_t(0xC0 | c), uint8_t(s.program), 0, 2});
    if (s.pressure >= 0) out.push_back({uint8_t(0xD0 | c), uint8_t(s.pressure), 0, 2});
    // Both bend bytes come from one event and are stored together, so testing bendMsb covers
    // bendLsb too.
    if (s.bendMsb >= 0) out.push_back({uint8_t(0xE0 | c), uint8_t(s.bendLsb), uint8_t(s.bendMsb), 3});
  }
}
}  // namespace

NodeIndex NextInTrack(NodeIndex node, NodeIndex last) {
  if (node == kNilNode || node == last) return kNilNode;
  NodeIndex next = Node(node).next;
  if (next != kNilNode && Node(next).Tick() < Node(node).Tick()) return kNilNode;  // corrupt order
  return next;
}

std::shared_ptr<ChaseSnapshot> ChaseSnapshot::Collect(const TrackHeads& heads, int32_t tick) {
  auto snap = std::make_shared<ChaseSnapshot>();
  snap->tick = tick;
  for (int t = 1; t <= kTrackCount; ++t) {
    const TrackHead& h = heads[t];
    ChannelState ch[16];
    bool any = false;
    NodeIndex n = h.first;
    int walked = 0;
    // NextInTrack stops at a backward tick, but a cycle of nodes with equal ticks gets past it;
    // the counter ends that walk.
    while (n != kNilNode && walked++ < kMaxWalk) {
      const TEventNode& e = Node(n);
      // An event exactly on the tick is not folded in: with tick 960, events up to 959 shape the
      // state and one at 960 becomes the resume point.
      if (e.Tick() >= tick) break;
      uint8_t hi = e.status & 0xF0, c = e.status & 0x0F;
      if (e.status >= 0x80 && e.status < 0xF0) {  // channel messages only
        switch (hi) {
          case 0xB0: ch[c].controller[e.Data1 & 0x7F] = e.Data2 & 0x7F; any = true; break;
          case 0xC0: ch[c].program = e.Data1 & 0x7F; any = true; break;
          case 0xD0: ch[c].pressure = e.Data1 & 0x7F; any = true; break;
          case 0xE0: ch[c].bendLsb = e.Data1 & 0x7F; ch[c].bendMsb = e.Data2 & 0x7F; any = true; break;
          default: break;
        }
      }
      n = NextInTrack(n, h.last);
    }
    snap->tracks[t].resume = n;
    if (any) Emit(snap->tracks[t].state, ch);
  }
  return snap;
}
