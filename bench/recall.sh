#!/usr/bin/env bash
# The recall of mkxref on real code: the share of the functions that
# universal-ctags lists (ctags --kinds-C=f, read as C) that funcs.txt holds
# too, counted as file and name pairs, with funcs.txt read back as the finder
# reads it (bench/list_entries); and the false entries, the pairs that
# funcs.txt holds and ctags does not list. With --baseline, also the pairs
# that another mkxref finds and this one does not, and those it finds that
# this one does not: what a change of the scan lost and gained.
#
#   bench/recall.sh [--release DIR] [--baseline MKXREF] [--misses N] PATH...
#
# Each PATH is a .c or .h file or a directory, whose .c files and whose .h
# files are taken (not those under a directory whose name begins with '.'),
# each kind reported on its own.
# The measured programs come from build/default (configured and built when
# missing; --release DIR takes those of another build directory). --misses N
# lists up to N of the pairs that ctags finds and mkxref does not, and of the
# false entries (default 10). File names with a blank, TAB or other control character are left out
# on both sides, since funcs.txt cannot hold them.
# Temporary files go to a directory under $TMPDIR, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

release=$source_dir/build/default
baseline=""
misses=10
paths=()
while [ $# -gt 0 ]; do
    case "$1" in
    --release) release=$(realpath "$2"); shift 2 ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
    --misses) misses=$2; shift 2 ;;
    -*)
        sed -n '/^#   bench/p' "$0" | sed 's/^# *//' >&2
        exit 2
        ;;
    *) paths+=("$(realpath "$1")"); shift ;;
    esac
done
if [ ${#paths[@]} -eq 0 ]; then
    sed -n '/^#   bench/p' "$0" | sed 's/^# *//' >&2
    exit 2
fi
if ! command -v ctags >/dev/null || ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    echo "recall: universal-ctags is not installed (Debian package universal-ctags)" >&2
    exit 1
fi
if [ ! -x "$release/mkxref" ] || [ ! -x "$release/bench/list_entries" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --target mkxref list_entries >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xref-recall.XXXXXX")
trap 'rm -rf "$work"' EXIT

# pairs_of MKXREF LIST OUTPUT: the sorted file and name pairs that MKXREF
# writes for the files of LIST (absolute names, one a line); its messages
# (the warnings of text lost in an unclosed construct) go to OUTPUT.err.
pairs_of() {
    rm -rf "$work/run"
    mkdir "$work/run"
    (cd "$work/run" && xargs -d '\n' -n 1000 "$1" -a <"$2" >/dev/null 2>"$3.err")
    (cd "$work/run" && "$release/bench/list_entries") | LC_ALL=C sort -u >"$3"
}

for path in "${paths[@]}"; do
    for kind in c h; do
        list=$work/files.txt
        if [ -d "$path" ]; then
            find "$path" -name "*.$kind" -type f -not -path '*/.*' | LC_ALL=C sort >"$work/all.txt"
        elif [ "${path##*.}" = "$kind" ]; then
            printf '%s\n' "$path" >"$work/all.txt"
        else
            continue
        fi
        [ -s "$work/all.txt" ] || continue
        LC_ALL=C grep -v '[[:cntrl:] ]' "$work/all.txt" >"$list" || true
        left_out=$(($(wc -l <"$work/all.txt") - $(wc -l <"$list")))

        pairs_of "$release/mkxref" "$list" "$work/ours.txt"
        # A .h file is read as C too (ctags takes it for C++ by itself).
        ctags --language-force=C --kinds-C=f -x --_xformat='%F	%N' -L "$list" 2>/dev/null |
            LC_ALL=C sort -u >"$work/ctags.txt"
        ctags_pairs=$(wc -l <"$work/ctags.txt")
        both=$(LC_ALL=C comm -12 "$work/ctags.txt" "$work/ours.txt" | wc -l)
        only_ours=$(LC_ALL=C comm -13 "$work/ctags.txt" "$work/ours.txt" | wc -l)

        note=""
        [ "$left_out" -gt 0 ] && note=" ($left_out left out)"
        echo "== $path, .$kind files: $(wc -l <"$list")$note"
        awk -v b="$both" -v c="$ctags_pairs" -v o="$only_ours" 'BEGIN {
            printf "   ctags lists %d functions; funcs.txt holds %d of them: recall %.2f %%\n", c, b, c ? 100 * b / c : 100
            printf "   false entries: funcs.txt holds %d pairs that ctags does not list\n", o }'
        warnings=$(grep -c ': warning: unclosed' "$work/ours.txt.err" || true)
        echo "   mkxref warned of text lost in an unclosed construct in $warnings files:"
        sed -n 's/.*: warning: unclosed \(.*\); the rest.*/\1/p' "$work/ours.txt.err" | sort | uniq -c |
            sort -rn | sed 's/^ */     /'
        if [ "$misses" -gt 0 ] && [ "$both" -lt "$ctags_pairs" ]; then
            echo "   missing (up to $misses):"
            LC_ALL=C comm -23 "$work/ctags.txt" "$work/ours.txt" | sed -n "1,${misses}p" | sed 's/^/     /'
        fi
        if [ "$misses" -gt 0 ] && [ "$only_ours" -gt 0 ]; then
            echo "   false entries (up to $misses):"
            LC_ALL=C comm -13 "$work/ctags.txt" "$work/ours.txt" | sed -n "1,${misses}p" | sed 's/^/     /'
        fi
        if [ -n "$baseline" ]; then
            pairs_of "$baseline" "$list" "$work/base.txt"
            lost=$(LC_ALL=C comm -23 "$work/base.txt" "$work/ours.txt" | wc -l)
            gained=$(LC_ALL=C comm -13 "$work/base.txt" "$work/ours.txt" | wc -l)
            echo "   against $baseline: $lost pairs lost, $gained gained"
            if [ "$misses" -gt 0 ]; then
                LC_ALL=C comm -23 "$work/base.txt" "$work/ours.txt" | sed -n "1,${misses}p" |
                    sed 's/^/     lost: /'
            fi
        fi
    done
done
