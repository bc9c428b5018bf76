#!/usr/bin/env bash
# Where transhost writes: every kind of output path, checked before any
# frame is read and never harmed, and no temporary file left behind by a
# failure or a signal.
#   output_test.sh WORKDIR TRANSHOST [RUNNER...]
# With a RUNNER (Wine) the POSIX-only rows are skipped; the device row
# needs root (mknod), the unwritable-folder row needs a user that is not.
set -u
work=$1 transhost=$2 copy_module=$3 spawn_module=$4 inherited_writer=$5
shift 5
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
posix=1
[ ${#runner[@]} -gt 0 ] && posix=0
host() { "${runner[@]}" "$transhost" "$@"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

host demo -o clips --y4m --size 17x9 --frames 4 --no-progress 2>/dev/null || { echo "FAIL: demo"; exit 1; }
a=clips/clip-a.y4m b=clips/clip-b.y4m
cp "$a" a-copy.y4m
head -c 5000 /dev/zero | tr '\0' '\377' >garbage.y4m
host render Fade --from "$a" --to "$b" -o reference.y4m 2>/dev/null || { echo "FAIL: reference render"; exit 1; }

# render_to OUT [FROM]: renders Fade into OUT; rc in $rc, stderr in err.txt.
render_to() {
    host render Fade --from "${2:-$a}" --to "$b" -o "$1" >/dev/null 2>err.txt </dev/null
    rc=$?
}
# An output error must come before any input is read: with a broken
# from-clip, the error named is still the output's.
refused() {
    local out=$1 pattern=$2
    render_to "$out" garbage.y4m
    [ $rc -eq 1 ] && tr -d '\r' <err.txt | grep -qE -- "$pattern" || fail "-o '$out': exit $rc, $(cat err.txt), expected 1 and '$pattern'"
}
written() {
    local out=$1 file=${2:-$1}
    render_to "$out"
    [ $rc -eq 0 ] || fail "-o $out: exit $rc: $(cat err.txt)"
    cmp -s "$file" reference.y4m || fail "-o $out: $file is not the render"
}

# Regular files, new and existing: replaced whole.
written new.y4m
echo old >existing.y4m
written existing.y4m
long=$(printf 'n%.0s' $(seq 255))
written "$long"
# Refused before rendering.
refused "" 'output: the name is empty'
refused clips 'clips: is a directory'
refused clips/ 'clips/: is a directory'
refused newdir/ 'newdir/: names a directory'
refused "${long}x" 'longer than the 255 (bytes|characters) this folder allows'
refused nodir/x.y4m 'nodir/x.y4m: cannot create'
# Windows device names, in any case and folder and with any extension, are
# the devices themselves: NUL takes the render and no file appears; CON.txt
# fares exactly as CON does (under Wine, with no console, refused before
# any input is read).
if [ $posix = 0 ]; then
    for device in NUL nul.y4m; do
        render_to "$device"
        [ $rc -eq 0 ] && [ ! -e "$device" ] || fail "-o $device: exit $rc, $(cat err.txt)"
    done
    render_to CON garbage.y4m
    con_rc=$rc con_err=$(tr -d '\r' <err.txt)
    for device in con.txt clips/Con.y4m; do
        render_to "$device" garbage.y4m
        [ $rc -eq $con_rc ] && [ "$(tr -d '\r' <err.txt)" = "${con_err/CON/$device}" ] && [ ! -e "$device" ] ||
            fail "-o $device: exit $rc, $(cat err.txt), expected what -o CON gives: exit $con_rc, $con_err"
    done
fi
render_to "$a"
{ [ $rc -eq 1 ] && grep -q 'is also an input' err.txt && cmp -s "$a" a-copy.y4m; } ||
    fail "-o the from-clip: exit $rc, $(cat err.txt)"

if [ $posix = 1 ]; then
    # (Wine cannot tell which file an inherited stdout is.)
    host render Fade --from "$a" --to "$b" >>"$b" 2>err.txt </dev/null
    [ $? -eq 1 ] && grep -q 'stdout: is also an input' err.txt || fail "stdout appending to the to-clip: $(cat err.txt)"
    deep=$(printf '%0250d/' $(seq 17) | tr 0 d)  # 17 folders of 251 bytes: past PATH_MAX
    refused "${deep}x.y4m" 'the path is longer than the 4095 bytes allowed'
    echo old >mode.y4m && chmod 640 mode.y4m
    written mode.y4m
    [ "$(stat -c %a mode.y4m)" = 640 ] || fail "mode.y4m came back $(stat -c %a mode.y4m)"
    if [ "$(id -u)" = 0 ]; then
        echo old >owned.y4m && chown 12345:54321 owned.y4m
        written owned.y4m
        [ "$(stat -c %u:%g owned.y4m)" = 12345:54321 ] || fail "root's render took owned.y4m from its owner"
        # Another user's file that this user may only write: the replacement
        # is this user's, with the old file's permissions, whatever the umask.
        if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
            mkdir -m 777 shared && echo old >shared/theirs.y4m && chown 12345:54321 shared/theirs.y4m &&
                chmod 666 shared/theirs.y4m
            (umask 077 && setpriv --reuid=65534 --regid=65534 --clear-groups "$transhost" render Fade --from "$a" \
                --to "$b" -o shared/theirs.y4m >/dev/null 2>err.txt </dev/null)
            rc=$?
            [ $rc -eq 0 ] && cmp -s shared/theirs.y4m reference.y4m || fail "-o another user's file: exit $rc, $(cat err.txt)"
            [ "$(stat -c %a shared/theirs.y4m)" = 666 ] || fail "another user's file came back $(stat -c %a shared/theirs.y4m)"
        fi
    fi
    echo old >target.y4m && ln -s target.y4m link.y4m && ln -s missing.y4m dangling.y4m
    written link.y4m target.y4m
    [ -L link.y4m ] || fail "the link link.y4m was replaced"
    written dangling.y4m missing.y4m
    [ -L dangling.y4m ] || fail "the link dangling.y4m was replaced"
    ln -s "$a" input-link.y4m
    render_to input-link.y4m
    { [ $rc -eq 1 ] && grep -q 'is also an input' err.txt && cmp -s "$a" a-copy.y4m; } ||
        fail "-o a link to the from-clip: exit $rc, $(cat err.txt)"
    mkfifo out.fifo
    cat out.fifo >from-fifo.y4m &
    render_to out.fifo
    wait $!  # the reader's last bytes may still be on their way when transhost ends
    [ $rc -eq 0 ] && cmp -s from-fifo.y4m reference.y4m || fail "-o out.fifo: exit $rc, the reader got other bytes"
    [ -p out.fifo ] || fail "the FIFO out.fifo was replaced"
    host render Fade --from "$a" --to "$b" -o /dev/stdout 2>err.txt </dev/null | cat >from-pipe.y4m
    cmp -s from-pipe.y4m reference.y4m || fail "-o /dev/stdout onto a pipe: $(cat err.txt)"
    render_to /dev/null
    [ $rc -eq 0 ] && [ -c /dev/null ] || fail "-o /dev/null: exit $rc, $(cat err.txt)"
    if [ "$(id -u)" = 0 ]; then
        mknod null c 1 3
        render_to null
        [ $rc -eq 0 ] && [ -c null ] || fail "-o a device node: exit $rc, $(ls -l null)"
    else
        mkdir locked && chmod 555 locked
        refused locked/x.y4m 'locked/x.y4m: cannot create'
        echo "(unwritable folder row runs here; the device row needs root)"
    fi
    if command -v script >/dev/null && script -qec true /dev/null >/dev/null 2>&1 </dev/null; then
        script -qec "$transhost render Fade --from $a --to $b" /dev/null >tty.txt </dev/null
        [ $? -eq 1 ] && grep -q 'stdout: is a terminal; give -o FILE' tty.txt || fail "terminal stdout: $(cat tty.txt)"
    fi

    # Signals mid-render: a from-clip that stalls after one frame keeps
    # the render waiting with its temporary file made; the file it would
    # replace stays as it was.  (Making that file, and ending once the
    # signal comes, take milliseconds; the minute allowed each is for a
    # machine under load.)
    header_bytes=$(($(head -n 1 "$a" | wc -c)))
    frame_bytes=$((17 * 9 + 2 * 9 * 5))
    # stalled OUT ENV-OPTION...: a render into OUT from stall.fifo, which
    # holds the header and one frame, started with env's options; its pid
    # in $pid, once its temporary file is there.
    stalled() {
        local out=$1
        shift
        rm -f stall.fifo && mkfifo stall.fifo
        exec 3<>stall.fifo
        head -c $((header_bytes + 6 + frame_bytes)) "$a" >&3
        env "$@" "$transhost" render Fade --from stall.fifo --to "$b" --frames 4 -o "$out" 2>/dev/null 3>&- &
        pid=$!
        for _ in $(seq 600); do
            compgen -G 'transhost-*.tmp' >/dev/null && break
            sleep 0.1
        done
        compgen -G 'transhost-*.tmp' >/dev/null || fail "$out: no temporary file while rendering"
    }
    # ended WHAT: waits a minute at most for $pid to end; its status in $rc.
    ended() {
        for _ in $(seq 600); do
            kill -0 $pid 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 $pid 2>/dev/null; then
            fail "$1: transhost still running a minute on"
            kill -s KILL $pid
        fi
        { wait $pid; } 2>/dev/null
        rc=$?
        exec 3>&-
    }
    if env --default-signal=INT true 2>/dev/null; then
        for signal in INT TERM HUP; do
            echo old >stopped.y4m
            stalled stopped.y4m --default-signal=INT,TERM,HUP
            kill -s $signal $pid
            ended "SIG$signal"
            expected=$((128 + $(kill -l $signal)))
            [ $rc -eq $expected ] || fail "SIG$signal: exit $rc, expected $expected"
            compgen -G 'transhost-*.tmp' >/dev/null && fail "SIG$signal left $(ls transhost-*.tmp)"
            [ "$(cat stopped.y4m)" = old ] || fail "SIG$signal changed the file it would have replaced"
        done
    else
        echo "env --default-signal missing: signal rows skipped"
    fi
    # A signal the parent ignores stays ignored: the render goes on to its end.
    if env --ignore-signal=HUP true 2>/dev/null; then
        echo old >ignored.y4m
        stalled ignored.y4m --default-signal=INT,TERM --ignore-signal=HUP
        kill -s HUP $pid
        tail -c +$((header_bytes + 6 + frame_bytes + 1)) "$a" >&3
        ended "ignored SIGHUP"
        [ $rc -eq 0 ] && cmp -s ignored.y4m reference.y4m || fail "ignored SIGHUP: exit $rc, ignored.y4m is not the render"
    else
        echo "env --ignore-signal missing: ignored-signal row skipped"
    fi
    # A finished file that cannot be moved into place (the name became a
    # folder meanwhile) is a failure, and the folder and no temporary file
    # stay.
    stalled taken.y4m
    mkdir -p taken.y4m/inside
    tail -c +$((header_bytes + 6 + frame_bytes + 1)) "$a" >&3
    ended "a name taken meanwhile"
    [ $rc -eq 1 ] || fail "a finished file that cannot be moved into place: exit $rc, expected 1"
    [ -d taken.y4m/inside ] || fail "the folder that took the name was harmed"
    compgen -G 'transhost-*.tmp' >/dev/null && fail "a failed move left $(ls transhost-*.tmp)"
fi

# A child process that a module starts writes a line into everything it
# inherited: none of it reaches the output, through -o - or -o FILE, and
# its line is on stderr, which it did inherit.
host render Fade --module "$copy_module" --from "$a" --to "$b" -o copied.y4m 2>/dev/null || fail "the copy module"
SPAWN_PROGRAM=$inherited_writer host render Fade --module "$spawn_module" --from "$a" --to "$b" -o - \
    >spawned-stdout.y4m 2>err.txt </dev/null
rc=$?
[ $rc -eq 0 ] && cmp -s spawned-stdout.y4m copied.y4m || fail "-o -: a module's child wrote into the stream (exit $rc)"
grep -q "inherited_writer: a child process wrote this" err.txt || fail "-o -: the module's child did not run: $(cat err.txt)"
SPAWN_PROGRAM=$inherited_writer host render Fade --module "$spawn_module" --from "$a" --to "$b" -o spawned.y4m \
    2>err.txt </dev/null
rc=$?
[ $rc -eq 0 ] && cmp -s spawned.y4m copied.y4m || fail "-o FILE: a module's child wrote into the output (exit $rc)"
cat "$a" | SPAWN_PROGRAM=$inherited_writer host render Fade --module "$spawn_module" --from - --to "$b" \
    -o spawned-spool.y4m 2>err.txt
rc=$?
[ $rc -eq 0 ] && cmp -s spawned-spool.y4m copied.y4m || fail "a module's child wrote into the copy of a piped clip (exit $rc)"
cmp -s "$a" a-copy.y4m || fail "a module's child wrote into the from-clip"

# Nothing anywhere looks like a leftover temporary file.
leftovers=$(find . -name 'transhost-*.tmp')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

[ $failures -eq 0 ] && echo "all output checks passed"
exit $((failures > 0))
