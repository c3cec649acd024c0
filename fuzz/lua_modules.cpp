// The native modules that read bytes from outside (the game server's
// MessagePack frames, packed structs, protocol-buffer messages): every input
// must give values or a Lua error, never a crash or an unbounded read.
// Run with -detect_leaks=0: LuaJIT's heap is mapped outside malloc, so what
// only the state points to (the descriptor pool, cjson's buffers) looks lost.
// libprotobuf logs every string field that is not UTF-8 (over a million
// lines a minute here): its log is silenced, the decoder's answer is what
// counts.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <lua.hpp>
#include "platform/lua/lua_modules.h"
#include "platform/lua/lua_state.h"

namespace {

std::string Descriptors() {
  google::protobuf::FileDescriptorSet set;
  auto* file = set.add_file();
  file->set_name("f.proto");
  file->set_package("f");
  auto* m = file->add_message_type();
  m->set_name("M");
  const struct {
    const char* name;
    google::protobuf::FieldDescriptorProto::Type type;
    bool repeated;
  } fields[] = {{"i", google::protobuf::FieldDescriptorProto::TYPE_INT64, false},
                {"s", google::protobuf::FieldDescriptorProto::TYPE_STRING, true},
                {"d", google::protobuf::FieldDescriptorProto::TYPE_DOUBLE, false},
                {"m", google::protobuf::FieldDescriptorProto::TYPE_MESSAGE, true}};
  int number = 1;
  for (const auto& f : fields) {
    auto* fd = m->add_field();
    fd->set_name(f.name);
    fd->set_number(number++);
    fd->set_type(f.type);
    fd->set_label(f.repeated ? google::protobuf::FieldDescriptorProto::LABEL_REPEATED
                             : google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
    if (f.type == google::protobuf::FieldDescriptorProto::TYPE_MESSAGE) fd->set_type_name(".f.M");
  }
  return set.SerializeAsString();
}

corvid::LuaState& State() {
  static corvid::LuaState state;
  static bool ready = [] {
    google::protobuf::SetLogHandler(nullptr);
    corvid::LuaState* s = &state;
    corvid::OpenNativeLuaModules(s->L());
    const std::string fds = Descriptors();
    lua_pushlstring(s->L(), fds.data(), fds.size());
    lua_setglobal(s->L(), "fds");
    s->DoString(R"(
      assert(pb.load(fds))
      function Probe(data)
        pcall(cmsgpack.unpack, data)
        pcall(cmsgpack.unpack_limit, data, 3, 1)
        pcall(struct.unpack, ">i4Hbs", data)
        pcall(struct.unpack, "<c0", data)
        local ok, t = pcall(pb.decode, "f.M", data)
        if ok then pcall(pb.encode, "f.M", t) end
      end
    )", "fuzz");
    return true;
  }();
  (void)ready;
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = State().L();
  lua_getglobal(L, "Probe");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  lua_pcall(L, 1, 0, 0);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
