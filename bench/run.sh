#!/usr/bin/env bash
# The speed benchmark of mkxref and defjump. It measures, side by side in one
# run, alternating the programs round by round and printing medians:
#
#   - mkxref over a list of C files (the whole process), with its threads and
#     with -j 1, a minimal read() loop over the same bytes (the limit), and
#     universal-ctags on the same files when it is installed: times, MB/s,
#     the ratios mkxref/limit and ctags/mkxref, and each one's peak memory
#     (/usr/bin/time -v);
#   - mkxref's peak memory on one file of 1 MB and on one of 1 GB;
#   - defjump on an index of 1,000,000 entries (an exact name, a '*' pattern
#     with one match, a class pattern, and a pattern that begins with '*'),
#     with an editor that exits at once, against grep -F for the same name on
#     the same file;
#   - the micro-benchmarks of the filter chain and the matcher (Google
#     Benchmark), when they were built;
#   - with --tree, each tree indexed in one word, mkxref 'DIR/**/*.c' with its
#     threads and with -j 1, against the limits of finding and reading the
#     files: the walk of the tree alone, the walk with the reading on one
#     thread, and the reading of the files found on as many threads as
#     mkxref takes (--rounds rounds); then against ctags -R --languages=C on
#     the same directory (--tree-rounds rounds, 3 by default, since ctags
#     takes about half a minute on a whole Linux tree). The goals are checked
#     and each is shown as met or not.
#
# Before timing anything it checks that funcs.txt from the measured build is
# byte-identical to the one from the Debug build of the same source and to the
# one that the plain reading of tests/reference writes (reference_index).
#
# By default the C files are a corpus that bench/make_corpus generates, the
# same bytes on every machine, so that nothing outside the repository is
# needed. --tree runs on every .c file under a directory instead, for example
# fs/ and net/ of an unpacked Linux tree (Debian package linux-source-6.1).
#
#   bench/run.sh [--tree DIR...] [--megabytes N] [--files N] [--rounds N]
#                [--big-megabytes N] [--no-build] [--no-micro] [--release DIR]
#                [--tree-rounds N]
#
# The measured programs are the shipped build, build/default (the default
# preset, RelWithDebInfo), which the script configures and builds unless
# --no-build is given (--release DIR measures the programs of another build
# directory, with --no-build); the Debug build for the comparison is
# build/bench-debug.
# Temporary files go to a directory under $TMPDIR, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

trees=()
megabytes=64
files=2600
rounds=9
tree_rounds=3
big_megabytes=1024
release=$source_dir/build/default
build=1
micro=1
while [ $# -gt 0 ]; do
    case "$1" in
    --tree) trees+=("$(realpath "$2")"); shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --big-megabytes) big_megabytes=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --no-micro) micro=0; shift ;;
    --release) release=$(realpath "$2"); shift 2 ;;
    --tree-rounds) tree_rounds=$2; shift 2 ;;
    *)
        sed -n '/^#   bench/,/^#  *\[--tree-rounds/p' "$0" | sed 's/^# *//' >&2
        exit 2
        ;;
    esac
done

debug=$source_dir/build/bench-debug
if [ "$build" = 1 ]; then
    echo "== building the measured programs (build/default) and the Debug ones (build/bench-debug)"
    cmake --preset default >/dev/null
    cmake --build --preset default >/dev/null
    cmake -S . -B "$debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXREF_TESTS=OFF >/dev/null
    cmake --build "$debug" --target mkxref reference_index make_index >/dev/null
fi
for program in "$release/mkxref" "$release/defjump" "$release/bench/read_limit" \
    "$release/bench/make_corpus" "$debug/mkxref" "$debug/tests/reference/reference_index" \
    "$debug/tests/reference/make_index"; do
    if [ ! -x "$program" ]; then
        echo "bench: $program is missing (run without --no-build)" >&2
        exit 1
    fi
done
if [ ! -x /usr/bin/time ]; then
    echo "bench: /usr/bin/time is missing (Debian package time)" >&2
    exit 1
fi
have_ctags=0
if command -v ctags >/dev/null && ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    have_ctags=1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xref-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/check"

# The file list, as paths relative to $work/run: the trees are reached
# through links in it, which keeps the command line short.
list=$work/files.txt
if [ ${#trees[@]} -eq 0 ]; then
    mkdir "$work/run/corpus"
    (cd "$work/run" && "$release/bench/make_corpus" corpus "$megabytes" "$files") >"$list"
    what="generated corpus ($megabytes MB asked for, $files files)"
else
    : >"$list"
    for i in "${!trees[@]}"; do
        ln -s "${trees[$i]}" "$work/run/t$i"
        (cd "$work/run" && find -L "t$i" -name '*.c' -type f | LC_ALL=C sort) >>"$list"
    done
    what="the .c files under ${trees[*]}"
fi
mapfile -t sources <"$list"
bytes=$(cd "$work/run" && cat "${sources[@]}" | wc -c)
megabytes_read=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "== machine: $(nproc) cores${cpu:+, $cpu}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== input: $what: ${#sources[@]} files, $megabytes_read MB"

# The same index from the measured build, the Debug build of the same source
# and the plain reading.
echo "== checking that the three builds write the same funcs.txt"
index_of() {  # NAME BUILDER: writes the index into $work/check/NAME.txt
    (cd "$work/run" && "$2" "${sources[@]}" >/dev/null 2>&1)
    mv "$work/run/funcs.txt" "$work/check/$1.txt"
}
index_of measured "$release/mkxref"
index_of debug "$debug/mkxref"
index_of reference "$debug/tests/reference/reference_index"
for other in debug reference; do
    if ! cmp "$work/check/measured.txt" "$work/check/$other.txt"; then
        echo "bench: funcs.txt of the measured build differs from the $other build's" >&2
        exit 1
    fi
done
entries=$(grep -c $'^\t' "$work/check/measured.txt" || true)
echo "   identical: $(wc -c <"$work/check/measured.txt") bytes, $entries entry lines"

# elapsed OUTPUT COMMAND...: runs the command in the current directory with
# its standard output and error in OUTPUT and prints its wall-clock time in
# seconds. The builders write to /dev/null; grep writes to a file, since with
# its output on /dev/null it stops at the first match.
elapsed() {
    local output=$1 start end
    shift
    start=$EPOCHREALTIME
    "$@" >"$output" 2>&1 </dev/null || true
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

# peak_kb COMMAND...: the peak resident memory of one run, in kB.
peak_kb() {
    /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out" 2>&1 </dev/null || true
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt"
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_limit() { "$release/bench/read_limit" "${sources[@]}"; }
run_mkxref() { "$release/mkxref" "${sources[@]}"; }
run_mkxref_one() { "$release/mkxref" -j 1 "${sources[@]}"; }
run_ctags() { ctags --languages=C --kinds-C=f -f "$work/tags" -L "$list"; }

# The threads that mkxref takes by default: one per processor, at most 64.
threads=$(nproc)
[ "$threads" -gt 64 ] && threads=64

echo "== $rounds rounds, alternating: read limit, mkxref ($threads threads), mkxref -j 1, ctags"
cd "$work/run"
limit_times=()
mkxref_times=()
mkxref_one_times=()
ctags_times=()
run_limit >/dev/null 2>&1 || true  # the page cache is warm from here on
for ((round = 1; round <= rounds; round++)); do
    limit_times+=("$(elapsed /dev/null run_limit)")
    mkxref_times+=("$(elapsed /dev/null run_mkxref)")
    mkxref_one_times+=("$(elapsed /dev/null run_mkxref_one)")
    if [ "$have_ctags" = 1 ]; then
        ctags_times+=("$(elapsed /dev/null run_ctags)")
    fi
done
limit_s=$(median "${limit_times[@]}")
mkxref_s=$(median "${mkxref_times[@]}")
mkxref_one_s=$(median "${mkxref_one_times[@]}")
limit_kb=$(peak_kb "$release/bench/read_limit" "${sources[@]}")
mkxref_kb=$(peak_kb "$release/mkxref" "${sources[@]}")
mkxref_one_kb=$(peak_kb "$release/mkxref" -j 1 "${sources[@]}")

row() {  # NAME SECONDS PEAK_KB
    awk -v n="$1" -v s="$2" -v k="$3" -v b="$bytes" \
        'BEGIN { printf "   %-28s %9.4f s %9.0f MB/s %8.1f MB peak\n", n, s, b / s / 1e6, k / 1024 }'
}
ratio() {  # TEXT A B: prints A / B
    awk -v t="$1" -v a="$2" -v b="$3" 'BEGIN { printf "   %-28s %9.2f\n", t, a / b }'
}
# goal TEXT A B OP LIMIT: prints A / B against its goal (OP is <= or >=) and
# whether it is met.
goal() {
    awk -v t="$1" -v a="$2" -v b="$3" -v op="$4" -v g="$5" 'BEGIN {
        r = a / b; met = (op == "<=") ? r <= g : r >= g
        printf "   %-44s %7.2f  (goal %s %s: %s)\n", t, r, op, g, met ? "met" : "NOT MET" }'
}
row "read limit (read() loop)" "$limit_s" "$limit_kb"
row "mkxref ($threads threads)" "$mkxref_s" "$mkxref_kb"
row "mkxref -j 1" "$mkxref_one_s" "$mkxref_one_kb"
if [ "$have_ctags" = 1 ]; then
    ctags_s=$(median "${ctags_times[@]}")
    ctags_kb=$(peak_kb ctags --languages=C --kinds-C=f -f "$work/tags" -L "$list")
    row "ctags --languages=C --kinds-C=f" "$ctags_s" "$ctags_kb"
fi
goal "mkxref / limit" "$mkxref_s" "$limit_s" "<=" 3
goal "mkxref -j 1 / limit" "$mkxref_one_s" "$limit_s" "<=" 3
if [ "$have_ctags" = 1 ]; then
    goal "ctags / mkxref" "$ctags_s" "$mkxref_s" ">=" 20
    goal "ctags / mkxref -j 1" "$ctags_s" "$mkxref_one_s" ">=" 20
else
    echo "   (universal-ctags is not installed: no comparison with it)"
fi

if [ ${#trees[@]} -gt 0 ]; then
    # Each tree in one word, from a directory that reaches it through a link
    # (the top of a search may be a link; the links below it are not
    # entered). The limits walk the same link; the threaded read takes the
    # files that the walk finds, on as many threads as mkxref. ctags is given
    # the same directory.
    for i in "${!trees[@]}"; do
        "$release/bench/read_limit" --names "t$i" >"$work/names.txt"
        run_walk() { "$release/bench/read_limit" --walk-only "t$i"; }
        run_walk_read() { "$release/bench/read_limit" --walk "t$i"; }
        run_threaded_read() { "$release/bench/read_limit" --threads "$threads" --list "$work/names.txt"; }
        echo "== ${trees[$i]} in one word, $rounds rounds, alternating: the walk, the walk and" \
            "the reading, the reading on $threads threads, mkxref 't$i/**/*.c', mkxref -j 1"
        walk_times=() walk_read_times=() threaded_times=() tree_mkxref=() tree_one=()
        run_walk_read >/dev/null
        for ((round = 1; round <= rounds; round++)); do
            walk_times+=("$(elapsed /dev/null run_walk)")
            walk_read_times+=("$(elapsed /dev/null run_walk_read)")
            threaded_times+=("$(elapsed /dev/null run_threaded_read)")
            tree_mkxref+=("$(elapsed /dev/null "$release/mkxref" "t$i/**/*.c")")
            tree_one+=("$(elapsed /dev/null "$release/mkxref" -j 1 "t$i/**/*.c")")
        done
        tree_files=$(grep -c $'^\t' funcs.txt || true)
        tree_kb=$(peak_kb "$release/mkxref" "t$i/**/*.c")
        tree_one_kb=$(peak_kb "$release/mkxref" -j 1 "t$i/**/*.c")
        walk_s=$(median "${walk_times[@]}")
        walk_read_s=$(median "${walk_read_times[@]}")
        threaded_s=$(median "${threaded_times[@]}")
        tree_s=$(median "${tree_mkxref[@]}")
        tree_one_s=$(median "${tree_one[@]}")
        echo "   $(wc -l <"$work/names.txt") .c files found by the walk; $tree_files entry lines"
        seconds_row() { # NAME SECONDS [PEAK_KB]
            awk -v n="$1" -v s="$2" -v k="${3:-}" 'BEGIN {
                printf "   %-44s %7.3f s", n, s; if (k != "") printf " %8.1f MB peak", k / 1024; printf "\n" }'
        }
        seconds_row "the walk (one thread)" "$walk_s"
        seconds_row "the walk and the reading (one thread)" "$walk_read_s"
        seconds_row "the reading ($threads threads)" "$threaded_s"
        seconds_row "mkxref t/**/*.c ($threads threads)" "$tree_s" "$tree_kb"
        seconds_row "mkxref -j 1 t/**/*.c" "$tree_one_s" "$tree_one_kb"
        limit=$(awk -v a="$threaded_s" -v b="$walk_s" 'BEGIN { printf "%.6f", a + b }')
        goal "mkxref / (reading on $threads threads + walk)" "$tree_s" "$limit" "<=" 3
        goal "mkxref -j 1 / mkxref" "$tree_one_s" "$tree_s" ">=" 4
        goal "mkxref -j 1 / (walk and reading)" "$tree_one_s" "$walk_read_s" "<=" 1.6
        awk -v k="$tree_kb" 'BEGIN {
            printf "   %-44s %7.1f MB (goal < 32 MB: %s)\n", "mkxref peak memory", k / 1024,
                   k < 32 * 1024 ? "met" : "NOT MET" }'
        echo "   (the goals are set for the whole Linux tree)"
        if [ "$have_ctags" = 1 ]; then
            echo "== ${trees[$i]}: $tree_rounds rounds, alternating: mkxref 't$i/**/*.c', ctags -R --languages=C t$i"
            tree_mkxref=() tree_ctags=()
            for ((round = 1; round <= tree_rounds; round++)); do
                tree_mkxref+=("$(elapsed /dev/null "$release/mkxref" "t$i/**/*.c")")
                tree_ctags+=("$(elapsed /dev/null ctags -R --languages=C -f "$work/tags" "t$i")")
            done
            ctags_tree_kb=$(peak_kb ctags -R --languages=C -f "$work/tags" "t$i")
            seconds_row "mkxref t/**/*.c" "$(median "${tree_mkxref[@]}")" "$tree_kb"
            seconds_row "ctags -R --languages=C" "$(median "${tree_ctags[@]}")" "$ctags_tree_kb"
            ratio "ctags -R / mkxref" "$(median "${tree_ctags[@]}")" "$(median "${tree_mkxref[@]}")"
        fi
        rm -f funcs.txt
    done
fi

echo "== mkxref's peak memory by the size of one file"
cat "${sources[@]}" >"$work/one.c"
head -c 1000000 "$work/one.c" >"$work/run/small.c"
rm -f "$work/run/big.c"
while [ "$(stat -c %s "$work/run/big.c" 2>/dev/null || echo 0)" -lt $((big_megabytes * 1000000)) ]; do
    cat "$work/one.c" >>"$work/run/big.c"
done
truncate -s $((big_megabytes * 1000000)) "$work/run/big.c"
rm -f "$work/one.c"
small_kb=$(peak_kb "$release/mkxref" small.c)
big_kb=$(peak_kb "$release/mkxref" big.c)
awk -v k="$small_kb" 'BEGIN { printf "   %-28s %8.1f MB peak\n", "one file of 1 MB", k / 1024 }'
awk -v k="$big_kb" -v m="$big_megabytes" \
    'BEGIN { printf "   %-28s %8.1f MB peak\n", "one file of " m " MB", k / 1024 }'
rm -f "$work/run/big.c" "$work/run/small.c" "$work/run/funcs.txt"

echo "== defjump on an index of 1,000,000 entries, against grep -F"
mkdir "$work/find"
awk 'BEGIN { for (s = 0; s < 1000; s++) {
                 print "src" s ".c:"
                 for (i = 0; i < 1000; i++) print "fn_" s "_" i, i + 1 } }' |
    "$debug/tests/reference/make_index" >"$work/find/funcs.txt"
: >"$work/find/src777.c"  # the file of the match, which defjump checks before it starts the editor
index_bytes=$(stat -c %s "$work/find/funcs.txt")
echo "   index: $(awk -v b="$index_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB"
export DEFJUMPEDIT="/bin/true %s"
cd "$work/find"
patterns=("fn_777_776" "fn_777_776*" "fn_77[7]_776" "*_777_776")
labels=("exact name" "'*' pattern, one match" "class pattern" "leading '*' (no prefix)")
grep_times=()
declare -A pattern_times
for ((round = 1; round <= rounds; round++)); do
    grep_times+=("$(elapsed "$work/out" grep -F fn_777_776 funcs.txt)")
    for i in "${!patterns[@]}"; do
        pattern_times[$i]+=" $(elapsed "$work/out" "$release/defjump" "${patterns[$i]}")"
    done
done
if ! "$release/defjump" "${patterns[0]}" </dev/null; then
    echo "bench: defjump did not start the editor" >&2
    exit 1
fi
grep_s=$(median "${grep_times[@]}")
awk -v s="$grep_s" -v b="$index_bytes" \
    'BEGIN { printf "   %-28s %9.4f s %9.0f MB/s\n", "grep -F fn_777_776", s, b / s / 1e6 }'
for i in "${!patterns[@]}"; do
    # shellcheck disable=SC2086
    s=$(median ${pattern_times[$i]})
    awk -v n="${labels[$i]}" -v p="${patterns[$i]}" -v s="$s" -v g="$grep_s" \
        'BEGIN { printf "   defjump %-24s %-14s %9.4f s  %5.2f x grep\n", n, p, s, s / g }'
done
echo "   (goal: at most 2 x grep; the editor is /bin/true)"

cd "$source_dir"
if [ "$micro" = 1 ] && [ -x "$release/bench/micro_bench" ]; then
    echo "== micro-benchmarks"
    "$release/bench/micro_bench" --benchmark_min_time=0.2 2>&1 | sed 's/^/   /'
fi
