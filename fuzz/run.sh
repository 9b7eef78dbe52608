#!/bin/sh
# Builds the fuzz targets as libFuzzer programs with clang (the whole build instrumented, with
# address and undefined-behaviour checks) and runs each for SECONDS (default 300). Each
# target's corpus starts from the committed one (fuzz/corpus/<target>) and, for the archive
# readers, the test archives and fuzz/seeds (nested directories of both kinds, an information
# item and a PAK trailer); it is kept in BUILDDIR/corpus-<target> between runs. Inputs
# that make a target fail are left in BUILDDIR as crash-* files.
#   usage: fuzz/run.sh [SECONDS] [BUILDDIR] [TARGET...]   (BUILDDIR default /tmp/zk-fuzz;
#          targets default: walk decode catalog keys console)
# To keep what a run found, merge it into the committed corpus, small inputs only:
#   BUILDDIR/fuzz/fuzz_walk -merge=1 -max_len=4096 fuzz/corpus/walk BUILDDIR/corpus-walk
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
SECONDS_EACH=${1:-300}
BUILD=${2:-/tmp/zk-fuzz}
[ $# -ge 2 ] && shift 2 || shift $#
TARGETS=${*:-walk decode catalog keys console}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
    -DZK_LIBFUZZER=ON -DZK_SANITIZE=ON -DZK_TESTS=OFF -DZK_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target $(for t in $TARGETS; do printf 'fuzz_%s ' "$t"; done)

status=0
for t in $TARGETS; do
    corpus="$BUILD/corpus-$t"
    mkdir -p "$corpus"
    cp "$HERE/corpus/$t/"* "$corpus/" 2>/dev/null || true
    case $t in
        walk|catalog) cp "$ROOT"/tests/fixtures/arc/*.arc "$ROOT"/tests/catalog/fixtures/*.arc \
                         "$ROOT"/fuzz/seeds/*.arc "$corpus/" ;;
    esac
    echo "fuzz_$t: $SECONDS_EACH s"
    # The target's own status counts, not that of the tail that shortens its log.
    log="$BUILD/fuzz_$t.log"
    (cd "$BUILD" && ./fuzz/fuzz_$t -max_total_time="$SECONDS_EACH" -max_len=65536 \
        -print_final_stats=1 "$corpus" >"$log" 2>&1) || { status=1; echo "fuzz_$t FAILED"; }
    tail -8 "$log"
done
exit $status
