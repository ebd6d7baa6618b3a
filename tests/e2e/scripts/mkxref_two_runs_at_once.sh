#!/usr/bin/env bash
# Two runs of mkxref in one directory at the same time take turns: the first
# holds the directory's lock from opening the index to replacing it (here it
# is held up on a full stdout pipe in the middle), the second says once on
# standard error that it waits and waits for it. Without -a the index is then
# the second run's alone; with -a it holds the old sections, the first run's
# and the second run's. Both runs end with status 0 and no lock file or
# temporary file is left. The lock is flock(2) on the directory, which anyone
# who may read the directory can take: another user holding it (flock(1), run
# as nobody) makes a run wait in the same way, until it is let go.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"
set -m

make_sources "$work/project" 2000
printf 'int\nsecond(void)\n{\n    return 2;\n}\n' >"$work/project/second.x"
cd "$work/project" || fail "no project directory"
# Named one by one, in a fixed order (a wildcard would give the directory's
# order, which changes as files come and go).
sources=(f*.c)

# What each run writes alone, one after the other.
run_mkxref "${sources[@]}" >"$work/first-stdout" || fail "the first run alone failed"
cp funcs.txt "$work/first-index"
run_mkxref second.x >"$work/second-stdout" || fail "the second run alone failed"
cp funcs.txt "$work/second-index"
run_mkxref f0001.c >/dev/null || fail "the old index was not written"
cp funcs.txt "$work/old-index"
run_mkxref -a "${sources[@]}" >"$work/first-append-stdout" || fail "the first -a run alone failed"
run_mkxref -a second.x >"$work/second-append-stdout" || fail "the second -a run alone failed"
cp funcs.txt "$work/both-appended-index"

two_runs() { # label option...
    local label=$1
    shift
    cp "$work/old-index" funcs.txt
    start_blocked_on_pipe "$label: the first run" "$@" "${sources[@]}"
    local first=$blocked_pid
    # shellcheck disable=SC2086 # the runner may be several words
    $runner "$mkxref" "$@" second.x >"$work/stdout" 2>"$work/second-stderr" 3>&- &
    local second=$!
    sleep 1
    kill -0 "$second" 2>/dev/null || fail "$label: the second run did not wait for the first"
    [ ! -s "$work/stdout" ] || fail "$label: the second run printed while the first was under way"

    release_blocked_pipe "$work/first-stdout-now"
    wait "$first"
    local first_status=$?
    wait "$second"
    local second_status=$?
    wait "$reader_pid"
    [ "$first_status" = 0 ] || fail "$label: the first run ended with status $first_status"
    [ "$second_status" = 0 ] || fail "$label: the second run ended with status $second_status"
    [ ! -s "$work/stderr" ] || fail "$label: the first run wrote on standard error"
    expect_same_bytes <(printf 'waiting for another mkxref in this directory\n') \
        "$work/second-stderr" "$label: the second run's standard error"
    expect_no_temporary_file . "$label"
    [ -z "$(find . -maxdepth 1 -name '.*' ! -name .)" ] || fail "$label: a hidden file was left"
}

two_runs "without -a"
expect_same_bytes "$work/first-stdout" "$work/first-stdout-now" "without -a: the first run's output"
expect_same_bytes "$work/second-stdout" "$work/stdout" "without -a: the second run's output"
expect_same_bytes "$work/second-index" funcs.txt "without -a: funcs.txt"

two_runs "with -a" -a
expect_same_bytes "$work/first-append-stdout" "$work/first-stdout-now" "with -a: the first run's output"
expect_same_bytes "$work/second-append-stdout" "$work/stdout" "with -a: the second run's output"
expect_same_bytes "$work/both-appended-index" funcs.txt "with -a: funcs.txt"

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && command -v flock >/dev/null 2>&1 &&
    id nobody >/dev/null 2>&1; then
    chmod 755 "$work" "$work/project"
    : >"$work/flock-held"
    chmod 666 "$work/flock-held"
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- \
        flock -x . sh -c 'echo held >"$0"; sleep 2' "$work/flock-held" 3>&- &
    holder=$!
    wait_until "nobody to hold the lock" test -s "$work/flock-held"
    run_mkxref second.x >"$work/stdout" 2>"$work/second-stderr"
    status=$?
    kill -0 "$holder" 2>/dev/null && fail "the run did not wait for nobody's lock"
    wait "$holder"
    [ "$status" = 0 ] || fail "after nobody's lock: exit status $status"
    expect_same_bytes <(printf 'waiting for another mkxref in this directory\n') \
        "$work/second-stderr" "nobody's lock: standard error"
    expect_same_bytes "$work/second-index" funcs.txt "nobody's lock: funcs.txt"
    echo "passed (another user's lock too)"
else
    echo "passed (another user's lock not tried: needs root, setpriv, flock and a user nobody)"
fi
