#!/usr/bin/env bash
# mkxref -u over several runs: a file left out of one update is brought up to
# date by the next; two updates of one file 10 ms apart, with an edit between
# them, leave its last text indexed; names given from a subdirectory, through
# a linked directory and with ".." name the sections the index already has;
# the update takes the lock of the index's directory (not the current one) and
# writes its temporary file there, and takes turns with a whole run there; an
# index above that another user may write is passed over; an interrupted
# update leaves the index as it was.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"
set -m

tree=$work/tree
mkdir -p "$tree/src/lib"
define() { # file name...
    local file=$1
    shift
    : >"$file"
    local name
    for name in "$@"; do
        printf 'int\n%s(void)\n{\n    return 0;\n}\n' "$name" >>"$file"
    done
}
define "$tree/top.c" top
define "$tree/src/a.c" a
define "$tree/src/lib/b.c" b
make_sources "$tree/many" 2000
cd "$tree" || fail "no tree"
whole_run() {
    run_mkxref '**/*.c' >/dev/null 2>&1 || fail "a whole run failed"
}
whole_run

# The index a whole run writes now, for comparison; the tree's own stays.
expect_as_a_whole_run() { # label
    cp funcs.txt "$work/updated"
    whole_run
    expect_same_bytes funcs.txt "$work/updated" "$1: funcs.txt against a whole run"
}

# --- A and B edited, only B updated: A follows with the next update.
define src/a.c a a_more
define src/lib/b.c b b_more
run_mkxref -u src/lib/b.c >"$work/stdout" 2>"$work/stderr" || fail "-u B failed"
expect_same_bytes <(printf 'Updating funcs.txt...\n                   src/lib/b.c:   1 of   1 files\n') \
    "$work/stdout" "-u B: standard output"
grep -q 'a_more' funcs.txt && fail "-u B scanned A as well"
grep -q 'b_more' funcs.txt || fail "-u B did not scan B"
run_mkxref -u '**/*.c' >/dev/null 2>&1 || fail "-u '**/*.c' failed"
expect_as_a_whole_run "A and B, then -u B, then -u '**/*.c'"

# --- Two updates of A 10 ms apart, an edit of A between them: the last text
# of A is the one indexed, whichever run takes the lock first.
for attempt in 1 2 3 4 5; do
    define src/a.c "a_first_$attempt"
    run_mkxref -u src/a.c >"$work/first-stdout" 2>"$work/first-stderr" &
    first=$!
    sleep 0.01
    define src/a.c "a_second_$attempt"
    run_mkxref -u src/a.c >"$work/second-stdout" 2>"$work/second-stderr"
    second_status=$?
    wait "$first"
    first_status=$?
    [ "$first_status" = 0 ] && [ "$second_status" = 0 ] ||
        fail "two updates, attempt $attempt: statuses $first_status and $second_status"
    grep -q "a_second_$attempt" funcs.txt || fail "two updates, attempt $attempt: the edit is lost"
    grep -q "a_first_$attempt" funcs.txt && fail "two updates, attempt $attempt: the old text stays"
    expect_no_temporary_file . "two updates, attempt $attempt"
done
expect_as_a_whole_run "two updates 10 ms apart"

# --- Names from a subdirectory, through links, with "..".
define src/lib/b.c b b_from_below
(cd src/lib && run_mkxref -u b.c >"$work/stdout" 2>&1) || fail "-u from a subdirectory failed"
expect_same_bytes <(printf 'Updating ../../funcs.txt...\n                           b.c:   1 of   1 files\n') \
    "$work/stdout" "-u from a subdirectory: standard output"
expect_as_a_whole_run "a name given from a subdirectory"

ln -s src/lib alias
define src/lib/b.c b b_through_a_link
(cd alias && run_mkxref -u b.c >/dev/null 2>&1) || fail "-u through a linked directory failed"
rm alias
expect_as_a_whole_run "a name given through a linked directory"
ln -s "$tree/src" "$work/outside"
define src/lib/b.c b b_through_a_link_from_outside
(cd "$work/outside/lib" && run_mkxref -u b.c >/dev/null 2>&1) ||
    fail "-u through a link from outside the tree failed"
expect_as_a_whole_run "a name given through a link from outside the tree"

define top.c top top_from_below
define src/lib/b.c b b_dotted
(cd src && run_mkxref -u ../top.c ./lib/../lib//b.c >/dev/null 2>&1) || fail "-u with .. failed"
expect_as_a_whole_run "names with .. and ."

# A file outside the index's directory: named by its ".." path from there,
# the same section whichever directory names it.
mkdir -p "$work/elsewhere"
define "$work/elsewhere/y.c" y
run_mkxref -u ../elsewhere/y.c >/dev/null 2>&1 || fail "-u of a file outside failed"
define "$work/elsewhere/y.c" y y_again
(cd src/lib && run_mkxref -u ../../../elsewhere/y.c >/dev/null 2>&1) ||
    fail "-u of a file outside, from below, failed"
[ "$(grep -c '^\.\./elsewhere/y\.c:' funcs.txt)" = 1 ] ||
    fail "the file outside has not exactly one section: $(grep -c 'elsewhere' funcs.txt)"
grep -q 'y_again' funcs.txt || fail "the file outside was not scanned again"
run_mkxref -u ../elsewhere/y.c >/dev/null 2>&1 || fail "-u of the file outside, once more"
rm "$work/elsewhere/y.c"
run_mkxref -u ../elsewhere/y.c >/dev/null 2>&1 || fail "-u of the file outside that is gone"
grep -q 'elsewhere' funcs.txt && fail "the section of the file outside that is gone stays"
expect_as_a_whole_run "a file outside the index's directory"

# --- Turns and the lock: an update from a subdirectory waits for a whole run
# in the index's directory, and the whole run for an update.
define src/a.c a a_after_the_wait
start_blocked_on_pipe "a whole run" '**/*.c'
whole=$blocked_pid
(cd src && $runner "$mkxref" -u a.c >"$work/update-stdout" 2>"$work/update-stderr") &
update=$!
sleep 1
kill -0 "$update" 2>/dev/null || fail "the update did not wait for the whole run"
release_blocked_pipe /dev/null
wait "$whole" || fail "the whole run failed"
wait "$update" || fail "the update after the whole run failed"
wait "$reader_pid"
expect_same_bytes <(printf 'waiting for another mkxref in this directory\n') \
    "$work/update-stderr" "the update's standard error while it waits"
grep -q 'a_after_the_wait' funcs.txt || fail "the update after the wait did not scan"
expect_as_a_whole_run "an update after a whole run"

define src/lib/b.c b b_in_the_update
cd src/lib || fail "no src/lib"
start_blocked_on_pipe "an update of every file, from below" -u
updating=$blocked_pid
cd "$tree" || fail "no tree"
[ -n "$(temporary_files .)" ] || fail "the update's temporary file is not in the index's directory"
[ -z "$(temporary_files src/lib)" ] || fail "the update wrote a temporary file where it runs"
# shellcheck disable=SC2086 # the runner may be several words
$runner "$mkxref" -a src/a.c >"$work/append-stdout" 2>"$work/append-stderr" &
append=$!
sleep 1
kill -0 "$append" 2>/dev/null || fail "the run with -a did not wait for the update"
release_blocked_pipe /dev/null
wait "$updating" || fail "the update from below failed"
wait "$append" || fail "the run with -a after the update failed"
wait "$reader_pid"
expect_same_bytes <(printf 'waiting for another mkxref in this directory\n') \
    "$work/append-stderr" "the run with -a while the update goes on"
grep -q 'b_in_the_update' funcs.txt || fail "the update was lost"
[ "$(grep -c '^src/a\.c:' funcs.txt)" = 2 ] || fail "the run with -a did not append behind the update"
run_mkxref -u src/a.c >/dev/null 2>&1 || fail "-u of a file with two sections"
[ "$(grep -c '^src/a\.c:' funcs.txt)" = 1 ] || fail "the later section of a file was not removed"
expect_as_a_whole_run "turns with -a"

# --- An interrupted update leaves the index as it was.
cp funcs.txt "$work/old-index"
define src/a.c a a_never
start_blocked_on_pipe "an update to interrupt" -u '**/*.c'
kill -INT "$blocked_pid"
wait "$blocked_pid" 2>/dev/null
exec 3>&-
expect_same_bytes "$work/old-index" funcs.txt "the interrupted update: funcs.txt"
expect_no_temporary_file . "the interrupted update"

# --- An index above that others may write is passed over; none is then
# found.
chmod o+w funcs.txt
(cd src && run_mkxref -u a.c >"$work/stdout" 2>"$work/stderr")
status=$?
chmod o-w funcs.txt
[ "$status" = 1 ] || fail "an index others may write: status $status"
above=0
[ -e "$work/funcs.txt" ] || [ -e "$(dirname "$work")/funcs.txt" ] && above=1
if [ "$above" = 0 ]; then
    expect_same_bytes <(printf '../funcs.txt passed over: another user may write it\n'"can't open funcs.txt\n") \
        "$work/stderr" "an index others may write: standard error"
fi
expect_same_bytes "$work/old-index" funcs.txt "an index others may write: funcs.txt"
echo passed
