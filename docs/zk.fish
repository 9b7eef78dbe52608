# zk: runs Zelkovan, then changes into the directory chosen at its exit question.
# Copy it to ~/.config/fish/functions/zk.fish, from
#   /usr/local/share/doc/zelkovan/zk.fish     (or /usr/share/doc/zelkovan/zk.fish from the package)
function zk --description 'Zelkovan, then change into the last destination'
    set -l cwd_file (mktemp (set -q TMPDIR; and echo $TMPDIR; or echo /tmp)/zelkovan-cwd.XXXXXX)
    or return
    ZELKOVAN_CWD_FILE=$cwd_file command zelkovan $argv
    set -l status_code $status
    if read -l dir < $cwd_file; and test -n "$dir"; and test "$dir" != "$PWD"
        cd -- $dir
    end
    rm -f -- $cwd_file
    return $status_code
end
