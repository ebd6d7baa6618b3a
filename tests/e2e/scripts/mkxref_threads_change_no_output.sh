#!/usr/bin/env bash
# However many threads scan the files (-j 1, 2, 8, 64, and on the generated
# tree the default of one per processor), mkxref writes the same bytes: funcs.txt, standard output,
# standard error and the exit status, each stream on its own and both joined
# into one (2>&1, where the order of the progress lines and the warnings
# shows). Checked on the trees of the golden cases of mkxref and on a
# generated tree of 5,000 files, with runs that go through and runs that stop
# at a file that cannot be read, and runs whose tree search leaves out names
# too long and directories that cannot be read. The joined output of one
# thread is checked line by line as well: the warnings of the tree search
# first, then each file's progress line followed by the file's warning.
set -u
source "$(dirname "$0")/../script_support.sh" "$@"
case "$mkxref" in
*.exe) echo "skipped: the Windows build scans one file at a time"; exit 77 ;;
esac
make_corpus=$(dirname "$mkxref")/bench/make_corpus
if [ ! -x "$make_corpus" ]; then
    echo "skipped: needs $make_corpus (the benchmark's programs, XREF_BENCH)"
    exit 77
fi
mkxref=$(realpath "$mkxref")
cases_dir=$(cd "$(dirname "$0")/../cases" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/mkxref-threads.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

as_user=()  # in front of mkxref: run as another user
failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}

# run DIRECTORY OUTPUT ARGUMENT...: runs mkxref twice on DIRECTORY, each time
# as it was at first, and leaves in OUTPUT the first run's standard output,
# standard error, status and funcs.txt, the names of any temporary file left
# behind, and the second run's output with both streams joined (joined,
# joined-index). A case's small directory is copied for each run; the large
# tree is used in place, with its funcs.txt (none, or $tree_index) put back.
run() {
    local directory=$1 output=$2 place
    shift 2
    rm -rf "$output"
    mkdir -p "$output"
    for part in separate joined; do
        if [ "$directory" = "$tree" ]; then
            place=$tree
            rm -f "$tree/funcs.txt"
            [ -n "$tree_index" ] && cp "$tree_index" "$tree/funcs.txt"
        else
            place=$work/run
            rm -rf "$place"
            cp -a "$directory" "$place"
        fi
        place=$place/${run_cwd:-.}
        if [ "$part" = separate ]; then
            # shellcheck disable=SC2086 # the runner may be several words
            (cd "$place" && "${as_user[@]}" $runner "$mkxref" "$@" <"$stdin" >"$output/stdout" \
                2>"$output/stderr")
            echo $? >"$output/status"
            cp "$place/funcs.txt" "$output/index" 2>/dev/null
            (cd "$place" && find . -name '.funcs.txt.*') >"$output/left-behind"
        else
            # shellcheck disable=SC2086
            (cd "$place" && "${as_user[@]}" $runner "$mkxref" "$@" <"$stdin" >"$output/joined" 2>&1)
            cp "$place/funcs.txt" "$output/joined-index" 2>/dev/null
        fi
    done
    rm -rf "$work/run"
}

# same LABEL ONE OTHER: the outputs of two runs are the same, byte for byte.
same() {
    local label=$1 part
    for part in stdout stderr status index joined joined-index left-behind; do
        if [ -e "$2/$part" ] || [ -e "$3/$part" ]; then
            if ! cmp -s "$2/$part" "$3/$part"; then
                fail "$label: $part differs from -j 1"
                diff <(od -An -c "$2/$part" 2>&1) <(od -An -c "$3/$part" 2>&1) | head -n 10
            fi
        fi
    done
}

# compare LABEL DIRECTORY ARGUMENT...: the runs with -j 2, 8 and 64 (and,
# with $without_j set, the one without -j) give what the run with -j 1 gives.
compare() {
    local label=$1 directory=$2 jobs
    shift 2
    run "$directory" "$work/one" "$@" -j 1
    for jobs in 2 8 64 ${without_j:+default}; do
        if [ "$jobs" = default ]; then
            run "$directory" "$work/other" "$@"
        else
            run "$directory" "$work/other" "$@" -j "$jobs"
        fi
        same "$label, -j $jobs" "$work/one" "$work/other"
    done
}

# The golden cases' trees and command lines, each set up as run_case.sh does.
tree=$work/tree without_j=""
for case_dir in "$cases_dir"/mkxref-*; do
    name=$(basename "$case_dir")
    if [ -f "$case_dir/skip-on" ] && grep -qx posix "$case_dir/skip-on"; then
        continue
    fi
    case_tree=$work/case
    rm -rf "$case_tree"
    mkdir "$case_tree"
    [ -d "$case_dir/in" ] && cp -a "$case_dir/in/." "$case_tree/"
    if [ -f "$case_dir/setup" ]; then
        (cd "$case_tree" && CASE_DIR=$case_dir MKXREF=$mkxref DEFJUMP=$defjump EDITOR_PROGRAM=$editor \
            bash "$case_dir/setup") || { fail "$name: setup failed"; continue; }
    fi
    run_cwd=""
    [ -f "$case_dir/cwd" ] && run_cwd=$(head -n 1 "$case_dir/cwd") && mkdir -p "$case_tree/$run_cwd"
    stdin=/dev/null
    [ -f "$case_dir/stdin" ] && stdin=$case_dir/stdin
    mapfile -t words <"$case_dir/cmd"
    compare "$name" "$case_tree" "${words[@]:1}"
done
run_cwd="" stdin=/dev/null tree_index="" without_j=1

# A generated tree of 5,000 files in three levels of directories, with files
# whose text ends inside a construct (a warning each), one with 10,000
# definitions (with -j 64 more than a thread gathers for one file: the writer
# scans it again) and a name that funcs.txt cannot hold (a warning of the
# search).
mkdir -p "$tree/flat"
"$make_corpus" "$tree/flat" 2 5000 >/dev/null || { echo "make_corpus failed"; exit 2; }
i=0
for file in "$tree"/flat/*.c; do
    directory=$tree/src/d$((i % 7))/e$((i % 5))
    [ $((i % 3)) = 0 ] && directory=$tree/src/d$((i % 7))
    mkdir -p "$directory"
    mv "$file" "$directory/"
    i=$((i + 1))
done
rmdir "$tree/flat"
for k in 1 2 3 4 5; do
    below=$tree/src/d$k/e$((k % 5))
    printf 'int lost_%d(void) {\n  /* never closed\n' "$k" >>"$below/$(ls "$below" | head -n 1)"
done
printf 'char *s = "never closed;\nint after(void) {}\n' >>"$tree/src/d2/$(ls "$tree/src/d2" | grep '\.c$' | head -n 1)"
awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "int many_%d(void) {}\n", i }' >"$tree/src/d3/many.c"
echo 'int blank(void) {}' >"$tree/src/d4/with blank.c"
[ "$(cd "$tree" && find src -name '*.c' ! -name '* *' | wc -l)" = 5001 ] || fail "the tree does not hold 5,001 files"

compare "the tree" "$tree" 'src/**/*.c'
printf '\r\nold.c:\r\n\told                         1;\r\n' >"$work/old-index"
tree_index=$work/old-index
compare "the tree, appended to" "$tree" -a 'src/**/*.c'
tree_index=""

# The joined output of one thread, line by line: the search's warnings, then
# each progress line with the warning of its file behind it.
expect_joined_order() { # label output
    awk -v joined="$2/joined" '
        FILENAME ~ /stderr$/ {
            if ($0 ~ /: warning: left out;/) { first = first $0 "\n"; next }
            if ($0 ~ /^can.t process /) { last = $0 "\n"; next }
            name = $0; sub(/:[0-9]+: warning: .*/, "", name); warning[name] = $0 "\n"; next
        }
        {
            text = text $0 "\n"
            name = $0; sub(/^ */, "", name); sub(/: *[0-9]+ of *[0-9]+ files$/, "", name)
            if (name in warning) text = text warning[name]
        }
        END { printf "%s%s%s", first, text, last }
    ' "$2/stderr" "$2/stdout" >"$work/expected-joined"
    cmp -s "$work/expected-joined" "$2/joined" ||
        fail "$1: the joined output is not in the order of the progress lines"
}
run "$tree" "$work/one" -j 1 'src/**/*.c'
expect_joined_order "the tree" "$work/one"
grep -q 'with blank.c: warning: left out' "$work/one/stderr" || fail "the tree: no warning of the search"
[ "$(grep -c 'warning: unclosed' "$work/one/stderr")" = 6 ] || fail "the tree: not 6 warnings of lost text"

# Runs that stop at a file that cannot be read, in the middle of the list: a
# missing file, a directory and a read error, each between two trees.
mkdir "$tree/src/d1/dir.c"
for stop in missing.c src/d1/dir.c /proc/self/mem; do
    words=('src/d0/**/*.c' 'src/d1/**/*.c' 'src/d2/**/*.c' "$stop" 'src/d3/**/*.c' 'src/d4/**/*.c')
    compare "stopping at $stop" "$tree" "${words[@]}"
    run "$tree" "$work/one" -j 1 "${words[@]}"
    expect_joined_order "stopping at $stop" "$work/one"
    [ "$(cat "$work/one/status")" = 1 ] || fail "stopping at $stop: status not 1"
    [ "$(tail -n 1 "$work/one/stderr")" = "can't process $stop" ] ||
        fail "stopping at $stop: the run did not end with can't process"
    [ ! -e "$work/one/index" ] || fail "stopping at $stop: funcs.txt was written"
done

# What the tree search leaves out keeps its place among the warnings, before
# every progress line: names too long to open (a chain of directories whose
# path grows past PATH_MAX, with a file of too long a name near its end) and,
# run as the user nobody, for whom the mode bits count, a directory that may
# be entered but not listed and one that may not be entered.
component=$(head -c 250 /dev/zero | tr '\0' d)
(
    cd "$tree/src/d5" || exit 1
    for level in $(seq 1 17); do
        echo 'int deep(void) {}' >x.c
        mkdir "$component" && cd "$component" || exit 1
        [ "$level" = 16 ] && echo 'int f(void) {}' >"$(head -c 100 /dev/zero | tr '\0' f).c"
    done
    echo 'int deepest(void) {}' >x.c
) || fail "the chain of long names could not be made"
compare "the tree with names too long" "$tree" 'src/**/*.c'
run "$tree" "$work/one" -j 1 'src/**/*.c'
expect_joined_order "the tree with names too long" "$work/one"
[ "$(grep -c 'the name is too long' "$work/one/stderr")" = 2 ] ||
    fail "the tree with names too long: not 2 warnings of the search"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    mkdir -p "$tree/src/d2/secret" "$tree/src/d4/locked/inner"
    echo 'int secret(void) {}' >"$tree/src/d2/secret/b.c"
    echo 'int locked(void) {}' >"$tree/src/d4/locked/inner/c.c"
    chown -R nobody "$tree"
    chmod 0311 "$tree/src/d2/secret"
    chmod 0000 "$tree/src/d4/locked"
    chmod 755 "$work"
    cp "$mkxref" "$work/mkxref"
    chmod 755 "$work/mkxref"
    mkxref=$work/mkxref
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
    compare "directories that cannot be read" "$tree" 'src/**/*.c'
    run "$tree" "$work/one" -j 1 'src/**/*.c'
    expect_joined_order "directories that cannot be read" "$work/one"
    [ "$(grep -c "can't read this directory" "$work/one/stderr")" = 2 ] ||
        fail "directories that cannot be read: not 2 warnings of the search"
    as_user=()
else
    echo "(directories that cannot be read not tried: needs root, setpriv and a user nobody)"
fi

[ $failed = 0 ] && echo "passed"
exit $failed
