# zk: runs Zelkovan, then changes into the directory chosen at its exit question.
# Source it from ~/.bashrc or ~/.zshrc:
#   . /usr/local/share/doc/zelkovan/zk.sh     (or /usr/share/doc/zelkovan/zk.sh from the package)
zk() {
    local cwd_file dir
    cwd_file=$(mktemp "${TMPDIR:-/tmp}/zelkovan-cwd.XXXXXX") || return
    ZELKOVAN_CWD_FILE=$cwd_file command zelkovan "$@"
    local rc=$?
    if IFS= read -r dir < "$cwd_file" && [ -n "$dir" ] && [ "$dir" != "$PWD" ]; then
        cd -- "$dir" || rc=$?
    fi
    rm -f -- "$cwd_file"
    return $rc
}
