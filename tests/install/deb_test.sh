#!/usr/bin/env bash
# The Debian package, built with CPack from the build tree and listed: its fields, its
# dependencies computed from the binaries, and the same files as make install under /usr.
#   deb_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$tmp"/out/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
[ "$(basename "$deb")" = "zelkovan_2.43_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = zelkovan ] || fail "Package"
[ "$(dpkg-deb -f "$deb" Version)" = 2.43 ] || fail "Version"
dpkg-deb -f "$deb" Description >"$tmp/description"
[ "$(head -1 "$tmp/description")" = "full-screen terminal shell for ARC archives" ] || fail "summary"
grep -q "^ Zelkovan shows the catalog" "$tmp/description" && ! grep -q ";" "$tmp/description" ||
  fail "Description: $(cat "$tmp/description")"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libc6 (>=" <<<"$depends" || fail "Depends lacks libc6: $depends"

# The files: the Makefile's list under /usr, links as links.
make -s -C "$src" installed-files | sed 's|^|./usr/|' | sort >"$tmp/want"
dpkg-deb -c "$deb" >"$tmp/list"
awk '$1 !~ /^d/ {print $6}' "$tmp/list" | sort >"$tmp/got"
diff -u "$tmp/want" "$tmp/got" || fail "package files differ from the Makefile's INSTALLED list"
grep -q '\./usr/bin/arce -> pkxarc$' "$tmp/list" || fail "arce is not a link to pkxarc"
grep -q '\./usr/share/man/man1/arce\.1 -> pkxarc\.1$' "$tmp/list" || fail "arce.1 is not a link"
awk '$6 == "./usr/bin/zelkovan" && $1 ~ /^-rwxr-xr-x/ {ok = 1} END {exit !ok}' "$tmp/list" ||
  fail "zelkovan is not executable in the package"

[ "$fails" = 0 ] || exit 1
echo "Debian package: ok"
