#!/usr/bin/env bash
# defjump in a terminal (a tmux pane): the menu and the prompt "enter number: "
# are on the screen, with the cursor behind the prompt, while defjump waits
# for the answer and before any editor runs; the answer typed then starts the
# editor on the chosen entry.
set -u

session_name=defjump-pty
capture_options=-N
required_tools="tmux"
source "$(dirname "$0")/../tmux_session.sh" "$@"

prompt_is_shown() {
    screen | grep -q '^enter number: $'
}

status_is_written() {
    [ -s "$work/status.txt" ]
}

printf '\r\nmain.c:\r\n\tparse_args                140;\r\n\r\nutil.c:\r\n\tparse_line                 33;\r\n' \
    >"$work/funcs.txt"
: >"$work/main.c"
: >"$work/util.c"
cat >"$work/run.sh" <<RUN
cd "$work" || exit 2
export DEFJUMPEDIT="$editor %s -l%d"
$runner "$defjump" 'parse*'
echo \$? >status.txt
RUN
printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"

tmux -L "$server" -f "$work/tmux.conf" new-session -d -x 100 -y 20 "bash $work/run.sh" ||
    fail "tmux could not start"

wait_until "the prompt" prompt_is_shown

expected_menu=$(printf '%s\n' \
    'which one? (CR to exit)' \
    '          1:           parse_args in main.c                        ' \
    '          2:           parse_line in util.c                        ' \
    '' \
    'enter number: ')
[ "$(screen | head -n 5)" = "$expected_menu" ] || fail "the menu differs from the expected one"
[ "$(tmux -L "$server" display -p '#{cursor_x} #{cursor_y}')" = "14 4" ] ||
    fail "the cursor is not right behind the prompt"
[ ! -e "$work/editor-argv.txt" ] || fail "the editor ran before an answer was typed"
[ ! -e "$work/status.txt" ] || fail "defjump ended before an answer was typed"

tmux -L "$server" send-keys '2' Enter
wait_until "defjump to end" status_is_written

expected_argv=$(printf 'argv[0]=%s\nargv[1]=util.c\nargv[2]=-l33' "$editor")
[ "$(cat "$work/editor-argv.txt" 2>/dev/null)" = "$expected_argv" ] ||
    fail "the editor's arguments differ: $(cat "$work/editor-argv.txt" 2>/dev/null)"
[ "$(cat "$work/status.txt")" = 0 ] || fail "exit status $(cat "$work/status.txt"), expected 0"

echo "passed"
