#!/usr/bin/env bash
# Whose the new index is. With -a a link named funcs.txt is followed only
# when the link and the file it leads to both belong to the user running
# mkxref (root too is held to this); otherwise "can't open funcs.txt", status
# 1, everything as it was. The new file has the owner, group and permission
# bits of the file read with -a; when none was read, the user's own owner and
# group (not a setgid directory's) and 0666 less the umask. What the user may
# not give is taken away: a group that cannot be given loses the group's
# bits, an owner that cannot be given the write bits of group and others.
#
# The attack: root runs mkxref -a in a setgid directory of nobody's, where
# nobody made funcs.txt a link to a secret of root's (0640, as /etc/shadow);
# a copy of it under nobody's group would let nobody read it. Needs root and
# setpriv.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "skipped: needs root, setpriv and a user nobody"
    exit 77
fi
nobody_group=$(id -gn nobody)
chmod 755 "$work"
cp "$mkxref" "$work/mkxref"
chmod 755 "$work/mkxref"
mkxref=$work/mkxref
as_nobody() {
    # shellcheck disable=SC2086 # the runner may be several words
    setpriv --reuid=nobody --regid="$nobody_group" --clear-groups -- $runner "$mkxref" "$@"
}
source_text=$'\n\n\n\n\n\nvoid\nsetup(void)\n{\n}\n'
old_text=$'\r\nold.c:\r\n\told                         3;\r\n'
section=$'\r\nextra.c:\r\n\tsetup                       8;\r\n'
umask 022

# A directory of nobody's, setgid to nobody's group, that anyone may write.
new_directory() { # name
    local dir=$work/$1
    mkdir "$dir"
    printf '%s' "$source_text" >"$dir/extra.c"
    chown nobody:"$nobody_group" "$dir" "$dir/extra.c"
    chmod 2777 "$dir"
    cd "$dir" || fail "no directory $1"
}
attributes() { # file: owner, group and bits as stat gives them
    stat -c '%U %G %a' "$1"
}
expect_attributes() { # expected label
    local actual
    actual=$(attributes funcs.txt)
    [ "$actual" = "$1" ] || fail "$2: funcs.txt is $actual, expected $1"
}

printf 'root:$6$salt$hash:19000:0:99999:7:::\n' >"$work/secret"
chmod 640 "$work/secret"
cp "$work/secret" "$work/secret-before"

# The attack, with -a: refused.
new_directory attack
setpriv --reuid=nobody --regid="$nobody_group" --clear-groups -- ln -s "$work/secret" funcs.txt
run_mkxref -a extra.c >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" = 1 ] || fail "root's -a through nobody's link: exit status $status, expected 1"
expect_same_bytes <(printf "can't open funcs.txt\n") "$work/stderr" "root's -a through nobody's link"
expect_same_bytes /dev/null "$work/stdout" "root's -a through nobody's link: standard output"
[ -L funcs.txt ] || fail "root's -a through nobody's link: the link is gone"
expect_same_bytes "$work/secret-before" "$work/secret" "root's -a through nobody's link: the secret"
expect_no_temporary_file . "root's -a through nobody's link"

# Without -a the link is replaced; nothing was read: the new file is root's,
# with root's group, not the directory's.
run_mkxref extra.c >/dev/null || fail "root's run over nobody's link failed"
[ ! -L funcs.txt ] || fail "the link was not replaced"
expect_same_bytes <(printf '%s' "$section") funcs.txt "root's run over nobody's link: funcs.txt"
expect_attributes "root root 644" "root's run over nobody's link"
expect_same_bytes "$work/secret-before" "$work/secret" "root's run over nobody's link: the secret"

# Root's -a on nobody's own index there: the new one is nobody's again.
new_directory nobodys-index
printf '%s' "$old_text" >funcs.txt
chown nobody:"$nobody_group" funcs.txt
chmod 640 funcs.txt
run_mkxref -a extra.c >/dev/null || fail "root's -a on nobody's index failed"
expect_same_bytes <(printf '%s%s' "$old_text" "$section") funcs.txt "root's -a on nobody's index"
expect_attributes "nobody $nobody_group 640" "root's -a on nobody's index"

# Root's -a through root's own link to root's own index: followed, and the
# new file takes the bits of the file it leads to.
new_directory roots-link
printf '%s' "$old_text" >"$work/roots-index"
chmod 604 "$work/roots-index"
ln -s "$work/roots-index" funcs.txt
run_mkxref -a extra.c >/dev/null || fail "root's -a through root's link failed"
expect_same_bytes <(printf '%s%s' "$old_text" "$section") funcs.txt "root's -a through root's link"
expect_attributes "root root 604" "root's -a through root's link"

# Nobody's -a through nobody's own link to root's index: refused.
new_directory nobodys-link
printf '%s' "$old_text" >"$work/roots-readable"
chmod 644 "$work/roots-readable"
setpriv --reuid=nobody --regid="$nobody_group" --clear-groups -- ln -s "$work/roots-readable" funcs.txt
(as_nobody -a extra.c >/dev/null 2>"$work/stderr")
status=$?
[ "$status" = 1 ] || fail "nobody's -a through a link to root's index: exit status $status, expected 1"
expect_same_bytes <(printf "can't open funcs.txt\n") "$work/stderr" \
    "nobody's -a through a link to root's index"

# Nobody's -a on root's index that anyone may write: nobody cannot give the
# new file root as its owner nor root's group: the group's bits and the write
# bits of others go.
new_directory in-roots-index
printf '%s' "$old_text" >funcs.txt
chgrp root funcs.txt
chmod 666 funcs.txt
(as_nobody -a extra.c >/dev/null) || fail "nobody's -a on root's writable index failed"
expect_same_bytes <(printf '%s%s' "$old_text" "$section") funcs.txt "nobody's -a on root's index"
expect_attributes "nobody $nobody_group 604" "nobody's -a on root's index"

# The same with the index in nobody's group: the group can be given, the
# owner cannot.
new_directory in-roots-index-of-nobodys-group
printf '%s' "$old_text" >funcs.txt
chgrp "$nobody_group" funcs.txt
chmod 666 funcs.txt
(as_nobody -a extra.c >/dev/null) || fail "nobody's -a on root's index of nobody's group failed"
expect_attributes "nobody $nobody_group 644" "nobody's -a on root's index of nobody's group"

# Nobody's plain run in the setgid directory of another group (root's): the
# user's own group, not the directory's.
new_directory setgid-of-root
chgrp root .
(as_nobody extra.c >/dev/null) || fail "nobody's run in a setgid directory of root's group failed"
expect_attributes "nobody $nobody_group 644" "nobody's run in a setgid directory of root's group"
cd "$work" || fail "no work directory"
echo "passed"
