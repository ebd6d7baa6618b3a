#!/usr/bin/env bash
# A new user's run with a real editor: mkxref indexes a C file, defjump is
# started in a terminal (a tmux pane) with DEFJUMPEDIT set as the README says
# for vim, and vim shows the defining file with the cursor on the line of the
# definition. Quitting vim with status 5 makes defjump end with status 5.
set -u

session_name=defjump-vim
required_tools="tmux vim"
source "$(dirname "$0")/../tmux_session.sh" "$@"
vim_path=$(command -v vim)

definition_is_shown() {
    screen | grep -q '^int parse_args(int argc, char \*\*argv)$'
}

file_is_written() {
    [ -s "$1" ]
}

# The source: parse_args is defined on line 40, below the first screenful.
mkdir -p "$work/project" "$work/home"
{
    echo '/* A small program to jump around in. */'
    echo '#include <stdio.h>'
    for i in $(seq 3 34); do
        echo "/* filler line $i */"
    done
    echo 'int main(int argc, char **argv)'
    echo '{'
    echo '    return parse_args(argc, argv);'
    echo '}'
    echo ''
    echo 'int parse_args(int argc, char **argv)'
    echo '{'
    echo '    return argc > 1 && argv[1][0] == 0;'
    echo '}'
} >"$work/project/main.c"
[ "$(sed -n 40p "$work/project/main.c")" = 'int parse_args(int argc, char **argv)' ] ||
    fail "the source is not laid out as intended"

# shellcheck disable=SC2086 # the runner may be several words
(cd "$work/project" && $runner "$mkxref" main.c >/dev/null) || fail "mkxref failed"
printf '\r\nmain.c:\r\n\tmain                       35\r\n\tparse_args                 40;\r\n' \
    >"$work/expected-index"
cmp -s "$work/expected-index" "$work/project/funcs.txt" || fail "mkxref wrote an unexpected index"

cat >"$work/run.sh" <<RUN
cd "$work/project" || exit 2
export HOME="$work/home"
export DEFJUMPEDIT="$vim_path +%d %s"
$runner "$defjump" 'parse_*'
echo \$? >"$work/status.txt"
RUN
printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"

tmux -L "$server" -f "$work/tmux.conf" new-session -d -x 80 -y 24 "bash $work/run.sh" ||
    fail "tmux could not start"

wait_until "vim to show the definition" definition_is_shown

# The line under the cursor on the screen is the definition.
cursor_y=$(tmux -L "$server" display -p '#{cursor_y}')
cursor_text=$(screen | sed -n "$((cursor_y + 1))p")
[ "$cursor_text" = 'int parse_args(int argc, char **argv)' ] ||
    fail "the cursor's screen line is '$cursor_text'"

# And vim itself says so.
tmux -L "$server" send-keys Escape
tmux -L "$server" send-keys ":call writefile([expand('%') . ':' . line('.')], '$work/cursor.txt')" Enter
wait_until "vim to write the cursor position" file_is_written "$work/cursor.txt"
[ "$(cat "$work/cursor.txt")" = "main.c:40" ] ||
    fail "vim's buffer and cursor line are $(cat "$work/cursor.txt"), expected main.c:40"

tmux -L "$server" send-keys ':cquit 5' Enter
wait_until "defjump to end" file_is_written "$work/status.txt"
[ "$(cat "$work/status.txt")" = 5 ] || fail "exit status $(cat "$work/status.txt"), expected 5"

echo "passed"
