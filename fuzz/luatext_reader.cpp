// Arbitrary text through the Lua-table reader, untyped and into a record;
// whatever reads is written back and read again.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/luatext/lua_text_reader.h"
#include "formats/luatext/lua_text_writer.h"
#include "platform/math/math.h"

namespace {

// Reads each input three times: with no type, as a DynamicValue and as a Sample, whose fields mix
// integer widths, text, containers and nested records. ReadAndRewrite writes the value out and
// reads that text with the same type. Values are not compared, so a problem shows up as a crash or
// as an exception outside std::runtime_error.
enum class Mood { Calm, Angry };
CORVID_ENUM(Mood, "Fuzz.Mood", Calm, Angry)

struct Sample {
  // Holds only -128 to 127, so a number such as 300 tests a value that does not fit.
  int8_t tiny = 0;
  uint32_t count = 0;
  int64_t big = 0;
  float f = 0;
  std::string name;
  corvid::Vector3 position;
  Mood mood = Mood::Calm;
  std::vector<int> levels;
  // A record may contain further records, so the input decides how deep the reading goes.
  corvid::List<Sample> children;
  std::map<std::string, double> stats;
  corvid::DynamicValue extra;
  static void Reflect(corvid::RecordBuilder<Sample>& b) {
    b.Name("Fuzz.Sample")
        .Field("tiny", &Sample::tiny)
        .Field("count", &Sample::count)
        .Field("big", &Sample::big)
        .Field("f", &Sample::f)
        .Field("name", &Sample::name)
        .Field("position", &Sample::position)
        .Field("mood", &Sample::mood)
        .Field("levels", &Sample::levels)
        .Field("children", &Sample::children)
        .Field("stats", &Sample::stats)
        .Field("extra", &Sample::extra);
  }
};

void ReadAndRewrite(std::string_view text, const corvid::TypeInfo* type) {
  try {
    corvid::LuaTextReader reader(text);
    corvid::DynamicValue value = reader.Read(type);
    std::string written = corvid::LuaTextWriter().Write(value);
    corvid::LuaTextReader again(written);
    again.Read(type);
  } catch (const std::runtime_error&) {
    // LuaTextError, CastError and the writer's depth limit are the expected outcomes of bad text.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadAndRewrite(text, nullptr);
  ReadAndRewrite(text, corvid::TypeOf<corvid::DynamicValue>());
  ReadAndRewrite(text, corvid::TypeOf<Sample>());
  return 0;
}
