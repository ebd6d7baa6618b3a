#!/usr/bin/env bash
# The language server's speed and memory against its bounds, in one run on
# one index, alternating round by round and printing medians:
#
#   - defjump -l NAME, the whole process, on an index of --entries entries
#     (1,000 sections of equal size, each a C file that exists and defines
#     its functions, one a line);
#   - a client session with defjump-lsp on the same index (bench/lsp_session):
#     from the server's start through initialize, initialized and didOpen to
#     the answer to the first definition request; then the median of
#     --later further definition requests; and the server's peak resident
#     memory;
#
# and checks the bounds: the first definition at most 10 times defjump -l,
# a later one at most half of defjump -l, the memory at most 3 times the
# index file's size. The memory counted is what the index costs: the peak
# less that of the same session on an index of one entry (about 3 MB: the
# program, the C library, the stacks), which no index can go below; the
# whole peak is shown beside it.
#
#   bench/lsp.sh [--entries N] [--tree DIR] [--rounds N] [--later N] [--no-build]
#                [--release DIR]
#
# --tree DIR measures on a real tree instead: its funcs.txt (made with
# mkxref '**/*.c' at its top when it has none), the name of the entry in the
# middle of the index, and a document at the tree's top that calls it
# (written there for the run and removed at the end).
#
# The measured programs are those of build/default (configured and built
# unless --no-build is given). Temporary files go to a directory under
# $TMPDIR, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

entries=1000000
tree=""
rounds=9
later=50
release=$source_dir/build/default
build=1
while [ $# -gt 0 ]; do
    case "$1" in
    --entries) entries=$2; shift 2 ;;
    --tree) tree=$(realpath "$2"); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --later) later=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --release) release=$(realpath "$2"); shift 2 ;;
    *)
        sed -n '/^#   bench/p' "$0" | sed 's/^# *//' >&2
        exit 2
        ;;
    esac
done

if [ "$build" = 1 ]; then
    echo "== building the measured programs (build/default)"
    cmake --preset default >/dev/null
    cmake --build --preset default >/dev/null
fi
for program in "$release/defjump" "$release/defjump-lsp" "$release/bench/lsp_session"; do
    if [ ! -x "$program" ]; then
        echo "bench: $program is missing" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/xref-lsp-bench.XXXXXX")
document=""
trap 'rm -rf "$work"; [ -z "$document" ] || rm -f "$document"' EXIT

if [ -n "$tree" ]; then
    cd "$tree"
    if [ ! -e funcs.txt ]; then
        echo "== indexing $tree"
        "$release/mkxref" '**/*.c' >/dev/null 2>&1
    fi
    count=$("$release/defjump" -l '*' | wc -l)
    name=$("$release/defjump" -l '*' | sed -n "$((count / 2))p" | sed 's/.*://')
    folder=$tree
    document=$tree/.lsp-bench-main.c
    echo "== the index of $tree: $count entries"
else
    per_file=$((entries / 1000))
    echo "== an index of $((per_file * 1000)) entries in 1,000 files"
    cd "$work"
    awk -v n="$per_file" 'BEGIN { for (s = 0; s < 1000; s++) {
                     print "src" s ".c:"
                     for (i = 0; i < n; i++) print "fn_" s "_" i, i + 1 } }' |
        "$source_dir/build/default/tests/reference/make_index" >funcs.txt
    awk -v n="$per_file" 'BEGIN { for (s = 0; s < 1000; s++) { f = "src" s ".c"
                     for (i = 0; i < n; i++) printf "int fn_%d_%d(void) { return 0; }\n", s, i > f
                     close(f) } }'
    name="fn_777_$((per_file - 1))"
    folder=$work
    document=$work/main.c
fi
printf 'int main(void)\n{\n    return %s();\n}\n' "$name" >"$document"
index_bytes=$(stat -c %s funcs.txt)
echo "   index: $(awk -v b="$index_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB; the name: $name"
cd "$work"

# The baseline: one entry.
mkdir base
printf 'src0.c:\nfn_0_0 1\n' | "$source_dir/build/default/tests/reference/make_index" >base/funcs.txt
printf 'int fn_0_0(void) { return 0; }\n' >base/src0.c
printf 'int main(void)\n{\n    return fn_0_0();\n}\n' >base/main.c

elapsed() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 </dev/null
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "== $rounds rounds, alternating: defjump -l $name, a defjump-lsp session"
cd "$folder"
"$release/defjump" -l "$name" >/dev/null  # the page cache is warm from here on
list_times=()
first_times=()
later_times=()
peaks=()
base_peaks=()
for ((round = 1; round <= rounds; round++)); do
    list_times+=("$(elapsed "$release/defjump" -l "$name")")
    read -r first later_s peak < <("$release/bench/lsp_session" "$release/defjump-lsp" "$folder" \
        "$document" 2 12 "$later" 2>/dev/null)
    first_times+=("$first")
    later_times+=("$later_s")
    peaks+=("$peak")
    read -r _ _ peak < <("$release/bench/lsp_session" "$release/defjump-lsp" "$work/base" \
        "$work/base/main.c" 2 12 1 2>/dev/null)
    base_peaks+=("$peak")
done
list_s=$(median "${list_times[@]}")
first_s=$(median "${first_times[@]}")
later_s=$(median "${later_times[@]}")
peak_kb=$(median "${peaks[@]}")
base_kb=$(median "${base_peaks[@]}")
awk -v l="$list_s" -v f="$first_s" -v t="$later_s" -v p="$peak_kb" -v z="$base_kb" -v b="$index_bytes" 'BEGIN {
    printf "   %-44s %9.4f s\n", "defjump -l NAME", l
    printf "   %-44s %9.4f s  %5.2f x defjump -l  (bound 10)\n", "start to the first definition answer", f, f / l
    printf "   %-44s %9.6f s  %5.3f x defjump -l  (bound 0.5)\n", "a later definition (median)", t, t / l
    printf "   %-44s %9.1f MB %5.2f x the index\n", "peak resident memory of the server", p / 1024, p * 1024 / b
    printf "   %-44s %9.1f MB\n", "the same on an index of one entry", z / 1024
    printf "   %-44s %9.1f MB %5.2f x the index  (bound 3)\n", "what the index costs (the difference)", (p - z) / 1024, (p - z) * 1024 / b
    ok = (f <= 10 * l) && (t <= 0.5 * l) && ((p - z) * 1024 <= 3 * b)
    print ok ? "   every bound holds" : "   A BOUND IS MISSED"
    exit ok ? 0 : 1 }'
