#!/usr/bin/env bash
# The progress line and the summaries on a terminal (a pseudo-terminal made
# by script(1)), on a Windows console (under Wine, read back from the
# console's cells by CAPTURE) and on a pipe: no escape code anywhere, the
# progress drawn in place and cleared, every summary from its line's start.
#   console_test.sh WORKDIR TRANSHOST CAPTURE|none [RUNNER...]
set -u
work=$1 transhost=$2 capture=$3
shift 3
runner=("$@")
command -v script >/dev/null || { echo "script(1) not found: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
host() { "${runner[@]}" "$transhost" "$@"; }

host demo -o clips --size 17x9 --frames 6 --y4m --no-progress 2>/dev/null || { echo "FAIL: demo"; exit 1; }
render=(render Fade --from clips/clip-a.y4m --to clips/clip-b.y4m -o out.y4m --progress)
demo=(demo -o d --size 17x9 --frames 6 --progress)

# What a terminal shows of a byte stream of lines (ending in CR LF on a
# terminal) and carriage returns: each carriage return draws over the line
# from its start.
screen() {
    sed 's/\r$//' "$1" | awk -F '\r' '{
        shown = ""
        for (i = 1; i <= NF; ++i) shown = $i substr(shown, length($i) + 1)
        sub(/ +$/, "", shown)
        print shown }' >"$2"
}

# Lines with their figures as N (times and rates vary), CR LF as LF and
# without empty lines.
figures() { tr -d '\r' <"$1" | sed -E 's/[0-9]+(\.[0-9]+)?/N/g; /^$/d'; }

# shows NAME SCREEN ARGS...: the screen holds no escape code, shown or raw,
# and the lines the command writes to a file, with the progress cleared.
shows() {
    local name=$1 file=$2
    shift 2
    if LC_ALL=C grep -q $'\x1b\\|<1b>\\|\xe2\x86\x90' "$file"; then fail "$name: an escape code reached the screen:"; cat -v "$file"; fi
    host "${@/--progress/--no-progress}" 2>quiet.txt
    [ "$(figures "$file")" = "$(figures quiet.txt)" ] || { fail "$name: the screen is not the summaries alone:"; cat -v "$file"; }
}

if [ "$capture" = none ]; then
    # A pseudo-terminal: script's output is the raw bytes the terminal got.
    for command in render demo; do
        eval "args=(\"\${$command[@]}\")"
        printf -v line '%q ' "$transhost" "${args[@]}"
        TERM=xterm timeout 120 script -qfec "$line" /dev/null </dev/null >tty.bin 2>&1 ||
            fail "$command on a terminal exited $?"
        grep -q $'\r''transhost: 6/6 frames' tty.bin || fail "$command: no progress drawn in place: $(cat -v tty.bin)"
        screen tty.bin tty.txt
        shows "$command on a terminal" tty.txt "${args[@]}"
    done
else
    # A Wine console: what its cells hold.  The pseudo-terminal only gives
    # Wine a console; what Wine draws on it is Wine's.
    for command in render demo; do
        eval "args=(\"\${$command[@]}\")"
        printf -v line '%q ' "${runner[@]}" "$capture" screen.txt 120 "$transhost" "${args[@]}"
        TERM=xterm timeout 180 script -qfec "$line" /dev/null </dev/null >/dev/null 2>&1 || fail "$command on a console exited $?"
        shows "$command on a console" screen.txt "${args[@]}"
    done
fi

# A pipe and a file: plain lines, no carriage return but a line's end
# (Windows writes CR LF) and no escape code.
for into in pipe file; do
    : >"$into.txt"
    for command in render demo; do
        eval "args=(\"\${$command[@]}\")"
        if [ "$into" = pipe ]; then
            { host "${args[@]}" 2>&1 >/dev/null || fail "$command into a pipe exited $?"; } | cat >>pipe.txt
        else
            host "${args[@]}" 2>>file.txt >/dev/null || fail "$command into a file exited $?"
        fi
    done
    LC_ALL=C grep -q $'\x1b' "$into.txt" && fail "an escape code reached the $into: $(cat -v "$into.txt")"
    sed 's/\r$//' "$into.txt" | grep -q $'\r' && fail "a carriage return reached the $into: $(cat -v "$into.txt")"
    grep -q '^transhost: Fade: 6 frames' "$into.txt" && grep -q '^transhost: demo: Fade: 6 frames' "$into.txt" ||
        fail "no summaries in the $into: $(cat -v "$into.txt")"
done

[ "$failures" -eq 0 ] || exit 1
echo "no escape code on a terminal, a console, a pipe or a file"
