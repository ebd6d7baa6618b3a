#!/usr/bin/env bash
# The index is looked up from the current directory upwards. Above the
# current directory, a funcs.txt that belongs neither to the user running
# defjump nor to root is passed over (as one left in a shared directory by
# someone else), and so is a link of ours to someone else's file; the search
# goes on above it. In the current directory the index is used whoever owns
# it. Needs root, to give files to another user (nobody).
set -u

source "$(dirname "$0")/../script_support.sh" "$@"
case "$defjump" in
*.exe) echo "skipped: file owners are a POSIX matter here"; exit 77 ;;
esac
if [ "$(id -u)" != 0 ] || ! id nobody >/dev/null 2>&1; then
    echo "skipped: needs root and a user nobody to give files away"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/defjump-owner.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

index() { # FILE NAME LINE: a one-entry index
    printf '\r\n%s:\r\n\t%-25s%4d;\r\n' "$1" "$2" "$3"
}

# list DIRECTORY EXPECTED DESCRIPTION: defjump -l in DIRECTORY
list() {
    local actual
    # shellcheck disable=SC2086 # the runner may be several words
    actual=$(cd "$1" && $runner "$defjump" -l 'f*' 2>&1; echo "status $?")
    if [ "$actual" != "$2" ]; then
        echo "FAILED: $3"
        echo "  expected: $2"
        echo "  actual:   $actual"
        failed=1
    fi
}

mkdir -p "$work/top/shared/project/src"
index top.c f 1 >"$work/top/funcs.txt"
index shared.c f 2 >"$work/top/shared/funcs.txt"
chown nobody "$work/top/shared/funcs.txt"
list "$work/top/shared/project/src" "$(printf '../../../top.c:1:f\nstatus 0')" \
    "someone else's index two levels up is passed over"

# A link of ours in the shared directory to someone else's index.
rm "$work/top/shared/funcs.txt"
index foreign.c f 3 >"$work/foreign-index"
chown nobody "$work/foreign-index"
ln -s "$work/foreign-index" "$work/top/shared/funcs.txt"
list "$work/top/shared/project/src" "$(printf '../../../top.c:1:f\nstatus 0')" \
    "our link to someone else's index is passed over"

# A link of ours to our own index elsewhere is taken.
index ours.c f 4 >"$work/our-index"
ln -sf "$work/our-index" "$work/top/shared/funcs.txt"
list "$work/top/shared/project/src" "$(printf '../../ours.c:4:f\nstatus 0')" \
    "our link to our own index is taken"

# Root's index above is taken.
rm "$work/top/shared/funcs.txt"
index root.c f 5 >"$work/top/shared/project/funcs.txt"
list "$work/top/shared/project/src" "$(printf '../root.c:5:f\nstatus 0')" \
    "root's index one level up is taken"

# In the current directory the index is used whoever owns it.
index here.c f 6 >"$work/top/shared/project/src/funcs.txt"
chown nobody "$work/top/shared/project/src/funcs.txt"
list "$work/top/shared/project/src" "$(printf 'here.c:6:f\nstatus 0')" \
    "someone else's index in the current directory is used"

[ $failed = 0 ] && echo "passed"
exit $failed
