#!/usr/bin/env bash
# defjump -l writes its list raw where another program reads it, but on a
# terminal (a tmux pane) it shows each control byte of a file name as ^X, and
# in a UTF-8 locale a C1 control (C2 9B, the terminal's CSI) as cat -v shows
# it, as the menu does: an index from elsewhere cannot move the cursor or
# clear the screen by being listed.
set -u

session_name=defjump-list
capture_options="-N -S -"
required_tools="tmux"
source "$(dirname "$0")/../tmux_session.sh" "$@"

status_is_written() {
    [ -s "$work/status.txt" ]
}

printf '\r\nsrc/a\033[2J.c:\r\n\tparse_args                 40;\r\n' >"$work/funcs.txt"
printf '\r\nb\033[1A.c:\r\n\tparse_line                 33;\r\n' >>"$work/funcs.txt"
printf '\r\nc\302\233[2J.c:\r\n\tparse_c1                    7;\r\n' >>"$work/funcs.txt"
mkdir "$work/src"
: >"$work/$(printf 'src/a\033[2J.c')"
: >"$work/$(printf 'b\033[1A.c')"
: >"$work/$(printf 'c\302\233[2J.c')"

# Through a pipe the bytes go out as they are.
# shellcheck disable=SC2086 # the runner may be several words
(cd "$work" && $runner "$defjump" -l 'parse_*' >"$work/piped.txt") || fail "defjump -l failed"
printf 'src/a\033[2J.c:40:parse_args\nb\033[1A.c:33:parse_line\nc\302\233[2J.c:7:parse_c1\n' \
    >"$work/expected.txt"
cmp -s "$work/expected.txt" "$work/piped.txt" || fail "the piped list differs"

cat >"$work/run.sh" <<RUN
cd "$work" || exit 2
LC_ALL=C.UTF-8 $runner "$defjump" -l 'parse_*'
echo \$? >status.txt
RUN
printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"
tmux -L "$server" -f "$work/tmux.conf" new-session -d -x 80 -y 10 "bash $work/run.sh" ||
    fail "tmux could not start"
wait_until "defjump to end" status_is_written
[ "$(cat "$work/status.txt")" = 0 ] || fail "exit status $(cat "$work/status.txt")"
expected_screen=$(printf '%s\n' 'src/a^[[2J.c:40:parse_args' 'b^[[1A.c:33:parse_line' \
    'cM-BM-^[[2J.c:7:parse_c1')
[ "$(screen | head -n 3 | sed 's/ *$//')" = "$expected_screen" ] ||
    fail "the terminal shows another list"
echo "passed"
