#!/usr/bin/env bash
# make install PREFIX=/usr DESTDIR=<temporary>, checked file by file; the man pages linted and
# agreeing with the programs' usage lines; the installed shell finds its processor from any
# directory; make uninstall removes everything again.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
root=$tmp/root
usr=$root/usr

make -s -C "$src" install BUILD="$build" DEPS= PREFIX=/usr DESTDIR="$root" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; echo "FAIL: make install" >&2; exit 1; }

# Exactly the files of the Makefile's list, nothing else.
make -s -C "$src" installed-files | sort >"$tmp/want"
(cd "$usr" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$tmp/got"
diff -u "$tmp/want" "$tmp/got" || fail "installed files differ from the Makefile's INSTALLED list"
[ -z "$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside PREFIX"

# The programs: executable, the version they say, arce a relative link to pkxarc.
for p in zelkovan pkxarc; do
  [ -f "$usr/bin/$p" ] && [ ! -L "$usr/bin/$p" ] && [ -x "$usr/bin/$p" ] || fail "bin/$p is not an executable file"
done
[ "$(readlink "$usr/bin/arce")" = pkxarc ] || fail "bin/arce is not a link to pkxarc"
[ "$("$usr/bin/zelkovan" --version)" = "zelkovan 2.43" ] || fail "zelkovan --version"
[ "$("$usr/bin/arce" --version)" = "arce 2.43" ] || fail "arce --version"
cmp -s "$usr/bin/pkxarc" "$build/bin/pkxarc" && fail "bin/pkxarc is not stripped"

# The man pages: lint-clean, arce(1) a link to pkxarc(1), SYNOPSIS as the usage lines say.
man1=$usr/share/man/man1
[ "$(readlink "$man1/arce.1")" = pkxarc.1 ] || fail "arce.1 is not a link to pkxarc.1"
for page in zelkovan pkxarc arce; do
  out=$(groff -man -ww -z "$man1/$page.1" 2>&1) && [ -z "$out" ] || fail "groff -ww on $page.1: $out"
  out=$(mandoc -T lint "$man1/$page.1" 2>&1) || fail "mandoc -T lint on $page.1: $out"
done
synopsis() {  # the rendered SYNOPSIS lines of a page, without their indent
  groff -man -Tutf8 -P-cbou "$1" 2>/dev/null |
    awk '/^SYNOPSIS/ {on = 1; next} /^[A-Z]/ {on = 0} on && NF {sub(/^ +/, ""); print}'
}
usage() {  # the usage lines of --help: "Usage: " and the lines indented under it
  "$1" --help | awk '/^Usage: / {sub(/^Usage: /, ""); print; on = 1; next}
                     on && /^       [^ ]/ {sub(/^ +/, ""); print; next} {on = 0}'
}
diff -u <(usage "$usr/bin/zelkovan") <(synopsis "$man1/zelkovan.1") || fail "zelkovan(1) SYNOPSIS and --help differ"
diff -u <(usage "$usr/bin/pkxarc") <(synopsis "$man1/pkxarc.1" | grep -v '^arce ') ||
  fail "pkxarc(1) SYNOPSIS and --help differ"
diff -u <(usage "$usr/bin/arce" | grep -v -- --help) <(synopsis "$man1/pkxarc.1" | grep '^arce ') ||
  fail "pkxarc(1) SYNOPSIS for arce and arce --help differ"
for word in ZLK LPT1 ZELKOVAN_CWD_FILE ZELKOVAN_MOUSE NO_COLOR COLORTERM LANG; do
  groff -man -Tutf8 -P-cbou "$man1/zelkovan.1" 2>/dev/null | grep -q "^       $word" ||
    fail "zelkovan(1) ENVIRONMENT lacks $word"
done

# The documents: the sample configuration, the cd-on-exit functions, loadable as they are.
doc=$usr/share/doc/zelkovan
cmp -s "$doc/zlk.cnf.example" "$src/docs/zlk.cnf.example" || fail "zlk.cnf.example"
bash -c '. "$1" && [ "$(type -t zk)" = function ]' _ "$doc/zk.sh" || fail "zk.sh does not define zk"
# cd-on-exit.md shows the same functions as the installed files.
for f in zk.sh zk.fish; do
  lang=sh; [ "$f" = zk.fish ] && lang=fish
  diff -u <(grep -v '^#' "$doc/$f") <(awk -v l="$lang" '$0 == "```" l {on = 1; next} /^```/ {on = 0} on' "$doc/cd-on-exit.md") ||
    fail "cd-on-exit.md and $f differ"
done

# The installed shell, started in an empty directory with no configuration, finds the
# processor beside itself; a copy of it elsewhere finds the installed one on PATH. Either
# way the archive is looked for next, and its absence ends the program with status 1.
mkdir -p "$tmp/empty" "$tmp/elsewhere" "$tmp/nothing"
cp "$usr/bin/zelkovan" "$tmp/elsewhere/zelkovan"
run() {  # run PATH PROGRAM: the shell's output on a pipe, with its exit status
  (cd "$tmp/empty" && env -u ZLK PATH="$1" "$2" nosuch </dev/null 2>&1; echo "status $?")
}
out=$(run "$tmp/nothing" "$usr/bin/zelkovan")
grep -q "ABORT: NOSUCH not found" <<<"$out" && grep -q "status 1" <<<"$out" || fail "installed shell: $out"
out=$(run "$tmp/nothing:$usr/bin" "$tmp/elsewhere/zelkovan")
grep -q "ABORT: NOSUCH not found" <<<"$out" || fail "shell with the processor on PATH: $out"
out=$(run "$tmp/nothing" "$tmp/elsewhere/zelkovan")
grep -q "Error - There has been a problem" <<<"$out" && grep -q "status 1" <<<"$out" ||
  fail "shell without a processor: $out"

# make uninstall removes every file it installed, and the documents' directory.
make -s -C "$src" uninstall BUILD="$build" PREFIX=/usr DESTDIR="$root" >/dev/null
left=$(cd "$root" && find . \( -type f -o -type l \))
[ -z "$left" ] || fail "left after make uninstall: $left"
[ ! -e "$usr/share/doc/zelkovan" ] || fail "share/doc/zelkovan left after make uninstall"

[ "$fails" = 0 ] || exit 1
echo "install, man pages, documents, uninstall: ok"
