#!/usr/bin/env bash
# The ffmpeg recipes of docs/transhost.md run exactly as written: every sh
# block of its "With ordinary video files" section, in order, in an empty
# folder with transhost on the PATH, and the files they promise are there.
#   docs_recipes_test.sh docs/transhost.md WORKDIR TRANSHOST_DIR
# Exits 77 (skipped) without ffmpeg.
set -euo pipefail
page=$1 work=$2 bin=$3
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "ffmpeg not found: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"

awk '/^## With ordinary video files/ { inside = 1; next }
     inside && !block && /^## / { inside = 0 }
     inside && /^```sh$/ { block = 1; next }
     inside && /^```$/ { block = 0; next }
     block' "$page" >recipes.sh
[ -s recipes.sh ] || { echo "FAIL: no sh blocks in the section"; exit 1; }

PATH="$bin:$PATH" bash -euo pipefail recipes.sh </dev/null || { echo "FAIL: the recipes did not run:"; cat recipes.sh; exit 1; }
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
for video in fade.mp4 fade-piped.mp4; do
    [ "$(frames $video)" = 50 ] || { echo "FAIL: $video has $(frames $video) frames, expected 50"; exit 1; }
done
[ -s fade-sheet.png ] || { echo "FAIL: no fade-sheet.png"; exit 1; }
# A rerun overwrites without asking.
PATH="$bin:$PATH" bash -euo pipefail recipes.sh </dev/null || { echo "FAIL: the recipes did not run a second time"; exit 1; }
echo "the recipes of $(basename "$page") ran twice"
