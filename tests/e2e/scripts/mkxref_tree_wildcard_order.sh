#!/usr/bin/env bash
# The order in which a tree wildcard ('**/*.c') gives its names, on a tree
# with several files and directories on every level: a directory's own
# names first, in the directory's order, then its subdirectories one by one
# in the directory's order, depth first; no directory whose name begins with
# '.', no link to a directory. The expected order is read off the directories
# with ls -f, which lists each in its own order.
set -u

source "$(dirname "$0")/../script_support.sh" "$@"
case "$mkxref" in
*.exe) echo "skipped: the directory order of ls -f is a POSIX matter"; exit 77 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/mkxref-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# Three levels of directories, files and other names on each.
for a in alpha beta gamma; do
    for b in one two; do
        mkdir -p "src/$a/$b/deep"
        for f in x y z w; do
            printf 'int %s_%s_%s(void) {}\n' "$a" "$b" "$f" >"src/$a/$b/$f.c"
        done
        printf 'int deep_%s_%s(void) {}\n' "$a" "$b" >"src/$a/$b/deep/d.c"
        echo text >"src/$a/$b/notes.txt"
    done
    printf 'int %s(void) {}\n' "$a" >"src/$a/$a.c"
done
for f in main util io; do
    printf 'int %s(void) {}\n' "$f" >"src/$f.c"
done
mkdir -p src/.git src/alpha/.cache
echo 'int hidden(void) {}' >src/.git/h.c
echo 'int cached(void) {}' >src/alpha/.cache/c.c
echo 'int dotted(void) {}' >src/.dotted.c
ln -s alpha src/linked
ln -s ../src/main.c src/beta/main_link.c

# walk DIR: the names that the tree search is to give for DIR ("" or ending
# in /), each on a line.
walk() {
    local dir=$1 name
    local subdirectories=()
    while IFS= read -r name; do
        case "$name" in .*) continue ;; esac
        if [ -d "$dir$name" ] && [ ! -L "$dir$name" ]; then
            subdirectories+=("$name")
        elif [ -f "$dir$name" ] && [[ $name == *.c ]]; then
            printf '%s\n' "$dir$name"
        fi
    done < <(ls -f "${dir:-.}")
    for name in "${subdirectories[@]}"; do
        walk "$dir$name/"
    done
}

failed=0
check() { # WORD DIR
    local expected actual
    expected=$(walk "$2")
    # shellcheck disable=SC2086 # the runner may be several words
    actual=$($runner "$mkxref" "$1" | sed -n 's/^ *\(.*\): *[0-9]* of *[0-9]* files$/\1/p')
    if [ "$actual" != "$expected" ]; then
        echo "FAILED: $1 gives its names in another order"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | head -n 20
        failed=1
    fi
    [ -n "$actual" ] || { echo "FAILED: $1 gives no name"; failed=1; }
}
check '**/*.c' ""
check 'src/**/*.c' "src/"
check 'src/beta/**/*.c' "src/beta/"

[ $failed = 0 ] && echo "passed"
exit $failed
