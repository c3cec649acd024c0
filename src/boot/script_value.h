#pragma once
// Values and references that native code hands to the scripts. The Lua binding
// layer implements ScriptRef and ScriptFunction over registry references and
// pushes ScriptValues as Lua values; boot only stores and forwards them, so
// everything here works (and is tested) without a Lua state. Main thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace corvid {

// A script value (a table, a function, ...) held by native code. The
// reference is released when the last shared_ptr goes.
class ScriptRef {
 public:
  virtual ~ScriptRef() = default;
  // Reference equality: the same script value, not an equal one.
  virtual bool SameAs(const ScriptRef& other) const = 0;
};

using ScriptRefPtr = std::shared_ptr<ScriptRef>;

// One argument of a call into the scripts. `std::any` carries a native object
// (EasyTouchEventArgs, a received message, ...) that the binding layer pushes
// as an instance of its registered class.
using ScriptValue = std::variant<std::monostate, bool, int64_t, double, std::string, ScriptRefPtr, std::any>;

class ScriptFunction : public ScriptRef {
 public:
  // Calls the function with the values as separate arguments. Errors raised
  // by the script are the binding layer's to report; Call does not throw them.
  virtual void Call(std::span<const ScriptValue> args) = 0;
  // As Call, and says whether the function ran to its end (false when it
  // raised; the error has been reported), for callers that add context.
  // False once the script state that holds the function is gone.
  virtual bool Alive() const { return true; }
  virtual bool CallChecked(std::span<const ScriptValue> args) {
    Call(args);
    return true;
  }
};

using ScriptFunctionPtr = std::shared_ptr<ScriptFunction>;

// Reference equality that treats two empty references as equal.
inline bool SameScriptRef(const ScriptRef* a, const ScriptRef* b) {
  if (!a || !b) return a == b;
  return a == b || a->SameAs(*b);
}

// Conversions so that callers can write Send("EID_NETWORK_EVENT", name, "open").
inline ScriptValue ToScriptValue(ScriptValue v) { return v; }
inline ScriptValue ToScriptValue(const char* s) { return s ? ScriptValue(std::string(s)) : ScriptValue(); }  // null: nil
inline ScriptValue ToScriptValue(std::string s) { return s; }
inline ScriptValue ToScriptValue(std::string_view s) { return std::string(s); }
inline ScriptValue ToScriptValue(bool b) { return b; }
inline ScriptValue ToScriptValue(int v) { return int64_t{v}; }
inline ScriptValue ToScriptValue(int64_t v) { return v; }
inline ScriptValue ToScriptValue(double v) { return v; }
inline ScriptValue ToScriptValue(float v) { return double{v}; }
inline ScriptValue ToScriptValue(ScriptRefPtr r) { return r; }
template <typename T>
  requires std::is_base_of_v<ScriptRef, T>
ScriptValue ToScriptValue(std::shared_ptr<T> r) {
  return ScriptRefPtr(std::move(r));
}

}  // namespace corvid
