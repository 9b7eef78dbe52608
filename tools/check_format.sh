#!/bin/sh
# Lists the C++ sources that clang-format (with the tree's .clang-format) would change. Exits 1
# when there is one; `clang-format -i FILE` puts a file right.
cd "$(dirname "$0")/.." || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 2; }
files=$(find src tests bench fuzz -name '*.cpp' -o -name '*.h' -o -name '*.h.in' | sort)
bad=0
for f in $files; do
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "$f"
        bad=1
    fi
done
exit $bad
