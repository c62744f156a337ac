// Every onset set of a 4-beat bar (sixteenths and triplet eighths) and every
// onset set of an irregular beat up to n = 8, under three length models: the
// spelled bar must keep the invariants of CheckInvariants, and a note held
// past the bar line must go on, tied, in the next bar.
#include <gtest/gtest.h>

#include <memory>

#include "EngraverFixture.h"

namespace {
enum class Lengths {
  Staccato,   // every note one slot, rests kept
  Legato,     // up to the next onset; the last one held into the next bar
  Minimized,  // one slot each, MinimizeRests on
};

struct Model {
  const char* name;
  int subdivision;
  Lengths lengths;
};

void PrintTo(const Model& c, std::ostream* os) { *os << c.name; }

class EveryOnsetSet : public testing::TestWithParam<Model> {};

TEST_P(EveryOnsetSet, KeepsTheInvariants) {
  const Model& m = GetParam();
  std::vector<int> live;  // slots a note may start on
  for (int s = 0; s < kBarSlots; ++s)
    if (m.subdivision != 3 || s % 4 != 3) live.push_back(s);
  auto engine = std::make_unique<TEngraver>();
  engine->Settings.MinimizeRests = m.lengths == Lengths::Minimized;
  InvariantOptions o;
  o.subdivision = m.subdivision;
  o.checkTiedLengths = m.lengths != Lengths::Minimized;
  for (uint32_t set = 0; set < (1u << live.size()); ++set) {
    BarFixture bar;
    bar.subdivision = m.subdivision;
    for (size_t i = 0; i < live.size(); ++i)
      if (set & (1u << i)) bar.notes.push_back(FixtureNote{live[i], 1});
    if (m.lengths == Lengths::Legato)
      for (size_t i = 0; i < bar.notes.size(); ++i)
        bar.notes[i].length = (i + 1 < bar.notes.size() ? bar.notes[i + 1].at : kBarSlots + 3) - bar.notes[i].at;
    engine->ResetTieCarry();
    engine->ResetGroupState();
    std::vector<Spelled> spelled = SpellFixture(*engine, bar);
    if (!CheckInvariants(*engine, bar, spelled, o)) {
      ADD_FAILURE() << "onset set " << std::hex << set << ": " << Text(spelled);
      return;
    }
    if (m.lengths != Lengths::Legato || bar.notes.empty()) continue;
    // The held note goes on, tied, for its last 3 slots in an empty next bar.
    BarFixture next;
    next.subdivision = m.subdivision;
    std::vector<Spelled> after = SpellFixture(*engine, next);
    next.notes = {FixtureNote{0, 3}};
    if (!CheckInvariants(*engine, next, after, o) || !after[0].items[0].continues) {
      ADD_FAILURE() << "onset set " << std::hex << set << ", next bar: " << Text(after);
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engraver, EveryOnsetSet,
                         testing::Values(Model{"Sixteenths_Staccato", 4, Lengths::Staccato},
                                         Model{"Sixteenths_Legato", 4, Lengths::Legato},
                                         Model{"Sixteenths_Minimized", 4, Lengths::Minimized},
                                         Model{"Triplets_Staccato", 3, Lengths::Staccato},
                                         Model{"Triplets_Legato", 3, Lengths::Legato},
                                         Model{"Triplets_Minimized", 3, Lengths::Minimized}),
                         [](const testing::TestParamInfo<Model>& info) { return std::string(info.param.name); });

class EveryIrregularSet : public testing::TestWithParam<Lengths> {};

// The irregular beat is beat 2; the legato model holds its last note into
// beat 3. Beside the bar invariants: the tied pieces of each note add up to
// its length (cut at the next onset and the beat's end), and what passes the
// beat's end is carried.
TEST_P(EveryIrregularSet, KeepsTheInvariants) {
  Lengths lengths = GetParam();
  auto engine = std::make_unique<TEngraver>();
  engine->Settings.MinimizeRests = lengths == Lengths::Minimized;
  InvariantOptions o;
  o.checkTiedLengths = false;
  for (int n = 1; n <= 8; ++n) {
    for (uint32_t set = 0; set < (1u << n); ++set) {
      SCOPED_TRACE(testing::Message() << "n " << n << " set " << std::hex << set);
      FixtureBeat beat{1, n, {}, {}};
      for (int p = 0; p < n; ++p)
        if (set & (1u << p)) beat.notes.push_back(FixtureNote{p, 1});
      if (lengths == Lengths::Legato)
        for (size_t i = 0; i < beat.notes.size(); ++i)
          beat.notes[i].length = (i + 1 < beat.notes.size() ? beat.notes[i + 1].at : n + 2) - beat.notes[i].at;
      BarFixture bar;
      bar.irregular.push_back(beat);
      engine->ResetTieCarry();
      engine->ResetGroupState();
      std::vector<Spelled> spelled = SpellFixture(*engine, bar);
      ASSERT_TRUE(CheckInvariants(*engine, bar, spelled, o)) << Text(spelled);
      if (lengths == Lengths::Minimized) continue;
      const Spelled* irregular = nullptr;
      for (const Spelled& g : spelled)
        if (g.irregular) irregular = &g;
      ASSERT_NE(irregular, nullptr);
      int base = 1 << ((n <= 1 ? 0 : n <= 3 ? 1 : n <= 7 ? 2 : 3) + 2);
      for (size_t i = 0; i < beat.notes.size(); ++i) {
        const FixtureNote& note = beat.notes[i];
        int end = std::min(note.at + note.length, i + 1 < beat.notes.size() ? beat.notes[i + 1].at : n);
        size_t k = 0;
        while (k < irregular->items.size() && irregular->items[k].at != note.at) ++k;
        ASSERT_LT(k, irregular->items.size());
        int written = 0;
        for (;; ++k) {
          const SpelledItem& item = irregular->items[k];
          int c = item.code == 65 ? 128 : item.code;
          int v = irregular->tuplet == 0 ? n : base / c;
          written += item.dots == 0 ? v : item.dots == 1 ? v + v / 2 : v + v / 2 + v / 4;
          if (!item.tiedToNext) break;
        }
        EXPECT_EQ(written, end - note.at) << "note at " << note.at << ": " << Text(spelled);
      }
      bool carries = lengths == Lengths::Legato && !beat.notes.empty();
      EXPECT_EQ(engine->IrregularGroup.carryLength, carries ? 2 : 0);
      if (carries) {
        EXPECT_GT(engine->SlotLength[8], 0) << "the carried note continues in beat 3";
        EXPECT_NE(engine->SlotTiedFrom[8], kNotTied);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engraver, EveryIrregularSet,
                         testing::Values(Lengths::Staccato, Lengths::Legato, Lengths::Minimized),
                         [](const testing::TestParamInfo<Lengths>& info) {
                           return info.param == Lengths::Staccato ? "Staccato"
                                  : info.param == Lengths::Legato ? "Legato"
                                                                  : "Minimized";
                         });
}  // namespace
