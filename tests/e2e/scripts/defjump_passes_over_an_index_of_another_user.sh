#!/usr/bin/env bash
# The index is looked up from the current directory upwards. Above the
# current directory, a funcs.txt is opened and judged by what was opened: it
# is passed over, with "defjump: DIR/funcs.txt passed over: another user may
# write it" on standard error, when it belongs neither to the user running
# defjump nor to root, when others may write it, or when its group may and
# that group is not the user's effective group; a link must belong to the
# user or root and still lead to the file opened. The search goes on above
# it. In the current directory the index is used whoever owns it. Last, a
# race: another user swaps the names of an index of theirs and one of root's
# in a directory they may write, 2,000 times while root looks the index up;
# root's list never shows their entry. Needs root, to give files to another
# user (nobody), and setpriv to run as them.
set -u

source "$(dirname "$0")/../script_support.sh" "$@"
case "$defjump" in
*.exe) echo "skipped: file owners are a POSIX matter here"; exit 77 ;;
esac
if [ "$(id -u)" != 0 ] || ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null 2>&1; then
    echo "skipped: needs root, setpriv and a user nobody to give files away"
    exit 77
fi
nobody=$(id -u nobody)
nobody_group=$(id -g nobody)

work=$(mktemp -d "${TMPDIR:-/tmp}/defjump-owner.XXXXXX")
swapper=""
trap '[ -n "$swapper" ] && kill "$swapper" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0

index() { # FILE NAME LINE: a one-entry index
    printf '%s:\n%s %s\n' "$1" "$2" "$3" | "$make_index"
}
passed_over() { # DIR: the message for the index in DIR
    printf 'defjump: %sfuncs.txt passed over: another user may write it' "$1"
}

# list DIRECTORY EXPECTED DESCRIPTION [COMMAND PREFIX]: defjump -l in
# DIRECTORY, standard error and output together.
list() {
    local actual
    # shellcheck disable=SC2086 # the runner and prefix may be several words
    actual=$(cd "$1" && ${4:-} $runner "$defjump" -l 'f*' 2>&1; echo "status $?")
    if [ "$actual" != "$2" ]; then
        echo "FAILED: $3"
        echo "  expected: $2"
        echo "  actual:   $actual"
        failed=1
    fi
}

# The tree: the top's index, and the sources every index names, so that
# each entry passes the checks of its file.
top=$work/top
mkdir -p "$top/shared/project/src"
for file in top.c shared.c ours.c root.c here.c; do
    : >"$top/$file"
    : >"$top/shared/$file"
    : >"$top/shared/project/$file"
    : >"$top/shared/project/src/$file"
    : >"$work/$file"
done
index top.c f 1 >"$top/funcs.txt"
here=$top/shared/project/src
top_line=../../../top.c:1:f

index shared.c f 2 >"$top/shared/funcs.txt"
chown nobody "$top/shared/funcs.txt"
list "$here" "$(passed_over ../../; printf '\n%s\nstatus 0' "$top_line")" \
    "someone else's index two levels up is passed over"

# Root's, but anyone may write it (as a copy of an old index of mode 0666).
chown root "$top/shared/funcs.txt"
chmod 666 "$top/shared/funcs.txt"
list "$here" "$(passed_over ../../; printf '\n%s\nstatus 0' "$top_line")" \
    "root's index that others may write is passed over"

# A group may write it: only the user's own effective group is trusted.
chmod 664 "$top/shared/funcs.txt"
chgrp "$nobody_group" "$top/shared/funcs.txt"
list "$here" "$(passed_over ../../; printf '\n%s\nstatus 0' "$top_line")" \
    "an index that another group may write is passed over"
chgrp root "$top/shared/funcs.txt"
list "$here" "$(printf '../../shared.c:2:f\nstatus 0')" \
    "an index that the user's own group may write is taken"

# A link of ours to someone else's index.
rm "$top/shared/funcs.txt"
index foreign.c f 3 >"$work/foreign-index"
chown nobody "$work/foreign-index"
ln -s "$work/foreign-index" "$top/shared/funcs.txt"
list "$here" "$(passed_over ../../; printf '\n%s\nstatus 0' "$top_line")" \
    "our link to someone else's index is passed over"

# Someone else's link to our index.
index ours.c f 4 >"$work/our-index"
rm "$top/shared/funcs.txt"
ln -s "$work/our-index" "$top/shared/funcs.txt"
chown -h nobody "$top/shared/funcs.txt"
list "$here" "$(passed_over ../../; printf '\n%s\nstatus 0' "$top_line")" \
    "someone else's link to our index is passed over"

# Someone else's dangling link is passed over too; ours ends the search.
rm "$top/shared/funcs.txt"
ln -s "$work/nowhere" "$top/shared/funcs.txt"
chown -h nobody "$top/shared/funcs.txt"
list "$here" "$(passed_over ../../; printf '\n%s\nstatus 0' "$top_line")" \
    "someone else's dangling link is passed over"
chown -h root "$top/shared/funcs.txt"
list "$here" "$(printf "defjump: can't open funcs.txt\nstatus 1")" \
    "our dangling link ends the search"

# A link of ours to our own index elsewhere is taken.
ln -sf "$work/our-index" "$top/shared/funcs.txt"
list "$here" "$(printf '../../ours.c:4:f\nstatus 0')" "our link to our own index is taken"

# Root's index above is taken.
rm "$top/shared/funcs.txt"
index root.c f 5 >"$top/shared/project/funcs.txt"
list "$here" "$(printf '../root.c:5:f\nstatus 0')" "root's index one level up is taken"

# In the current directory the index is used whoever owns it.
index here.c f 6 >"$here/funcs.txt"
chown nobody "$here/funcs.txt"
chmod 666 "$here/funcs.txt"
list "$here" "$(printf 'here.c:6:f\nstatus 0')" \
    "someone else's index in the current directory is used"
rm "$here/funcs.txt"

# The real user: for nobody, nobody's index above is taken and root's is too,
# but not one of another user (daemon's).
chmod -R a+rX "$top"
chown nobody "$top/shared/project/funcs.txt"
as_nobody="setpriv --reuid=$nobody --regid=$nobody_group --clear-groups --"
list "$here" "$(printf '../root.c:5:f\nstatus 0')" "nobody's own index is taken by nobody" \
    "$as_nobody"
if id daemon >/dev/null 2>&1; then
    chown daemon "$top/shared/project/funcs.txt"
    list "$here" "$(passed_over ../; printf '\n%s\nstatus 0' "$top_line")" \
        "daemon's index is passed over by nobody" "$as_nobody"
fi
rm "$top/shared/project/funcs.txt"

# The race. In shared/, which nobody may write, nobody swaps (rename(2), as
# fast as perl can) root's index there with one of theirs; root looks the
# index up 2,000 times and must never list nobody's entry: each time it sees
# root's, or passes over nobody's (or finds none there) and takes the top's.
chmod 777 "$top/shared"
index shared.c f 2 >"$top/shared/funcs.txt"
index foreign.c f 3 >"$top/shared/theirs"
chown nobody "$top/shared/theirs"
: >"$top/shared/foreign.c"
# shellcheck disable=SC2016 # perl's own variables
$as_nobody perl -e 'chdir $ARGV[0] or die; while (1) {
    rename "funcs.txt", "held"; rename "theirs", "funcs.txt";
    rename "funcs.txt", "theirs"; rename "held", "funcs.txt"; }' "$top/shared" &
swapper=$!
roots=0 passed=0 other=0
for _ in $(seq 1 2000); do
    # shellcheck disable=SC2086 # the runner may be several words
    out=$(cd "$here" && $runner "$defjump" -l 'f*' 2>&1)
    case "$out" in
    ../../shared.c:2:f) roots=$((roots + 1)) ;;
    "$(passed_over ../../)"*"$top_line") passed=$((passed + 1)) ;;
    "$top_line") passed=$((passed + 1)) ;;  # between two renames, no funcs.txt in shared/
    *) other=$((other + 1)); echo "  look-up gave: $out" ;;
    esac
done
kill "$swapper"
wait "$swapper" 2>/dev/null
swapper=""
echo "race: root's index $roots times, nobody's passed over (or none there) $passed times, other $other"
if [ "$other" != 0 ]; then
    echo "FAILED: a look-up during the race listed another index"
    failed=1
fi

[ $failed = 0 ] && echo "passed"
exit $failed
