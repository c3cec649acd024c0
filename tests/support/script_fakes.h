#pragma once
// Stand-ins for the Lua binding layer's script values, for tests of native
// code that calls into the scripts without a Lua state. Identity is the
// object, as it is for registry references.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "boot/script_value.h"

namespace corvid::test {

// A table as a script passes one (an owner, a "self").
class FakeScriptRef : public ScriptRef {
 public:
  bool SameAs(const ScriptRef& other) const override { return this == &other; }
};

// A script function that keeps the arguments of every call. `onCall`, when
// set, runs on each call after it is kept; its answer says whether the call
// ran to its end (false: as a script that raised).
class RecordingFunction : public ScriptFunction {
 public:
  using Texts = std::vector<std::string>;

  bool SameAs(const ScriptRef& other) const override { return this == &other; }
  void Call(std::span<const ScriptValue> args) override { CallChecked(args); }
  bool CallChecked(std::span<const ScriptValue> args) override {
    calls.emplace_back(args.begin(), args.end());
    return onCall ? onCall(args) : true;
  }

  // Each call's arguments as texts: strings as they are, nil as "<nil>",
  // booleans as "true"/"false", integers in decimal, others as "<other>".
  std::vector<Texts> CallTexts() const {
    std::vector<Texts> out;
    for (const auto& call : calls) {
      Texts texts;
      for (const ScriptValue& v : call) texts.push_back(Text(v));
      out.push_back(std::move(texts));
    }
    return out;
  }
  // The first argument of each call, as CallTexts writes it ("" for none):
  // what a handler given one text received.
  Texts FirstTexts() const {
    Texts out;
    for (const auto& call : calls) out.push_back(call.empty() ? "" : Text(call[0]));
    return out;
  }

  std::vector<std::vector<ScriptValue>> calls;
  std::function<bool(std::span<const ScriptValue>)> onCall;

 private:
  static std::string Text(const ScriptValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (std::holds_alternative<std::monostate>(v)) return "<nil>";
    return "<other>";
  }
};

}  // namespace corvid::test
