#!/usr/bin/env bash
# Runs mkxref and defjump on large and hostile inputs that the unit tests
# cannot hold: each run must give its exact result (index file, console
# texts, exit status, editor command) and stay under its peak-memory limit,
# measured with /usr/bin/time -v. Inputs are generated in a temporary
# directory and removed as soon as their check is done. CTest runs it in the
# builds without sanitizers, whose memory it measures.
#
#   large_and_hostile_inputs.sh --mkxref PATH --defjump PATH --editor PATH
#       --make-index PATH [--runner PREFIX]
#
# The editor is the recording stand-in of the end-to-end tests. Exit status
# 0 passed, 1 failed, 77 skipped (no /usr/bin/time, or a program that needs
# a runner, whose memory would be the runner's).
set -euo pipefail

source "$(dirname "$0")/../script_support.sh" "$@"
if [ -n "$runner" ]; then
    echo "skipped: the peak memory of programs run by $runner would be the runner's"
    exit 77
fi
mkxref=$(realpath "$mkxref")
defjump=$(realpath "$defjump")
editor=$(realpath "$editor")

if [ ! -x /usr/bin/time ]; then
    echo "skipped: /usr/bin/time is missing (Debian package time)"
    exit 77
fi

# Peak resident memory allowed for one run, in kB. Neither program keeps
# more than a fixed set of buffers (and the finder its match list), so the
# figures do not grow with the size of the input.
MKXREF_LIMIT_KB=8192
DEFJUMP_LIMIT_KB=8192

work=$(mktemp -d "${TMPDIR:-/tmp}/xref-load.XXXXXX")
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
report=()

# run NAME LIMIT_KB PROGRAM ARGUMENT...: runs the program in $work/run with
# standard input from /dev/null; leaves stdout, stderr, status and peak.
run() {
    local name=$1 limit=$2
    shift 2
    set +e
    (cd "$work/run" && /usr/bin/time -v -o "$work/time.txt" "$@" \
        </dev/null >"$work/stdout" 2>"$work/stderr")
    status=$?
    set -e
    peak=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
    check_name=$name
    check_limit=$limit
    problems=()
    if [ -z "$peak" ]; then
        problems+=("no peak memory figure from /usr/bin/time")
        peak=0
    elif [ "$peak" -gt "$limit" ]; then
        problems+=("peak memory ${peak} kB is above the limit of ${limit} kB")
    fi
}

# expect_file WHAT EXPECTED_FILE ACTUAL_FILE
expect_file() {
    if ! cmp -s "$2" "$3"; then
        problems+=("$1 differs from what is expected; first difference: $(cmp "$2" "$3" 2>&1 | head -n 1 || true)")
    fi
}

expect_text() {
    printf '%b' "$2" >"$work/expected"
    expect_file "$1" "$work/expected" "$3"
}

expect_status() {
    if [ "$status" != "$1" ]; then
        problems+=("exit status $status instead of $1")
    fi
}

finish() {
    if [ ${#problems[@]} -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok    $check_name: peak ${peak} kB (limit ${check_limit} kB)"
    else
        failed=$((failed + 1))
        echo "FAIL  $check_name: peak ${peak} kB (limit ${check_limit} kB)"
        for problem in "${problems[@]}"; do
            echo "      $problem"
        done
        echo "      stderr: $(head -c 300 "$work/stderr" | od -An -c | head -n 4 | tr -s ' ' || true)"
    fi
    report+=("$check_name: ${peak} kB")
    rm -rf "$work/run"
    mkdir "$work/run"
}

# mkxref_check NAME SOURCE_NAME [STDERR]: the source file is
# $work/run/SOURCE_NAME, the expected index $work/index.
mkxref_check() {
    local name=$1 source=$2 expected_stderr=${3:-}
    run "$name" "$MKXREF_LIMIT_KB" "$mkxref" "$source"
    expect_status 0
    local progress
    progress=$(printf '%30s: %3d of %3d files' "$source" 1 1)
    expect_text "standard output" "Creating funcs.txt...\n$progress\n" "$work/stdout"
    expect_text "standard error" "$expected_stderr" "$work/stderr"
    if [ -f "$work/run/funcs.txt" ]; then
        expect_file "funcs.txt" "$work/index" "$work/run/funcs.txt"
    else
        problems+=("no funcs.txt written")
    fi
    finish
}

# An index laid out from its description (see tests/reference/make_index.cpp):
# lines "FILE:" and "NAME LINE".
index_of() { printf '%s\n' "$@" | "$make_index"; }

mkdir "$work/run"

# 100 MB without a line end: a definition, 100 MB of one identifier's
# characters, a definition. Only the end of the gathered text is kept, so the
# second name is found and memory stays flat.
{
    printf 'int first(void){}'
    head -c 100000000 /dev/zero | tr '\0' 'a'
    printf ' int last(void){}'
} >"$work/run/oneline.c"
index_of oneline.c: 'first 1' 'last 1' >"$work/index"
mkxref_check "mkxref, 100 MB without a line end" oneline.c

# One unclosed '{', '"' or comment opener followed by 50 MB: the rest of the
# file vanishes, the definition in front of it stands, and a warning names
# the construct and its line. The unclosed body of g follows its group
# directly, so g gets no entry. A line end would end the literal, so behind
# the '"' the 50 MB hold none.
filler() {
    { yes 'while (x < 10) x = step(x, 2); /  ! -> [] ' || true; } | head -c 50000000
}
for opener in '{' '"' '/*'; do
    {
        printf 'int before(void) {}\n'
        if [ "$opener" = '{' ]; then
            printf 'int g(void)\n{\n'
            filler
        elif [ "$opener" = '"' ]; then
            printf '%s ' "$opener"
            filler | tr '\n' ' '
        else
            printf '%s\n' "$opener"
            filler
        fi
    } >"$work/run/unclosed.c"
    index_of unclosed.c: 'before 1' >"$work/index"
    case "$opener" in
    '{') warning="unclosed.c:3: warning: unclosed '{'" ;;
    '"') warning="unclosed.c:2: warning: unclosed literal" ;;
    *) warning="unclosed.c:2: warning: unclosed comment" ;;
    esac
    mkxref_check "mkxref, unclosed $opener and 50 MB" unclosed.c \
        "$warning; the rest of the file is not indexed\n"
done

# 10,000 lines of blanks and TABs between two definitions: the gathered text
# outgrows its buffer, and the second definition keeps its line number.
{
    printf 'int first(void)\n{\n}\n'
    { yes '   	  ' || true; } | head -n 10000
    printf 'int second(void) { return 2; }\n'
} >"$work/run/blanks.c"
index_of blanks.c: 'first 1' 'second 10004' >"$work/index"
mkxref_check "mkxref, 10,000 blank lines between two definitions" blanks.c

# 100,000 definitions, one per line.
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "int f%d(int a) { return a + %d; }\n", i, i }' \
    >"$work/run/many.c"
awk 'BEGIN { print "many.c:"; for (i = 1; i <= 100000; i++) print "f" i, i }' |
    "$make_index" >"$work/index"
mkxref_check "mkxref, 100,000 definitions" many.c

# A tree of 20,000 files in 200 directories two levels deep, indexed in one
# word: every file in the order of the tree search (each directory's own
# names, then its subdirectories, each in the order ls -f gives), and the
# memory for the names stays within the limit.
for d in $(seq 1 20); do
    for e in $(seq 1 10); do
        mkdir -p "$work/run/tree/d$d/e$e"
        for f in $(seq 1 100); do
            printf 'int f_%d_%d_%d(void) {}\n' "$d" "$e" "$f" >"$work/run/tree/d$d/e$e/f$f.c"
        done
    done
done
walk() { # DIR: the .c files of the tree search under DIR, one a line
    local dir=$1 name subdirectories=()
    while IFS= read -r name; do
        case "$name" in .*) continue ;; esac
        if [ -d "$dir$name" ] && [ ! -L "$dir$name" ]; then
            subdirectories+=("$name")
        elif [[ $name == *.c ]]; then
            printf '%s\n' "$dir$name"
        fi
    done < <(ls -f "$dir")
    for name in "${subdirectories[@]}"; do
        walk "$dir$name/"
    done
}
(cd "$work/run" && walk tree/) >"$work/tree.list"
awk '{ split($0, part, "/"); f = part[4]; sub(/^f/, "", f); sub(/[.]c$/, "", f)
       name = "f_" substr(part[2], 2) "_" substr(part[3], 2) "_" f
       print $0 ":"; print name, 1 }' "$work/tree.list" | "$make_index" >"$work/index"
run "mkxref, a tree of 20,000 files in one word" "$MKXREF_LIMIT_KB" "$mkxref" 'tree/**/*.c'
expect_status 0
expect_text "standard error" "" "$work/stderr"
[ "$(grep -c ' of 20000 files' "$work/stdout")" = 20000 ] || problems+=("not 20,000 progress lines")
expect_file "funcs.txt" "$work/index" "$work/run/funcs.txt"
finish

# defjump_run NAME PATTERN: runs defjump with the recording editor in the
# template "%s -l%d".
defjump_run() {
    run "$1" "$DEFJUMP_LIMIT_KB" env DEFJUMPEDIT="$editor %s -l%d" "$defjump" "$2"
}

# An index of 1,000,000 entries in 1,000 sections, and the files it names.
million_entries() {
    awk 'BEGIN { for (s = 0; s < 1000; s++) {
                     print "src" s ".c:"
                     for (i = 0; i < 1000; i++) print "fn_" s "_" i, i + 1 } }' |
        "$make_index" >"$work/run/funcs.txt"
    (cd "$work/run" && for s in $(seq 0 999); do : >"src$s.c"; done)
}

# One match.
million_entries
defjump_run "defjump, 1,000,000 entries, one match" fn_777_776
expect_status 0
expect_text "standard output" "" "$work/stdout"
expect_text "standard error" "" "$work/stderr"
expect_text "editor command" "argv[0]=$editor\nargv[1]=src777.c\nargv[2]=-l777\n" \
    "$work/run/editor-argv.txt"
finish

# The list of all of them: written as the index is read, so its memory does
# not grow with the matches.
million_entries
run "defjump -l, 1,000,000 matches" "$DEFJUMP_LIMIT_KB" "$defjump" -l '*'
expect_status 0
awk 'BEGIN { for (s = 0; s < 1000; s++) for (i = 0; i < 1000; i++)
                 printf "src%d.c:%d:fn_%d_%d\n", s, i + 1, s, i }' >"$work/expected-list"
expect_file "standard output" "$work/expected-list" "$work/stdout"
expect_text "standard error" "" "$work/stderr"
rm -f "$work/expected-list"
finish

# An index made of one 10 MB line without a ':': it has not ended within the
# 65,535 bytes a line is read in, so it is a format error.
head -c 10000000 /dev/zero | tr '\0' 'x' >"$work/run/funcs.txt"
defjump_run "defjump, one 10 MB line" x
expect_status 1
expect_text "standard output" "" "$work/stdout"
expect_text "standard error" "defjump: incorrect file format in funcs.txt\n" "$work/stderr"
finish

# The same for one 10 MB line of blanks, which holds no token.
{ head -c 10000000 /dev/zero | tr '\0' ' '; printf '\r\n'; } >"$work/run/funcs.txt"
defjump_run "defjump, one 10 MB line of blanks" x
expect_status 1
expect_text "standard output" "" "$work/stdout"
expect_text "standard error" "defjump: incorrect file format in funcs.txt\n" "$work/stderr"
finish

# 10 MB of the longest lines that are read whole, 65,535 bytes with their
# CR LF: lines of blanks, which hold no token, so no entry.
blank_line=$(head -c 65533 /dev/zero | tr '\0' ' ')
for _ in $(seq 1 153); do printf '%s\r\n' "$blank_line"; done >"$work/run/funcs.txt"
defjump_run "defjump, 10 MB of lines of 65,535 bytes" x
expect_status 1
expect_text "standard output" "" "$work/stdout"
expect_text "standard error" "defjump: no match for x in funcs.txt\n" "$work/stderr"
finish

echo "load checks: $passed of $((passed + failed)) passed"
for line in "${report[@]}"; do
    echo "    peak memory, $line"
done
if [ "$failed" -ne 0 ]; then
    echo "FAILED: $failed load check(s)"
    exit 1
fi
echo "passed"
