#!/usr/bin/env bash
# The ffmpeg command transhost.exe offers for a clip that is not y4m,
# pasted into cmd, gives ffmpeg the clip's name and the y4m's as single
# words, whatever of cmd's own characters the name holds: cmd runs it from a
# batch file, with PRINT_ARGUMENTS in ffmpeg's place.
#   cmd_hint_test.sh WORKDIR TRANSHOST PRINT_ARGUMENTS RUNNER...
set -u
work=$1 transhost=$2 printer=$3
shift 3
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cp "$printer" ffmpeg.exe || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

while IFS='|' read -r name y4m; do
    printf 'not a video' >"$name"
    "${runner[@]}" "$transhost" render Fade --from "$name" --to "$name" -o out.y4m 2>err.txt </dev/null
    command=$(tr -d '\r' <err.txt | sed -n 's/.*which ffmpeg makes: //p')
    [ -n "$command" ] || { fail "$name: no command in: $(cat err.txt)"; continue; }
    printf '@%s\r\n' "$command" >hint.bat
    rm -f arguments.txt
    timeout 120 "${runner[@]}" cmd /c hint.bat </dev/null >/dev/null 2>&1
    expected=$(printf '%s\n' -i "$name" -pix_fmt yuv420p "$y4m")
    [ "$(tr -d '\r' <arguments.txt 2>/dev/null)" = "$expected" ] ||
        fail "$name: cmd gave ffmpeg '$(cat arguments.txt 2>/dev/null)' for: $command"
done <<'NAMES'
plain.mp4|plain.y4m
my clip.mp4|my clip.y4m
a&b^c (1);x=y,z.mp4|a&b^c (1);x=y,z.y4m
it's! [2].mov|it's! [2].y4m
-dash.avi|./-dash.y4m
NAMES

[ "$failures" -eq 0 ] || exit 1
echo "cmd gives ffmpeg each name as one word"
