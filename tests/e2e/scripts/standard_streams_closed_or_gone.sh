#!/usr/bin/env bash
# Both programs started with standard input, output or error closed: the
# closed ones are /dev/null, so that no file the program opens takes their
# place. mkxref then writes a clean index (its progress lines once went into
# funcs.txt) and reports its failures by the status alone; defjump hands
# /dev/null on to the editor. And mkxref whose standard output goes away
# (mkxref | head -1) builds the whole index all the same, status 0.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

project=$work/project
mkdir "$project"
cd "$project" || fail "no project directory"
printf '\n\n\n\n\n\nvoid\nsetup(void)\n{\n}\n' >extra.c
run_mkxref extra.c >/dev/null || fail "the plain run failed"
cp funcs.txt "$work/section"
cat "$work/section" "$work/section" >"$work/section-twice"

closed_run() { # label expected-status expected-index redirections -- argument...
    local label=$1 expected_status=$2 expected_index=$3 redirections=()
    shift 3
    while [ "$1" != -- ]; do
        redirections+=("$1")
        shift
    done
    shift
    # shellcheck disable=SC2086 # the runner may be several words
    eval "\$runner \"\$mkxref\" \"\$@\" ${redirections[*]}"
    local status=$?
    [ "$status" = "$expected_status" ] || fail "$label: exit status $status"
    expect_same_bytes "$expected_index" funcs.txt "$label: funcs.txt"
    expect_no_temporary_file . "$label"
}

rm -f funcs.txt
closed_run "mkxref extra.c >&-" 0 "$work/section" '>&-' -- extra.c
closed_run "mkxref -a extra.c >&-" 0 "$work/section-twice" '>&-' -- -a extra.c
rm -f funcs.txt
closed_run "mkxref extra.c <&- >&- 2>&-" 0 "$work/section" '<&-' '>&-' '2>&-' -- extra.c
closed_run "mkxref extra.c 2>&-" 0 "$work/section" '2>/dev/null' '>&-' -- extra.c
closed_run "mkxref extra.c missing.c >&- 2>&-" 1 "$work/section" '>&-' '2>&-' -- extra.c missing.c

# A standard output that goes away: 3000 progress lines do not fit into the
# pipe, so mkxref writes on after head has ended.
make_sources "$work/many" 3000
cd "$work/many" || fail "no directory for many files"
sources=(f*.c)
run_mkxref "${sources[@]}" >/dev/null || fail "the whole run failed"
cp funcs.txt "$work/whole-index"
rm funcs.txt
first_line=$(run_mkxref "${sources[@]}" | head -n 1)
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "mkxref | head -1: exit status $status"
[ "$first_line" = 'Creating funcs.txt...' ] || fail "mkxref | head -1 printed: $first_line"
expect_same_bytes "$work/whole-index" funcs.txt "mkxref | head -1: funcs.txt"

# defjump: the editor records what its standard streams are.
cd "$project" || fail "no project directory"
cat >"$work/record-streams" <<'EDITOR'
#!/bin/sh
# Read before anything is redirected in this shell.
streams=$(for stream in 0 1 2; do readlink "/proc/$$/fd/$stream" || echo "$stream closed"; done)
printf '%s\n' "$streams" >"$RECORD"
EDITOR
chmod +x "$work/record-streams"
export DEFJUMPEDIT="$work/record-streams %s"
export RECORD=$work/streams
# shellcheck disable=SC2086 # the runner may be several words
$runner "$defjump" setup >&- || fail "defjump setup >&- failed"
expect_same_bytes <(readlink /proc/$$/fd/0; echo /dev/null; readlink /proc/$$/fd/2) "$RECORD" \
    "defjump setup >&-: the editor's streams"
# shellcheck disable=SC2086
$runner "$defjump" setup <&- >&- 2>&- || fail "defjump setup <&- >&- 2>&- failed"
expect_same_bytes <(printf '/dev/null\n/dev/null\n/dev/null\n') "$RECORD" \
    "defjump setup <&- >&- 2>&-: the editor's streams"
echo "passed"
