#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer (plus address and undefined-behaviour
# checks) and runs each for SECONDS (default 300). The corpus starts from the committed test
# archives and is kept in BUILDDIR/corpus-* between runs.
#   usage: fuzz/run.sh [SECONDS] [BUILDDIR]   (BUILDDIR default /tmp/zk-fuzz)
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
SECONDS_EACH=${1:-300}
BUILD=${2:-/tmp/zk-fuzz}
CXX=${CXX:-clang++}
mkdir -p "$BUILD"
FLAGS="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$ROOT/src"
for t in decode walk; do
    $CXX $FLAGS -o "$BUILD/fuzz_$t" "$HERE/fuzz_$t.cpp" "$ROOT/src/arc/walk.cpp" "$ROOT/src/arc/decode.cpp" \
        "$ROOT/src/arc/family.cpp" "$ROOT/src/arc/crush.cpp" "$ROOT/src/arc/distill.cpp" "$ROOT/src/arc/compress.cpp"
done

# Seeds: whole archives for the walk (fuzz/seeds adds one with nested directories of both
# kinds, an information item and a PAK trailer); for the decoder, each member of them as method byte,
# original size and data.
mkdir -p "$BUILD/corpus-walk" "$BUILD/corpus-decode"
cp "$ROOT"/tests/fixtures/arc/*.arc "$ROOT"/fuzz/seeds/*.arc "$BUILD/corpus-walk/"
python3 - "$ROOT/tests/fixtures/arc" "$BUILD/corpus-decode" <<'PY'
import glob, os, struct, sys
src, out = sys.argv[1], sys.argv[2]
methods = list(range(12)) + [127, 0xFF, 0x88]  # the order of the target's table
for f in glob.glob(os.path.join(src, "*.arc")):
    d = open(f, "rb").read()
    i = k = 0
    while i + 2 <= len(d) and d[i] == 0x1A and d[i + 1] != 0:
        m = d[i + 1]
        hs = 25 if m == 1 else 29
        st = struct.unpack("<I", d[i + 15:i + 19])[0]
        orig = st if m == 1 else struct.unpack("<I", d[i + 25:i + 29])[0]
        body = d[i + hs:i + hs + min(st, 20000)]
        open(os.path.join(out, "%s-%d" % (os.path.basename(f), k)), "wb").write(
            bytes([methods.index(m) if m in methods else 0]) + struct.pack("<I", orig) + body)
        i += hs + st
        k += 1
PY

status=0
for t in decode walk; do
    echo "fuzz_$t: $SECONDS_EACH s"
    (cd "$BUILD" && ./fuzz_$t -max_total_time="$SECONDS_EACH" -max_len=65536 -print_final_stats=1 \
        "$BUILD/corpus-$t" 2>&1 | tail -8) || status=1
done
exit $status
