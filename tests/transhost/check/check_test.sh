#!/usr/bin/env bash
# `transhost check` on one module:
#   check_test.sh WORKDIR EXPECT PATTERN TRANSHOST MODULE [RUNNER...]
# EXPECT "pass": exit 0, no FAIL or WARN line, every section reported, and
# the same as one JSON document (MODULE "-": the fadetype module beside
# transhost).  EXPECT a section name: exit 1 and FAIL lines in that section
# alone.  EXPECT "warn": exit 0, WARN lines in sections safety and exports
# alone (the module's fourth export listed), and the determinism and speed
# checks still run.  EXPECT "usage": the usage
# errors exit 2.
set -u
work=$1 expect=$2 pattern=$3 transhost=$4 module=$5
shift 5
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
host() { "${runner[@]}" "$transhost" "$@"; }
modules=()
[ "$module" != - ] && modules=("$module")

case "$expect" in
usage)
    for args in "check --bogus" "check a.so b.so" "check --timeout 0" "check --timeout nan" "check --timeout 1e300" "check -j 0"; do
        # shellcheck disable=SC2086
        host $args >out.txt 2>err.txt
        rc=$?
        [ "$rc" -eq 2 ] || fail "transhost $args exited $rc, expected 2"
    done
    ;;
pass)
    host check "${modules[@]}" >report.txt 2>err.txt
    rc=$?
    tr -d '\r' <report.txt >text.txt
    cat text.txt
    [ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
    grep -E '^(FAIL|WARN) ' text.txt && fail "FAIL or WARN lines in the report"
    for section in exports catalogue safety determinism speed; do
        grep -qE "^PASS  $section " text.txt || fail "no PASS line in section $section"
    done
    grep -q '^summary: .* 0 failed' text.txt || fail "the summary does not say 0 failed"
    host check --json "${modules[@]}" >report.json 2>/dev/null
    rc=$?
    [ "$rc" -eq 0 ] || fail "--json: exit code $rc, expected 0"
    python3 - report.json <<'PY' || fail "--json is not one JSON document with the report"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["summary"]["fail"] == 0 and doc["summary"]["warn"] == 0, doc["summary"]
assert {c["section"] for c in doc["checks"]} == {"exports", "catalogue", "safety", "determinism", "speed"}
assert all(c["status"] in ("PASS", "INFO") for c in doc["checks"])
PY
    ;;
warn)
    host check "${modules[@]}" >report.txt 2>err.txt
    rc=$?
    tr -d '\r' <report.txt >text.txt
    cat text.txt
    [ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
    grep -qE '^WARN  safety ' text.txt || fail "no WARN line in section safety"
    grep -qE '^WARN  exports +also exported: CutVersion$' text.txt || fail "the fourth export is not listed"
    grep -E '^(FAIL|WARN) ' text.txt | grep -vE '^WARN  (safety|exports) ' && fail "FAIL or WARN lines elsewhere"
    grep -qE '^PASS  determinism ' text.txt || fail "determinism not checked"
    grep -qE '^PASS  speed ' text.txt || fail "speed not measured"
    ;;
*)
    if [ "$expect" = exports ] && [ "${module##*.}" = sh ]; then
        # Not a module at all: this script.
        module_file=not-a-module.so
        cp "$module" "$module_file"
        modules=("$PWD/$module_file")
    fi
    # A short time limit for the module that hangs; the default for the
    # others, whose checks must not time out on a loaded machine.
    limit=()
    case "$module" in *hangs*) limit=(--timeout 2) ;; esac
    host check "${limit[@]}" "${modules[@]}" >report.txt 2>err.txt
    rc=$?
    tr -d '\r' <report.txt >text.txt
    cat text.txt
    [ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
    grep -qE "^FAIL  $expect " text.txt || fail "no FAIL line in section $expect"
    grep -E '^FAIL ' text.txt | grep -vE "^FAIL  $expect " && fail "FAIL lines outside section $expect"
    grep -q '^summary: ' text.txt || fail "no summary"
    [ "$expect" = exports ] || grep -q '^PASS  exports ' text.txt || fail "the exports did not pass"
    ;;
esac

if [ "$pattern" != - ] && ! grep -qE -- "$pattern" text.txt; then
    fail "the report does not say '$pattern'"
fi
[ "$failures" -eq 0 ] || exit 1
echo "transhost check ($expect): all checks passed"
