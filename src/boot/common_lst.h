#pragma once
// commonLst: a record holding a list of strings, the form of the "log_config"
// text asset ({"content": ["Hotfix", ...]}). It belongs to the developer
// tools' namespace but lives here because the tagged log reads it.
#include <string>
#include <vector>

#include "boot/json.h"

namespace corvid::AssistTools {

struct commonLst {
  std::vector<std::string> content;
};

inline void FromJson(JsonView v, commonLst& l) {
  if (!v.IsObject()) json_detail::TypeError("an object", v);
  ReadMember(v, "content", l.content);
}

inline void ToJson(JsonWriter& w, const commonLst& l) {
  w.StartObject().Key("content");
  corvid::ToJson(w, l.content);
  w.EndObject();
}

}  // namespace corvid::AssistTools
