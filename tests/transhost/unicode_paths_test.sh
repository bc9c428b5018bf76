#!/usr/bin/env bash
# transhost.exe under Wine in a folder whose name has characters of no ANSI
# code page (Polish, Japanese, an emoji): the program's own folder (finding
# fadetype.dll beside it), inputs, outputs, the demo folder, TMP and the
# module's trace channel, names beyond MAX_PATH, and every name intact in
# the messages (a pipe gets UTF-8, a console the wide console API).  One
# table of cases; each prints its command and what it wrote.
#   unicode_paths_test.sh FOLDER TRACE_SINK [FROM]
# FOLDER holds transhost.exe and fadetype.dll (the unpacked zip); with FROM
# it is made afresh and the two are copied from FROM.  TRACE_SINK is the
# test sink (tests/trace/sinks), placed as ZOVRIN.Dll in a TMP folder.
set -u
folder=$1 sink=$(realpath "$2") from=${3:-}
# Wine reads its arguments and writes file names in the locale's encoding.
export LC_ALL=C.UTF-8 WINEDEBUG=-all
if [ -n "$from" ]; then
    rm -rf "$folder" && mkdir -p "$folder" && cp "$from/transhost.exe" "$from/fadetype.dll" "$folder/" || exit 1
fi
cd "$folder" || exit 1
name='Łukasz 日本 🎬'
windows=$(winepath -w "$PWD" 2>/dev/null) || { echo "FAIL: winepath"; exit 1; }
case "$windows" in *"$name"*) ;; *) echo "FAIL: $PWD is not named with '$name'"; exit 1 ;; esac

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Clips in a folder of such a name, and TMP folders: one there, one missing.
wine transhost.exe demo -o "clips $name" --y4m --size 32x18 --frames 4 --no-progress >/dev/null 2>&1 ||
    { echo "FAIL: demo for the clips"; exit 1; }
a="clips $name/clip-a.y4m" b="clips $name/clip-b.y4m"
mkdir -p "tmp $name" "out $name"
cp "$sink" "tmp $name/ZOVRIN.Dll"
tmp="$windows\\tmp $name"
long=$(printf 'ł%.0s' $(seq 1 100))  # 100 characters, 200 bytes
mkdir -p "$long/$long"
wide=$(printf '日%.0s' $(seq 1 250))  # 250 characters, 750 bytes: a name Windows allows

# run CASE CODE PATTERN COMMAND...: the exit code is CODE and the output
# (stdout for 0, stderr otherwise; CRs dropped) has a line matching PATTERN.
run() {
    local label=$1 code=$2 pattern=$3
    shift 3
    "$@" >out.txt 2>err.txt </dev/null
    local rc=$?
    { tr -d '\r' <out.txt; echo; tr -d '\r' <err.txt; echo; } | grep -v '^$' >text.txt
    echo "case $label: \$ $* -> exit $rc"
    if [ "$rc" -ne "$code" ]; then
        fail "$label: exit $rc, expected $code"
    elif ! grep -qE -- "$pattern" text.txt; then
        fail "$label: no line matches '$pattern'"
    else
        grep -m 1 -E -- "$pattern" text.txt | sed 's/^/    /'
        return
    fi
    sed 's/^/    /' text.txt | head -n 4
}
# with_tmp DIR COMMAND...: the command with TMP and TEMP set to the Windows
# folder DIR (Wine takes its own TMP, not the caller's, so cmd sets them).
with_tmp() {
    local dir=$1
    shift
    wine cmd /c set "TMP=$dir" '&&' set "TEMP=$dir" '&&' set "TRACE_SINK_LOG=$dir\\sink.log" '&&' "$@"
}
piped() { cat "$a" | "$@"; }
exists() { [ -s "$1" ] || fail "$1 was not written"; }

run list 0 '^category: fade type$' wine transhost.exe list
grep -qxF "module:   $windows\\fadetype.dll" text.txt || fail "list: the module is not $windows\\fadetype.dll"
run render 0 "-> wave $name\\.y4m\$" wine transhost.exe render Wave --from "$a" --to "$b" -o "wave $name.y4m" --no-progress
exists "wave $name.y4m"
run preview 0 "-> sheet $name\\.png\$" wine transhost.exe preview Fade --from "$a" --to "$b" -o "sheet $name.png"
[ "$(head -c 4 "sheet $name.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ] || fail "sheet $name.png is not a PNG"
run demo 0 "index.html in demo $name\$" wine transhost.exe demo -o "demo $name" --size 32x18 --frames 3 --no-progress
for link in $(grep -oE '(src|href)="[^"]+"' "demo $name/index.html" | sed 's/^[a-z]*="//; s/"$//'); do
    exists "demo $name/$link"
done
run check 0 '^summary: .* 0 warnings, 0 failed' wine transhost.exe check
grep -qE '^(FAIL|WARN)' text.txt && fail "check: $(grep -E '^(FAIL|WARN)' text.txt | head -3)"
run absolute-input 0 "-> out $name/x\\.y4m\$" \
    wine transhost.exe render Fade --from "$windows\\clips $name\\clip-a.y4m" --to "$b" -o "out $name/x.y4m" --no-progress
exists "out $name/x.y4m"
run missing-input 1 "^transhost: missing $name\\.y4m: cannot open: No such file or directory\$" \
    wine transhost.exe render Fade --from "missing $name.y4m" --to "$b" -o x.y4m
# A console: the message through WriteConsoleW.  (Wine's console on a
# terminal shows a character beyond U+FFFF, the emoji, as two U+FFFD.)
run console 1 "transhost: missing Łukasz 日本 .*\\.y4m: cannot open: No such file or directory" \
    script -qec "wine transhost.exe render Fade --from 'missing $name.y4m' --to '$b' -o x.y4m" /dev/null
run missing-module 1 "^transhost: nope $name\\.dll: cannot load module: [A-Z][^(]+ \\(Windows error 126\\)\$" \
    wine transhost.exe list --module "nope $name.dll"
run not-a-module 1 "^transhost: clips $name/index\\.html: cannot load module: [A-Za-z][^(]+ \\(Windows error [0-9]+\\)\$" \
    wine transhost.exe list --module "clips $name/index.html"
run pipe-in-tmp 0 "-> piped $name\\.png\$" \
    piped with_tmp "$tmp" transhost.exe preview Fade --from - --to "$b" -o "piped $name.png"
run missing-tmp 1 "^transhost: stdin: cannot create a temporary file in .*\\\\gone $name to count its frames" \
    piped with_tmp "$windows\\gone $name" transhost.exe preview Fade --from - --to "$b" -o never.png
run trace-in-tmp 0 "Drop_bounce: 2 frames" \
    with_tmp "$tmp" transhost.exe render Drop_bounce --from "$a" --to "$b" --frames 2 -j 1 -o drop.y4m --no-progress
log=$(tr -d '\r' <"tmp $name/sink.log" 2>/dev/null)
echo "    sink.log: $(tr '\n' '|' <<<"$log")"
[ "$(grep -c '^call 1 0 0 0 \[pos = ' <<<"$log")" -eq 2 ] || fail "trace-in-tmp: the sink got '$log'"
run beyond-max-path 0 "-> $long/$long/$long\\.y4m\$" \
    wine transhost.exe render Fade --from "$a" --to "$b" -o "$long/$long/$long.y4m" --no-progress
exists "$long/$long/$long.y4m"
run beyond-max-path-read 0 "-> back-long\\.y4m\$" \
    wine transhost.exe render Fade --from "$long/$long/$long.y4m" --to "$b" -o back-long.y4m --no-progress
run beyond-max-path-demo 0 "index.html in $long/$long/demo $name\$" \
    wine transhost.exe demo -o "$long/$long/demo $name" --size 32x18 --frames 2 --no-progress
exists "$long/$long/demo $name/index.html"
run demo-under-a-file 1 "^transhost: wave $name\\.y4m/demo: cannot create the directory: [A-Za-z][^(]+ \\(Windows error [0-9]+\\)\$" \
    wine transhost.exe demo -o "wave $name.y4m/demo" --size 32x18 --frames 2 --no-progress
# (Wine keeps such a name in a shorter one of its own: it is read back by
# its Windows name.)
run long-name 0 "frames of 32x18" wine transhost.exe render Fade --from "$a" --to "$b" -o "$wide.y4m" --no-progress
run long-name-read 0 "-> back\.y4m\$" wine transhost.exe render Fade --from "$wide.y4m" --to "$b" -o back.y4m --no-progress

[ $failures -eq 0 ] && echo "all Unicode path cases passed"
exit $((failures > 0))
