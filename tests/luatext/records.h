/*
 * Declares two enums and a base and a derived record, each with reflection data that lets tests
 * reach fields and values by name at run time.
 */
#pragma once
// Record and enum types shared by the Lua-table text tests.
#include <map>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/data/reflection.h"

namespace corvid::testing {

enum class Element { Fire, Water, Earth };
CORVID_ENUM(Element, "Game.Element", Fire, Water, Earth)

struct Unit {
  int hp = 0;
  std::string name;
  bool operator==(const Unit&) const = default;
  CORVID_FIELDS(Unit, hp, name)
};

struct Hero : Unit {
  enum class Rank { Low, High };
  friend CORVID_ENUM(Rank, "Game.Hero+Rank", Low, High)

  Vector3 position;
  Element element = Element::Fire;
  Rank rank = Rank::Low;
  std::vector<int> levels;
  List<float> weights;
  std::map<std::string, int> stats;
  // Registered as non-public: reflection lists it and operator== compares it, but the text reader
  // refuses its key.
  int secret = 42;
  // One value shared by the whole program, so a test that writes it must restore it. The
  // comparison of two Hero objects leaves it out.
  static inline int count = 0;

  bool operator==(const Hero&) const = default;
  static void Reflect(RecordBuilder<Hero>& b) {
    b.Name("Game.Hero")
        .Base<Unit>()
        .Field("position", &Hero::position)
        .Field("element", &Hero::element)
        .Field("rank", &Hero::rank)
        .Field("levels", &Hero::levels)
        .Field("weights", &Hero::weights)
        .Field("stats", &Hero::stats)
        .NonPublicField("secret", &Hero::secret)
        .StaticField("count", &Hero::count);
  }
};

}  // namespace corvid::testing
