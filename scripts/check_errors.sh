#!/bin/sh
# Keeps one error vocabulary: every exception class of src/ and apps/ derives
# from corvid::Error (src/platform/data/error.h), directly or through another
# of ours, nothing throws a bare std::runtime_error, and no function of a
# header hands its failure's reason back through a std::string* out-parameter
# (it returns a Status or a Result<T>). Run by CTest as conventions.errors;
# prints each offending line and exits 1.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
std='std::(exception|runtime_error|logic_error|invalid_argument|out_of_range|length_error|domain_error|range_error|overflow_error|underflow_error|system_error)'
found=$(
  {
    # A class or struct whose bases name a standard exception.
    grep -rnE "^\s*(class|struct)\s+\w+(\s+final)?\s*:[^{;]*\b$std\b" src apps
    # A standard runtime_error made to be thrown or stored.
    grep -rnE "std::runtime_error\s*\(" src apps
  } | grep -v '^src/platform/data/error\.h:'
)
# A parameter such as `std::string* error = nullptr` or `std::string *why`.
# The name is the reason's own (error, parse_error, openError, why), not one
# that only holds those letters (a terrain).
out_params=$(grep -rnE --include='*.h' \
  'std::string\s*\*\s*((\w*_)?(err|errors?|reasons?|why)|\w*(Errors?|Reasons?))\s*[,)=]' src apps)
status=0
if [ -n "$found" ]; then
  echo "Exceptions must derive from corvid::Error (platform/data/error.h); found:"
  echo "$found"
  status=1
fi
if [ -n "$out_params" ]; then
  echo "A failure's reason comes back as a Status or Result<T> (platform/data/error.h), not through a std::string* out-parameter; found:"
  echo "$out_params"
  status=1
fi
if [ $status -eq 0 ]; then
  echo "every exception class derives from corvid::Error; no bare std::runtime_error; no std::string* error out-parameter"
fi
exit $status
