#!/bin/sh
# Keeps one error vocabulary: every exception class of src/ and apps/ derives
# from corvid::Error (src/platform/data/error.h), directly or through another
# of ours, and nothing throws a bare std::runtime_error. Run by CTest as
# conventions.errors; prints each offending line and exits 1.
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
if [ -n "$found" ]; then
  echo "Exceptions must derive from corvid::Error (platform/data/error.h); found:"
  echo "$found"
  exit 1
fi
echo "every exception class derives from corvid::Error; no bare std::runtime_error"
