#!/bin/sh
# Keeps the tests' helpers in one place: a file under tests/<folder>/ includes
# headers of its own folder and of tests/support, never another test folder's,
# and no test writes a temporary-folder class of its own.
# Run by CTest as conventions.test_helpers; prints each offending line, exits 1.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root/tests" || exit 2
found=""
for header in */*.h; do
  folder=${header%%/*}
  [ "$folder" = support ] && continue
  users=$(grep -rlF "#include \"$header\"" --include='*.h' --include='*.cpp' . | sed 's|^\./||' | grep -v "^$folder/")
  [ -n "$users" ] && found="$found$(echo "$users" | sed "s|\$|: includes $header|")
"
done
# And one temporary folder class, test::TempDir of tests/support/temp_dir.h.
others=$(grep -rnE '^\s*(class|struct)\s+\w*(Temp(Dir|Folder)|TestFolder)\w*\s*(\{|:|$)' --include='*.h' --include='*.cpp' . |
         sed 's|^\./||' | grep -v '^support/')
[ -n "$others" ] && found="$found$(echo "$others" | sed 's|$|: a temporary folder class of its own (use test::TempDir)|')
"
if [ -n "$found" ]; then
  printf 'Shared test helpers belong in tests/support; found:\n%s' "$found"
  exit 1
fi
echo "test folders include only their own headers and tests/support"
