/*
 * Turns the exception being handled, or the calling thread's stack, into text for the log.
 */
#include "boot/exception_text.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace corvid {

std::string DemangleTypeName(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence the std::free deleter; on failure the mangled
  // name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

ExceptionText DescribeCurrentException() {
  ExceptionText text;
  const std::type_info* type = abi::__cxa_current_exception_type();
  const std::string type_name = type ? DemangleTypeName(type->name()) : "unknown";
  try {
    // Rethrowing lets the handlers below sort the exception by type. With no exception in flight
    // this would end the process.
    throw;
  } catch (const std::exception& e) {
    text.message = e.what();
  } catch (...) {
    text.message = "exception of type " + type_name;
  }
  text.stack = "(" + type_name + " caught by the frame loop; no stack recorded)";
  return text;
}

std::string CurrentStackTrace(int skip_frames) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  std::string out;
  char** symbols = backtrace_symbols(frames, count);
  for (int i = skip_frames; i < count; ++i) {
    if (!out.empty()) out += '\n';
    out += symbols ? symbols[i] : "?";
  }
  // backtrace_symbols returns one block, so the single strings must not be freed.
  std::free(symbols);
  return out;
}

}  // namespace corvid
