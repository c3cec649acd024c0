#pragma once
// What the log says about a caught exception. C++ exceptions carry no stack
// trace, so `stack` names the exception's type and where it was caught; the
// crash reporter (debug_report_manager.h) is the place for real stacks.
#include <string>

namespace corvid {

struct ExceptionText {
  std::string message;  // what() of a std::exception, or a note for other types
  std::string stack;
};

// Call only inside a catch block.
ExceptionText DescribeCurrentException();

// The demangled name of a type as the compiler spells it.
std::string DemangleTypeName(const char* mangled);

// The calling thread's stack, one frame a line, as far as the platform gives it.
std::string CurrentStackTrace(int skip_frames = 1);

}  // namespace corvid
