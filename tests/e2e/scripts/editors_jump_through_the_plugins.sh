#!/usr/bin/env bash
# The editor integration as a user has it: a tree indexed at its top, and in
# a subdirectory of it a real Vim with the plugin of editors/vim and a real
# Emacs (emacs-nox) with editors/emacs/defjump.el, each in a tmux pane. For a
# name with one match the editor goes straight to it; for a name with two
# the first is visited and the next-match command of the editor (:cnext in
# Vim, M-g n in Emacs) reaches the second; Vim's <Plug>(defjump) mapping does
# it for the word under the cursor. The file and line under the cursor are
# read back from the editor itself.
set -u

session_name=defjump-editors
required_tools="tmux"
source "$(dirname "$0")/../tmux_session.sh" "$@"
source "$(dirname "$0")/../editor_support.sh"


# The tree: parse_args once (its name on line 40 of src/main.c, called on
# line 37), parse_line in two files.
mkdir -p "$work/tree/src" "$work/tree/lib" "$work/home"
{
    for i in $(seq 1 34); do
        echo "/* filler line $i */"
    done
    echo 'int main(int argc, char **argv)'
    echo '{'
    echo '    return parse_args(argc, argv);'
    echo '}'
    echo ''
    echo 'int parse_args(int argc, char **argv)'
    echo '{'
    echo '    return parse_line(argv[argc - 1]);'
    echo '}'
} >"$work/tree/src/main.c"
printf '\n\nint parse_line(const char *s)\n{\n    return *s;\n}\n' >"$work/tree/lib/util.c"
printf 'static int\nparse_line(char *s)\n{\n    return 0;\n}\n' >"$work/tree/lib/other.c"
# shellcheck disable=SC2086 # the runner may be several words
(cd "$work/tree" && $runner "$mkxref" src/main.c lib/util.c lib/other.c >/dev/null) ||
    fail "mkxref failed"

printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"
# The defjump the plugins run: the one under test, through the runner.
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "$defjump" >"$work/defjump"
chmod +x "$work/defjump"

position_file=$work/position.txt
position_is_written() {
    [ -s "$position_file" ]
}

# expect_position EXPECTED DESCRIPTION [PREFIX]: what the editor wrote, its
# file's absolute name taken relative to the tree, PREFIX in front of the
# tree's true name (Emacs visits "/:" and the true name, which no file name
# handler acts on).
expect_position() {
    wait_until "the editor to tell its position ($2)" position_is_written
    local position
    position=$(cat "$position_file")
    position=${position#"${3:-}$(realpath "$work")/tree/"}
    [ "$position" = "$1" ] || fail "$2: the cursor is at $position, expected $1"
    rm -f "$position_file"
}

if [ $have_vim = 1 ]; then
    # Vim starts in lib/ on util.c; the plugin is found on 'runtimepath'.
    tmux -L "$server" -f "$work/tmux.conf" new-session -d -s vim -x 100 -y 30 \
        "cd '$work/tree/lib' && HOME='$work/home' vim -N -u NONE -i NONE \
            --cmd 'set runtimepath^=$editors_dir/vim' --cmd 'filetype off' \
            -c 'runtime plugin/defjump.vim' -c \"let g:defjump_program = '$work/defjump'\" \
            -c 'nmap <C-]> <Plug>(defjump)' util.c" || fail "tmux could not start vim"
    vim_tells() { # tells where the cursor is, and how many windows show
        tmux -L "$server" send-keys -t vim Escape \
            ":call writefile([expand('%:p') . ':' . line('.') . ' windows ' . winnr('\$')], '$position_file')" Enter
    }
    wait_until "vim to start" sh -c "tmux -L '$server' capture-pane -p -t vim | grep -q 'return \\*s'"

    tmux -L "$server" send-keys -t vim ':Defjump parse_args' Enter
    vim_tells
    expect_position "src/main.c:40 windows 1" "vim, one match"

    tmux -L "$server" send-keys -t vim ':Defjump parse_*ine' Enter
    vim_tells
    expect_position "lib/util.c:3 windows 2" "vim, the first of two matches, the list open"
    tmux -L "$server" send-keys -t vim ':cnext' Enter
    vim_tells
    expect_position "lib/other.c:2 windows 2" "vim, :cnext to the second match"

    # The word under the cursor: parse_args in its call on line 37.
    tmux -L "$server" send-keys -t vim ':only' Enter ':edit ../src/main.c' Enter ':call cursor(37, 14)' Enter
    tmux -L "$server" send-keys -t vim C-]
    vim_tells
    expect_position "src/main.c:40 windows 1" "vim, <Plug>(defjump) on the word under the cursor"
    tmux -L "$server" send-keys -t vim ':qall!' Enter
fi

if [ $have_emacs = 1 ]; then
    tmux -L "$server" -f "$work/tmux.conf" new-session -d -s emacs -x 100 -y 30 \
        "cd '$work/tree/lib' && HOME='$work/home' emacs -nw -Q -l '$editors_dir/emacs/defjump.el' \
            --eval \"(setq defjump-program \\\"$work/defjump\\\")\" util.c" ||
        fail "tmux could not start emacs"
    emacs_screen_shows() {
        tmux -L "$server" capture-pane -p -t emacs | grep -q "$1"
    }
    emacs_tells() { # the buffer's file and the line
        tmux -L "$server" send-keys -t emacs M-:
        wait_until "emacs to ask for an expression" emacs_screen_shows '^Eval:'
        tmux -L "$server" send-keys -t emacs "(write-region (format \"%s:%d\" buffer-file-name (line-number-at-pos)) nil \"$position_file\")" Enter
    }
    defjump_in_emacs() { # PATTERN
        tmux -L "$server" send-keys -t emacs M-x
        wait_until "emacs to ask for a command" emacs_screen_shows '^M-x'
        tmux -L "$server" send-keys -t emacs defjump Enter
        wait_until "emacs to ask for a pattern" emacs_screen_shows '^Defjump pattern'
        tmux -L "$server" send-keys -t emacs "$1" Enter
    }
    wait_until "emacs to start" emacs_screen_shows 'return \*s'

    defjump_in_emacs parse_args
    emacs_tells
    expect_position "src/main.c:40" "emacs, one match" /:

    defjump_in_emacs 'parse_*ine'
    emacs_tells
    # util.c was open from the start: its own buffer is taken.
expect_position "lib/util.c:3" "emacs, the first of two matches"
    emacs_screen_shows '\*defjump\*' || fail "emacs does not show the list of matches"
    tmux -L "$server" send-keys -t emacs M-g n
    emacs_tells
    expect_position "lib/other.c:2" "emacs, next-error to the second match" /:
    tmux -L "$server" send-keys -t emacs C-x C-c
fi

echo "passed (vim: $have_vim, emacs: $have_emacs)"
