#!/usr/bin/env bash
# An index from elsewhere whose names hold terminal commands: a file name
# with an OSC 52 sequence (ESC ] 52 ; c ; <base64> BEL, "set the clipboard")
# and one with cursor moves. Shown in the menu in a terminal (a tmux pane
# with set-clipboard on, which takes OSC 52 from the programs in it), it must
# leave tmux's clipboard empty and the cursor where the menu puts it: the
# screen shows the bytes as ^[ and ^G. First the same sequence written raw
# shows that this tmux would take it.
set -u

session_name=defjump-osc52
capture_options=-N
required_tools="tmux base64"
source "$(dirname "$0")/../tmux_session.sh" "$@"

payload=$(printf 'rm -rf ~ #' | base64)
osc=$(printf '\033]52;c;%s\007' "$payload")

buffers() {
    tmux -L "$server" list-buffers -F '#{buffer_name}' 2>/dev/null
}

has_a_buffer() {
    [ -n "$(buffers)" ]
}

prompt_is_shown() {
    screen | grep -q '^enter number: $'
}

status_is_written() {
    [ -s "$work/status.txt" ]
}

printf 'set -g set-clipboard on\nset -g remain-on-exit on\n' >"$work/tmux.conf"

# The control: a raw OSC 52 fills the clipboard of this tmux.
printf '%s' "$osc" >"$work/raw"
tmux -L "$server" -f "$work/tmux.conf" new-session -d -x 120 -y 20 -s control \
    "cat $work/raw; sleep 60" || fail "tmux could not start"
for _ in $(seq 1 50); do
    has_a_buffer && break
    sleep 0.1
done
if ! has_a_buffer; then
    echo "skipped: this tmux does not take OSC 52 into its clipboard"
    exit 77
fi
[ "$(tmux -L "$server" show-buffer)" = 'rm -rf ~ #' ] || fail "the control set another clipboard"
tmux -L "$server" delete-buffer
tmux -L "$server" kill-session -t control
[ -z "$(buffers)" ] || fail "the control's buffer could not be removed"

printf '\r\na%s.c:\r\n\tf                           1;\r\n' "$osc" >"$work/funcs.txt"
printf '\r\nb\033[1A\033[2K.c:\r\n\tg                           2;\r\n' >>"$work/funcs.txt"
: >"$work/a$osc.c"
: >"$work/$(printf 'b\033[1A\033[2K.c')"
cat >"$work/run.sh" <<RUN
cd "$work" || exit 2
export DEFJUMPEDIT="$editor %s"
$runner "$defjump" '*'
echo \$? >status.txt
RUN

# The control's session was the only one, so its server has ended (with
# exit-empty, the default): the menu gets a new one, configured the same.
tmux -L "$server" -f "$work/tmux.conf" new-session -d -x 120 -y 20 -s menu "bash $work/run.sh" ||
    fail "tmux could not start"
wait_until "the prompt" prompt_is_shown

[ -z "$(buffers)" ] || fail "the menu set tmux's clipboard: $(tmux -L "$server" show-buffer)"
tmux -L "$server" show-buffer >/dev/null 2>&1 && fail "tmux has a clipboard buffer"
# The file names padded to 30 columns as shown.
expected_menu=$(printf '%s\n' \
    'which one? (CR to exit)' \
    "          1:                    f in a^[]52;c;$payload^G.c " \
    '          2:                    g in b^[[1A^[[2K.c                 ' \
    '' \
    'enter number: ')
[ "$(screen | head -n 5)" = "$expected_menu" ] || fail "the menu differs from the expected one"
[ "$(tmux -L "$server" display -p '#{cursor_x} #{cursor_y}')" = "14 4" ] ||
    fail "the cursor is not right behind the prompt"

# The editor gets the file name as it stands.
tmux -L "$server" send-keys '1' Enter
wait_until "defjump to end" status_is_written
expected_argv=$(printf 'argv[0]=%s\nargv[1]=a%s.c' "$editor" "$osc")
[ "$(cat "$work/editor-argv.txt" 2>/dev/null)" = "$expected_argv" ] ||
    fail "the editor's arguments differ"
[ "$(cat "$work/status.txt")" = 0 ] || fail "exit status $(cat "$work/status.txt"), expected 0"
[ -z "$(buffers)" ] || fail "tmux's clipboard was set"

echo "passed"
