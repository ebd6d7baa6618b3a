#!/usr/bin/env bash
# The editors' own jump keys and an index that follows the edits, as a user
# has them: a real Vim and a real Emacs (emacs-nox), each in a tmux pane,
# started outside the indexed tree on one of its files.
#   Vim, with tagfunc=defjump#tagfunc: CTRL-] on a call lands on the name's
#   line of the definition (above the line of its ')', which the index
#   holds), CTRL-T comes back; :Defjump completes names with <Tab>; five
#   lines added above the definition and :w start mkxref -u in the file's
#   directory, and once it has run :Defjump lands five lines lower, on the
#   name.
#   Emacs, with the xref backend: M-. on the call lands on the name, M-,
#   comes back; after five lines are added and the file saved, M-. lands on
#   the new line.
# With an index that had not followed, the jump would land on the call
# itself (the nearest line above the old entry's line where the name stands
# before a '('). The file and line under the cursor are read back from the
# editor itself; the mkxref run is read from the index and from a wrapper
# that records its directory and arguments.
set -u

session_name=defjump-keys
required_tools="tmux"
source "$(dirname "$0")/../tmux_session.sh" "$@"
source "$(dirname "$0")/../editor_support.sh"

work=$(realpath "$work")
tree=$work/tree

# The tree: parse_args called on line 37 of src/main.c, its name on line 42
# and the ')' of its parameters (the index's line) on line 43.
write_tree() {
    rm -rf "$tree"
    mkdir -p "$tree/src" "$tree/lib"
    {
        for i in $(seq 1 34); do
            echo "/* filler line $i */"
        done
        echo 'int main(int argc, char **argv)'
        echo '{'
        echo '    return parse_args(argc,'
        echo '                      argv);'
        echo '}'
        echo ''
        echo 'static int'
        echo 'parse_args(int argc,'
        echo '           char **argv)'
        echo '{'
        echo '    return parse_line(argv[argc - 1]);'
        echo '}'
    } >"$tree/src/main.c"
    printf '\n\nint parse_line(const char *s)\n{\n    return *s;\n}\n' >"$tree/lib/util.c"
    # shellcheck disable=SC2086 # the runner may be several words
    (cd "$tree" && $runner "$mkxref" '**/*.c' >/dev/null) || fail "mkxref failed"
    rm -f "$work/runs"
}

printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"
mkdir -p "$work/home" "$work/bin"
# The programs the editors run: the ones under test, through the runner; the
# mkxref run is recorded first.
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "$defjump" >"$work/bin/defjump"
cat >"$work/bin/mkxref" <<EOF
#!/bin/sh
printf '%s' "\$PWD" >>"$work/runs"
printf '|%s' "\$@" >>"$work/runs"
printf '\n' >>"$work/runs"
exec $runner "$mkxref" "\$@" >/dev/null
EOF
chmod +x "$work/bin/defjump" "$work/bin/mkxref"

position_file=$work/position.txt
position_is_written() {
    [ -s "$position_file" ]
}
# expect_position EXPECTED DESCRIPTION [PREFIX]: what the editor wrote, its
# file's absolute name taken relative to the tree (PREFIX, such as Emacs's
# "/:", in front of it).
expect_position() {
    wait_until "the editor to tell its position ($2)" position_is_written
    local position
    position=$(cat "$position_file")
    position=${position#"${3:-}$tree/"}
    [ "$position" = "$1" ] || fail "$2: the cursor is at $position, expected $1"
    rm -f "$position_file"
}
# After the save: mkxref -u ran once in src/, and the index holds
# parse_args at its new line.
index_has_the_new_line() {
    grep -q "^	parse_args  *48" "$tree/funcs.txt"
}
expect_the_update() {
    wait_until "the index to hold the new line ($1)" index_has_the_new_line
    [ "$(cat "$work/runs")" = "$tree/src|-u|main.c" ] ||
        fail "$1: mkxref ran as $(cat "$work/runs")"
}

if [ $have_vim = 1 ]; then
    write_tree
    tmux -L "$server" -f "$work/tmux.conf" new-session -d -s vim -x 100 -y 30 \
        "cd '$work/home' && HOME='$work/home' vim -N -u NONE -i NONE \
            --cmd 'set runtimepath^=$editors_dir/vim' --cmd 'filetype off' \
            -c 'runtime plugin/defjump.vim' -c 'set tagfunc=defjump#tagfunc wildmode=full' \
            -c \"let g:defjump_program = '$work/bin/defjump'\" \
            -c \"let g:defjump_mkxref = '$work/bin/mkxref'\" '$tree/src/main.c'" ||
        fail "tmux could not start vim"
    vim_tells() { # where the cursor is
        tmux -L "$server" send-keys -t vim Escape \
            ":call writefile([expand('%:p') . ':' . line('.') . ':' . col('.')], '$position_file')" Enter
    }
    wait_until "vim to start" sh -c "tmux -L '$server' capture-pane -p -t vim | grep -q 'filler line 1 '"

    # CTRL-] on the call, CTRL-T back.
    tmux -L "$server" send-keys -t vim ':call cursor(37, 14)' Enter C-]
    vim_tells
    expect_position "src/main.c:42:1" "vim, CTRL-] on the call"
    tmux -L "$server" send-keys -t vim C-t
    vim_tells
    expect_position "src/main.c:37:14" "vim, CTRL-T"

    # The completion of :Defjump.
    tmux -L "$server" send-keys -t vim ':Defjump pars' Tab
    wait_until "vim to complete the name" sh -c \
        "tmux -L '$server' capture-pane -p -t vim | grep -q '^:Defjump parse_args *\$'"
    tmux -L "$server" send-keys -t vim Tab
    wait_until "vim to offer the next name" sh -c \
        "tmux -L '$server' capture-pane -p -t vim | grep -q '^:Defjump parse_line *\$'"
    tmux -L "$server" send-keys -t vim C-u Escape

    # Five lines above the definition, :w, and the jump once mkxref has run.
    tmux -L "$server" send-keys -t vim ":40put =repeat(['/* added */'], 5)" Enter ':w' Enter
    expect_the_update "vim"
    tmux -L "$server" send-keys -t vim ':Defjump parse_args' Enter
    vim_tells
    expect_position "src/main.c:47:1" "vim, :Defjump after the save"
    tmux -L "$server" send-keys -t vim ':qall!' Enter
fi

if [ $have_emacs = 1 ]; then
    write_tree
    tmux -L "$server" -f "$work/tmux.conf" new-session -d -s emacs -x 100 -y 30 \
        "cd '$work/home' && HOME='$work/home' emacs -nw -Q -l '$editors_dir/emacs/defjump.el' \
            --eval \"(setq defjump-program \\\"$work/bin/defjump\\\" \
                          defjump-mkxref-program \\\"$work/bin/mkxref\\\")\" \
            --eval \"(add-hook 'xref-backend-functions #'defjump-xref-backend)\" \
            '$tree/src/main.c'" ||
        fail "tmux could not start emacs"
    emacs_screen_shows() {
        tmux -L "$server" capture-pane -p -t emacs | grep -q "$1"
    }
    emacs_eval() { # expression
        tmux -L "$server" send-keys -t emacs M-:
        wait_until "emacs to ask for an expression" emacs_screen_shows '^Eval:'
        tmux -L "$server" send-keys -t emacs "$1" Enter
    }
    emacs_tells() { # the buffer's file, the line and the column
        emacs_eval "(write-region (format \"%s:%d:%d\" buffer-file-name (line-number-at-pos) (current-column)) nil \"$position_file\")"
    }
    to_the_call='(progn (goto-char (point-min)) (forward-line 36) (forward-char 14))'
    wait_until "emacs to start" emacs_screen_shows 'filler line 1 '

    emacs_eval "$to_the_call"
    tmux -L "$server" send-keys -t emacs M-.
    emacs_tells
    expect_position "src/main.c:42:0" "emacs, M-. on the call"
    tmux -L "$server" send-keys -t emacs M-,
    emacs_tells
    expect_position "src/main.c:37:14" "emacs, M-,"

    emacs_eval '(progn (goto-char (point-min)) (forward-line 40) (dotimes (_ 5) (insert "/* added */\n")))'
    tmux -L "$server" send-keys -t emacs C-x C-s
    expect_the_update "emacs"
    emacs_eval "$to_the_call"
    tmux -L "$server" send-keys -t emacs M-.
    emacs_tells
    expect_position "src/main.c:47:0" "emacs, M-. after the save"
    tmux -L "$server" send-keys -t emacs C-x C-c
fi

echo "passed (vim: $have_vim, emacs: $have_emacs)"
