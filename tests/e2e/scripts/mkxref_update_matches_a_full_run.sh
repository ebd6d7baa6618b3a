#!/usr/bin/env bash
# The update against a whole run: a tree of real C files (the repository's
# examples, fixtures, the source scan's seeds and the golden cases' sources)
# is indexed with mkxref '**/*.c'; then, round after round, files are edited,
# added and deleted at random, mkxref -u '**/*.c' brings the index up to date,
# and it must hold the same sections, byte for byte, as a whole run over the
# tree as it is then (the order of the appended sections may differ). The
# updates alternate between one thread (-j 1) and the default threads. The log
# names the seed: XREF_UPDATE_SEED=N runs the same rounds again. A larger tree
# given in XREF_UPDATE_TREE (Linux's fs/, say) is copied and run through more
# rounds too; the test command runs on the repository's files alone, so that
# it takes a few seconds.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"
repository=$(cd "$(dirname "$0")/../../.." && pwd)

seed=${XREF_UPDATE_SEED:-$(($(date +%s) % 100000))}
echo "seed $seed (XREF_UPDATE_SEED=$seed runs these rounds again)"
RANDOM=$seed

# The sections of an index, each byte for byte, sorted, one NUL after each.
sorted_sections() { # index
    perl -0777 -ne 'print map { "$_\0" } sort split /(?<=;\r\n)/' "$1"
}

# Names funcs.txt can hold, that the tree search takes.
plain_name() {
    [[ $1 =~ ^[A-Za-z0-9_./+-]+$ ]]
}

# The pool of C texts the rounds take new files and edits from.
pool=$work/pool
mkdir -p "$pool"
n=0
while IFS= read -r -d '' file; do
    n=$((n + 1))
    cp "$file" "$pool/p$n.c"
done < <(find "$repository/examples" "$repository/tests/e2e/fixtures" \
    "$repository/fuzz/corpus/source_scan" "$repository/tests/e2e/cases" \
    -type f \( -name '*.c' -o -path '*/source_scan/*' \) -print0)
mapfile -t pool_files < <(find "$pool" -type f | sort)
[ "${#pool_files[@]}" -gt 20 ] || fail "too few C files in the repository: ${#pool_files[@]}"

# A tree of its own from the pool: the files under a few directories.
make_tree() { # directory
    local i=0 file
    for file in "${pool_files[@]}"; do
        i=$((i + 1))
        local directory=$1/d$((i % 7))
        [ $((i % 3)) = 0 ] && directory=$directory/sub$((i % 5))
        mkdir -p "$directory"
        cp "$file" "$directory/f$i.c"
    done
}

# One random change to the tree in the current directory.
change_something() {
    local files
    mapfile -t files < <(find . -name '*.c' -type f | sed 's|^\./||')
    local count=${#files[@]}
    local file=${files[RANDOM % count]}
    local source=${pool_files[RANDOM % ${#pool_files[@]}]}
    case $((RANDOM % 8)) in
    0 | 1) # lines in front: every definition moves down
        { printf '\n\n\n'; cat "$file"; } >"$work/edited" && cat "$work/edited" >"$file" ;;
    2) # a new definition behind
        printf '\nint added_%s(void)\n{\n    return %s;\n}\n' "$RANDOM" "$RANDOM" >>"$file" ;;
    3) # a line taken out
        local lines
        lines=$(wc -l <"$file")
        [ "$lines" -gt 0 ] && sed -i "$((RANDOM % lines + 1))d" "$file" ;;
    4) # another text
        cat "$source" >"$file" ;;
    5) # a new file, perhaps in a new directory
        local directory
        directory=$(dirname "${files[RANDOM % count]}")
        [ $((RANDOM % 3)) = 0 ] && directory=$directory/new$RANDOM
        mkdir -p "$directory"
        cp "$source" "$directory/n$RANDOM.c" ;;
    6) # a file deleted
        [ "$count" -gt 5 ] && rm -f "$file" ;;
    7) # a file renamed
        [ "$count" -gt 5 ] && mv "$file" "$(dirname "$file")/r$RANDOM.c" ;;
    esac
}

run_rounds() { # label directory rounds changes-per-round
    local label=$1 tree=$2 rounds=$3 changes=$4
    cd "$tree" || fail "$label: no tree"
    run_mkxref "**/*.c" >/dev/null 2>"$work/whole-stderr" || fail "$label: the first whole run failed: $(tail -n 3 "$work/whole-stderr")"
    local round change
    for round in $(seq 1 "$rounds"); do
        for change in $(seq 1 $((RANDOM % changes + 1))); do
            change_something
        done
        local jobs=()
        [ $((round % 2)) = 1 ] && jobs=(-j 1)
        run_mkxref -u "${jobs[@]}" '**/*.c' >"$work/update-stdout" 2>"$work/update-stderr" ||
            fail "$label, round $round: the update failed: $(cat "$work/update-stderr")"
        head -n 1 "$work/update-stdout" | grep -qx 'Updating funcs.txt...' ||
            fail "$label, round $round: the update's first line: $(head -n 1 "$work/update-stdout")"
        cp funcs.txt "$work/updated"
        run_mkxref '**/*.c' >/dev/null 2>&1 || fail "$label, round $round: the whole run failed"
        sorted_sections "$work/updated" >"$work/updated-sections"
        sorted_sections funcs.txt >"$work/whole-sections"
        if ! cmp -s "$work/updated-sections" "$work/whole-sections"; then
            diff <(tr '\0' '\n' <"$work/updated-sections") <(tr '\0' '\n' <"$work/whole-sections") |
                head -n 20
            fail "$label, round $round (seed $seed): the update differs from a whole run"
        fi
        expect_no_temporary_file . "$label, round $round"
        # The next round updates the index that the update wrote.
        cp "$work/updated" funcs.txt
    done
    echo "$label: $rounds rounds, $(find . -name '*.c' | wc -l) files at the end"
}

make_tree "$work/tree"
run_rounds "the repository's C files" "$work/tree" 40 4

large=${XREF_UPDATE_TREE:-}
if [ -n "$large" ]; then
    [ -d "$large" ] || fail "XREF_UPDATE_TREE=$large is no directory"
    # Copied: the rounds change the tree.
    cp -r "$large" "$work/large" || fail "the large tree could not be copied"
    find "$work/large" -name '*.c' -type f | while IFS= read -r file; do
        plain_name "${file#"$work/large/"}" || rm -f "$file"
    done
    run_rounds "a copy of $large" "$work/large" 10 20
else
    echo "no larger tree given (XREF_UPDATE_TREE): its rounds are not run"
fi
echo passed
