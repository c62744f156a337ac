/*
 * Derives the six tension bytes of each named chord type from the spelling of its name.
 * FillTensionMap clears the map and runs Degrees over kNames; Degrees searches for substrings, so
 * the order of its tests matters wherever one pattern contains another. EngineChordTypeName reads
 * the same table, which means that changing a name there can change the chord's bytes as well.
 */
#include "platform/engine/ChordTensions.h"

#include <string>

#include "platform/engine/EngineBlocks.h"

namespace {
struct Named {
  int type;
  const char* name;
};
// The type is also the index into the tension map, so it must stay within 0..255.
constexpr Named kNames[] = {
    {2, "Maj"}, {3, "5b"}, {4, "aug"}, {5, "6"}, {6, "Maj7"}, {7, "Maj9"}, {8, "Maj9#11"}, {9, "Maj13#11"},
    {10, "Maj13"}, {11, "Maj9(no 3)"}, {12, "+"}, {13, "Maj7#5"}, {14, "69"}, {15, "2"}, {16, "m"}, {17, "maug"},
    {18, "mMaj7"}, {19, "m7"}, {20, "m9"}, {21, "m11"}, {22, "m13"}, {23, "m6"}, {24, "m#5"}, {25, "m7#5"},
    {26, "m69"}, {27, "Lyd"}, {28, "Maj7Lyd"}, {29, "Maj7b5"}, {32, "m7b5"}, {33, "dim"}, {34, "m9b5"}, {40, "5"},
    {56, "7+"}, {57, "9+"}, {58, "13+"}, {59, "(blues)"}, {60, "7(Blues)"}, {64, "7"}, {65, "13"}, {66, "7b13"},
    {67, "7#11"}, {68, "13#11"}, {69, "7#11b13"}, {70, "9"}, {72, "9b13"}, {73, "9#11"}, {74, "13#11"},
    {75, "9#11b13"}, {76, "7b9"}, {77, "13b9"}, {78, "7b9b13"}, {79, "7b9#11"}, {80, "13b9#11"}, {81, "7b9#11b13"},
    {82, "7#9"}, {83, "13#9"}, {84, "7#9b13"}, {85, "9#11"}, {86, "13#9#11"}, {87, "7#9#11b13"}, {88, "7b5"},
    {89, "13b5"}, {90, "7b5b13"}, {91, "9b5"}, {92, "9b5b13"}, {93, "7b5b9"}, {94, "13b5b9"}, {95, "7b5b9b13"},
    {96, "7b5#9"}, {97, "13b5#9"}, {98, "7b5#9b13"}, {99, "7#5"}, {100, "13#5"}, {101, "7#5#11"}, {102, "13#5#11"},
    {103, "9#5"}, {104, "9#5#11"}, {105, "7#5b9"}, {106, "13#5b9"}, {107, "7#5b9#11"}, {108, "13#5b9#11"},
    {109, "7#5#9"}, {110, "13#5#9#11"}, {111, "7#5#9#11"}, {112, "13#5#9#11"}, {113, "7alt"}, {128, "7sus"},
    {129, "13sus"}, {130, "7susb13"}, {131, "7sus#11"}, {132, "13sus#11"}, {133, "7sus#11b13"}, {134, "9sus"},
    {136, "9susb13"}, {137, "9sus#11"}, {138, "13sus#11"}, {139, "9sus#11b13"}, {140, "7susb9"}, {141, "13susb9"},
    {142, "7susb9b13"}, {143, "7susb9#11"}, {144, "13susb9#11"}, {145, "7susb9#11b"}, {146, "7sus#9"},
    {147, "13sus#9"}, {148, "7sus#9b13"}, {149, "9sus#11"}, {150, "13sus#9#11"}, {151, "7sus#9#11b"},
    {152, "7susb5"}, {153, "13susb5"}, {154, "7susb5b13"}, {155, "9susb5"}, {156, "9susb5b13"}, {157, "7susb5b9"},
    {158, "13susb5b9"}, {159, "7susb5b9b1"}, {160, "7susb5#9"}, {161, "13susb5#9"}, {162, "7susb5#9b1"},
    {163, "7sus#5"}, {164, "13sus#5"}, {165, "7sus#5#11"}, {166, "13sus#5#11"}, {167, "9sus#5"}, {168, "9sus#5#11"},
    {169, "7sus#5b9"}, {170, "13sus#5b9"}, {171, "7sus#5b9#1"}, {172, "13sus#5b9#"}, {173, "7sus#5#9"},
    {174, "13sus#5#9#"}, {175, "7sus#5#9#1"}, {176, "13sus#5#9#"}, {177, "4"}, {184, "sus"},
};

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

void Degrees(const std::string& n, uint8_t* d) {
  bool sus = Has(n, "sus") || n == "4";
  // The case of the letter decides: "m7" is minor, "Maj7" is not.
  bool minor = (n[0] == 'm' && n.rfind("maug", 0) != 0) || n == "dim" || n == "maug";
  d[0] = sus || n == "5" || Has(n, "no 3") ? 0 : (minor ? 2 : 1);
  if (Has(n, "b5") || n == "5b" || n == "dim") d[1] = 2;
  else if (Has(n, "#5") || Has(n, "+") || Has(n, "aug")) d[1] = 3;
  else d[1] = 1;
  // The "Maj" names must be caught before the digit tests, or "Maj9" would get a minor seventh.
  // "69" and "m69" contain a 9 but have no seventh, so they are singled out as 0.
  if (n == "dim") d[2] = 3;
  else if (Has(n, "Maj7") || Has(n, "Maj9") || Has(n, "Maj13") || (Has(n, "Lyd") && Has(n, "Maj"))) d[2] = 1;
  else if (Has(n, "7") || Has(n, "9") || Has(n, "11") || Has(n, "13") || Has(n, "alt")) d[2] = n == "69" || n == "m69" ? 0 : 2;
  else d[2] = 0;
  // Altered ninths come first because "7b9" also contains "9". A plain "13" names no ninth and
  // gets 0.
  if (Has(n, "b9")) d[3] = 2;
  else if (Has(n, "#9")) d[3] = 3;
  else if (Has(n, "9") || n == "2") d[3] = 1;
  else d[3] = 0;
  // "7sus#11" matches both the sharp and the sus test and ends as 3, while "7sus" gets 1.
  if (Has(n, "#11") || Has(n, "Lyd") || Has(n, "#1")) d[4] = 3;  // "#1": a name cut after 10 characters
  else if (Has(n, "11") || sus) d[4] = 1;
  else d[4] = 0;
  // "b1" catches cut names such as "7susb5b9b1", whose flat thirteenth lost its last digit. A
  // sixth counts as a natural thirteenth, so "m6" gets 1.
  if (Has(n, "b13") || Has(n, "b1")) d[5] = 2;
  else if (Has(n, "13") || Has(n, "6")) d[5] = 1;
  else d[5] = 0;
  if (n == "7alt") {  // altered: flat five, sharp nine, flat thirteen
    d[1] = 2;
    d[3] = 3;
    d[5] = 2;
  }
}
}  // namespace

const char* EngineChordTypeName(int type) {
  for (const Named& n : kNames)
    if (n.type == type) return n.name;
  return "";
}

void FillTensionMap(TTensionMap* map) {
  if (!map) return;
  map->bytes.fill(0);
  // Type 86, "13#9#11", fills bytes 516..521 with 1, 1, 2, 3, 3, 1.
  for (const Named& n : kNames) Degrees(n.name, &map->bytes[size_t(n.type) * 6]);
}
