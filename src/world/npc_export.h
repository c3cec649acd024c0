#pragma once
// The NPCs of a map and their export. Each NPC object under the NpcExport
// object carries an Npc; ExportNpc writes them, in child order, as an
// indented JSON array to "{root}/npc/npc_{map}.json". The class id is 25400
// for an exit, 25100 for a treasure, otherwise the object's name read as a
// decimal integer; a name that is not one, or a type outside the four,
// stops the export and no file is written. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/data/json_document.h"

namespace corvid {

enum class NpcType { normal = 0, boss = 1, treasure = 2, exit = 3 };

struct Treasure {
  std::string reward;
  std::string amount;
};

class Npc : public Component {
 public:
  std::optional<std::string> tag;  // exported as null when unset
  std::vector<std::string> talks;
  NpcType npcType = NpcType::normal;
  int bossId = 0;
  int roomId = 0;
  std::vector<Treasure> treasures;
  int treasureId = 0;
  int exitBossId = 1;
};

class NpcExport : public Component {
 public:
  static constexpr int kExitClassId = 25400;
  static constexpr int kTreasureClassId = 25100;

  // The file's path, or "" with the reason logged.
  std::string ExportNpc();
  // The NPCs as the file's text; MapExportError for a bad name or type.
  std::string NpcJson() const;
  // {"x": X, "y": Y}: the local position rounded, halves to the even neighbour.
  static void newPos(const SceneObject& ob, JsonWriter& out);
};

}  // namespace corvid
