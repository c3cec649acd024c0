/*
 * Turns the children of a map's NPC object into JSON text and saves it. ExportNpc picks the file
 * name, and NpcJson writes one object per child: the common fields, then those of its type, then
 * the tag. Bad data is thrown as MapExportError from below and caught in ExportNpc, which logs it
 * and returns an empty path.
 */
#include "world/npc_export.h"

#include <charconv>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "world/map_export.h"
#include "world/random_map.h"

namespace corvid {

namespace {

const char* NpcTypeName(NpcType t) {
  switch (t) {
    case NpcType::normal: return "normal";
    case NpcType::boss: return "boss";
    case NpcType::treasure: return "treasure";
    case NpcType::exit: return "exit";
  }
  // Reached when the stored number matches no enumerator; NpcJson turns the null into an error.
  return nullptr;
}

int64_t ClassId(const SceneObject& ob, NpcType type) {
  // The fixed ids are settled before the name is read, so exits and treasures may have any name.
  if (type == NpcType::exit) return NpcExport::kExitClassId;
  if (type == NpcType::treasure) return NpcExport::kTreasureClassId;
  const std::string& name = ob.Name();
  int64_t id = 0;
  const char* first = name.data();
  const char* last = first + name.size();
  // from_chars takes a minus sign but no plus, so one plus is skipped here: "+120" gives 120.
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, id);
  // The whole name must be used up: "12a" parses as 12 but stops before the end and fails. A
  // number too large for 64 bits fails through ec.
  if (name.empty() || ec != std::errc() || end != last)
    throw MapExportError("NPC \"" + name + "\": the name is not a decimal class id");
  return id;
}

}  // namespace

void NpcExport::newPos(const SceneObject& ob, JsonWriter& out) {
  // The position is relative to the parent; 2.5 becomes 2 and 3.5 becomes 4.
  const Vector3 p = ob.GetTransform()->LocalPosition();
  // rint rounds halves to even in the default rounding mode.
  out.StartObject().Key("x").Int(int64_t(std::rint(p.x))).Key("y").Int(int64_t(std::rint(p.y))).EndObject();
}

std::string NpcExport::NpcJson() const {
  JsonWriter out(JsonWriter::Style{2});
  out.StartArray();
  for (Transform* child : GetTransform()->Children()) {
    const SceneObject& ob = *child->GetSceneObject();
    const Npc* npc = ob.GetComponent<Npc>();
    // A child without an Npc is only left out, while a bad type or name ends the whole export.
    if (!npc) {
      Log::Error(ob.Name() + "缺少Npc组件");
      continue;
    }
    const char* type = NpcTypeName(npc->npcType);
    if (!type)
      throw MapExportError("NPC \"" + ob.Name() + "\": unknown NPC type " + std::to_string(int(npc->npcType)) +
                           " (normal 0, boss 1, treasure 2, exit 3)");
    out.StartObject();
    out.Key("class_id").Int(ClassId(ob, npc->npcType));
    out.Key("pos");
    newPos(ob, out);
    out.Key("talks").StartArray();
    for (const std::string& t : npc->talks) out.String(t);
    out.EndArray();
    out.Key("type").String(type);
    switch (npc->npcType) {
      case NpcType::exit: out.Key("exit_boss_id").Int(npc->exitBossId); break;
      case NpcType::treasure:
        out.Key("treasure_id").Int(npc->treasureId);
        out.Key("treasures").StartArray();
        for (const Treasure& t : npc->treasures)
          out.StartObject().Key("reward").String(t.reward).Key("amount").String(t.amount).EndObject();
        out.EndArray();
        break;
      case NpcType::boss:
        out.Key("boss_id").Int(npc->bossId);
        out.Key("challenge_room_id").Int(npc->roomId);
        break;
      case NpcType::normal: break;
    }
    out.Key("tag");
    if (npc->tag) out.String(*npc->tag);
    else out.Null();
    out.EndObject();
  }
  out.EndArray();
  return out.Take();
}

std::string NpcExport::ExportNpc() {
  const std::string name = ExportMapName(*this);
  Log::Warning("导出地图(" + name + ")的Npc");
  try {
    const std::string path = MapExport::NpcFilePath(name);
    // NpcJson finishes before WriteFile is entered, so an NPC that throws leaves an existing file
    // as it was.
    MapExport::WriteFile(path, NpcJson());
    Log::Warning("保存：" + path);
    return path;
  } catch (const MapExportError& e) {
    Log::Error(std::string("NpcExport: ") + e.what());
    return {};
  }
}

}  // namespace corvid
