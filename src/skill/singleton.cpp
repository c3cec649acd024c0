#include "skill/singleton.h"

#include <cxxabi.h>

#include <cstdlib>

namespace corvid::Skill::singleton_detail {

std::string FullTypeName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string cpp = status == 0 && name ? name : type.name();
  std::free(name);
  // Named as the scripts and scene files know the type ("Skill.SkillManager"):
  // without our own root namespace or anonymous ones, "." between the parts.
  auto erase_all = [&](std::string_view part) {
    for (size_t at; (at = cpp.find(part)) != std::string::npos;) cpp.erase(at, part.size());
  };
  erase_all("(anonymous namespace)::");
  if (cpp.rfind("corvid::", 0) == 0) cpp.erase(0, 8);
  std::string out;
  for (size_t i = 0; i < cpp.size(); ++i) {
    if (cpp.compare(i, 2, "::") == 0) {
      out += '.';
      ++i;
    } else {
      out += cpp[i];
    }
  }
  return out;
}

}  // namespace corvid::Skill::singleton_detail
