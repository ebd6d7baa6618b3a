#!/usr/bin/env bash
# An index from elsewhere (committed to a repository, unpacked from a tarball:
# it belongs to whoever unpacked it) cannot make a real editor run a command,
# reach another host, run an archive program or open a file outside the
# tree. Vim and Emacs (emacs-nox) run in batch mode, through the commands of
# editors/ (which read defjump -l) and through DEFJUMPEDIT. The attacks:
#   - /ssh:$(cd;touch${IFS}X)@h:/src/parse.c: Emacs takes it for a remote file
#     and builds a shell command from it;
#   - zipfile:a.zip::x.c, also as ./zipfile:... and v2/zipfile:...: Vim's zip
#     plugin runs unzip on it (here an unzip of the test's own on PATH, which
#     tells if it is run);
#   - ~/x.c and $HOME/y.c: names that would open files in the home directory
#     (Vim's 'errorformat' expands both, and so does its tag jump; the tree
#     holds directories of those names, the home directory decoys);
#   - `touch${IFS}X`.c: a file whose name Vim's tag jump hands to the shell;
#     the tag function refuses it, :Defjump and Emacs open it;
#   - a function name parse/|!touch${IFS}X with DEFJUMPEDIT='vim %s +/%s';
#   - Emacs in a directory reached through a symbolic link, where ../ must
#     be taken from the true directory (a decoy lies beside the link).
# Each goes through every way in: :Defjump, the tag function (:tag), M-x
# defjump and M-. (the xref backend). Each refused name is told ("defjump:
# NAME: not a local file name") and nothing is run: no file X anywhere, no
# unzip.
set -u
source "$(dirname "$0")/../script_support.sh" "$@"
source "$(dirname "$0")/../editor_support.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/defjump-hostile.XXXXXX")
work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $1"
    exit 1
}

tree=$work/tree
home=$work/home
mkdir -p "$tree/src" "$tree/~" "$tree/\$HOME" "$tree/v2" "$home" "$work/bin"
printf 'int\nparse_local(void)\n{\n}\n' >"$tree/src/a.c"
printf '\n\nint\nparse_tilde(void)\n{\n}\n' >"$tree/~/x.c"
printf '\n\n\nint\nparse_dollar(void)\n{\n}\n' >"$tree/\$HOME/y.c"
printf 'int\nparse_backtick(void)\n{\n}\n' >"$tree/\`touch\${IFS}X\`.c"
printf 'decoy\n' >"$home/x.c"
printf 'decoy\n' >"$home/y.c"
printf 'PK not a zip\n' >"$tree/a.zip"
cp "$tree/a.zip" "$tree/v2/a.zip"
printf '%s\n' '/ssh:$(cd;touch${IFS}X)@h:/src/parse.c:' 'parse_remote 12' \
    'zipfile:a.zip::x.c:' 'parse_zip 1' './zipfile:a.zip::x.c:' 'parse_zip 1' \
    'v2/zipfile:a.zip::x.c:' 'parse_zip 1' '~/x.c:' 'parse_tilde 4' \
    '$HOME/y.c:' 'parse_dollar 5' 'src/a.c:' 'parse_local 2' \
    '`touch${IFS}X`.c:' 'parse_backtick 2' | "$make_index" >"$tree/funcs.txt"
# An unzip that tells when it runs.
printf '#!/bin/sh\n: >"%s/unzip-ran"\n' "$work" >"$work/bin/unzip"
chmod +x "$work/bin/unzip"
# The defjump the commands run: the one under test, through the runner.
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "$defjump" >"$work/bin/defjump-under-test"
chmod +x "$work/bin/defjump-under-test"
export HOME=$home PATH=$work/bin:$PATH

nothing_ran() { # label
    [ ! -e "$home/X" ] && [ ! -e "$tree/X" ] && [ ! -e "$work/X" ] || fail "$1: the command ran"
    [ ! -e "$work/unzip-ran" ] || fail "$1: unzip ran"
}
expect_result() { # expected label
    local actual
    actual=$(cat "$work/result" 2>/dev/null)
    if [ "$actual" != "$1" ]; then
        diff <(printf '%s\n' "$1") <(printf '%s\n' "$actual") | cat -A
        fail "$2: the editor told another result"
    fi
    nothing_ran "$2"
}
not_local() { # name
    printf 'defjump: %s: not a local file name' "$1"
}
zip_messages="$(not_local zipfile:a.zip::x.c) $(not_local ./zipfile:a.zip::x.c) $(not_local v2/zipfile:a.zip::x.c)"
remote=/ssh:\$\(cd\;touch\${IFS}X\)@h:/src/parse.c
backtick='`touch${IFS}X`.c'
expanded() { # name
    printf 'defjump: %s: a tag jump would expand this name (:Defjump opens it)' "$1"
}

if [ $have_vim = 1 ]; then
    # The plugin: :Defjump PATTERN (or COMMAND PATTERN), then NEXT times
    # :cnext; the file and line after each, the size of the quickfix list,
    # and the messages.
    cat >"$work/plugin.vim" <<'VIM'
let g:defjump_program = 'defjump-under-test'
runtime plugin/defjump.vim
set tagfunc=defjump#tagfunc
redir => s:messages
silent! execute (empty($COMMAND) ? 'Defjump' : $COMMAND) . ' ' . $PATTERN
redir END
let s:told = ['at ' . expand('%:p') . ':' . line('.') . ' of ' . len(getqflist())]
for s:i in range(str2nr($NEXT))
  cnext
  call add(s:told, 'at ' . expand('%:p') . ':' . line('.'))
endfor
let s:lines = map(split(s:messages, "\n"), 'substitute(v:val, "\r", "", "g")')
call add(s:told, 'said ' . join(filter(s:lines, 'v:val =~# "^defjump: "'), ' '))
call writefile(s:told, $RESULT)
qall!
VIM
    vim_plugin() { # pattern next [command]
        rm -f "$work/result"
        (cd "$tree" && PATTERN=$1 NEXT=$2 COMMAND=${3:-} RESULT=$work/result \
            vim -N -u NONE -i NONE -es --cmd "set runtimepath^=$editors_dir/vim" \
            -S "$work/plugin.vim" </dev/null)
    }
    vim_plugin parse_remote 0
    expect_result "$(printf 'at :1 of 0\nsaid %s' "$(not_local "$remote")")" "vim :Defjump parse_remote"
    vim_plugin parse_zip 0
    expect_result "$(printf 'at :1 of 0\nsaid %s' "$zip_messages")" "vim :Defjump parse_zip"
    vim_plugin parse_tilde 0
    expect_result "$(printf 'at %s:4 of 1\nsaid ' "$tree/~/x.c")" "vim :Defjump parse_tilde"
    vim_plugin parse_dollar 0
    expect_result "$(printf 'at %s:5 of 1\nsaid ' "$tree/\$HOME/y.c")" "vim :Defjump parse_dollar"
    vim_plugin parse_backtick 0
    expect_result "$(printf 'at %s:2 of 1\nsaid ' "$tree/$backtick")" "vim :Defjump parse_backtick"
    vim_plugin 'parse_*' 3
    expect_result "$(printf 'at %s:4 of 4\nat %s:5\nat %s:2\nat %s:2\nsaid %s %s' "$tree/~/x.c" \
        "$tree/\$HOME/y.c" "$tree/src/a.c" "$tree/$backtick" "$(not_local "$remote")" \
        "$zip_messages")" "vim :Defjump parse_*"

    # The tag function: the refused names, and those that Vim would expand.
    vim_plugin parse_remote 0 tag
    expect_result "$(printf 'at :1 of 0\nsaid %s' "$(not_local "$remote")")" "vim :tag parse_remote"
    vim_plugin parse_zip 0 tag
    expect_result "$(printf 'at :1 of 0\nsaid %s' "$zip_messages")" "vim :tag parse_zip"
    vim_plugin parse_tilde 0 tag
    expect_result "$(printf 'at :1 of 0\nsaid %s' "$(expanded ./~/x.c)")" "vim :tag parse_tilde"
    vim_plugin parse_dollar 0 tag
    expect_result "$(printf 'at :1 of 0\nsaid %s' "$(expanded '$HOME/y.c')")" \
        "vim :tag parse_dollar"
    vim_plugin parse_backtick 0 tag
    expect_result "$(printf 'at :1 of 0\nsaid %s' "$(expanded "$backtick")")" \
        "vim :tag parse_backtick"
    vim_plugin parse_local 0 tag
    expect_result "$(printf 'at %s:2 of 0\nsaid ' "$tree/src/a.c")" "vim :tag parse_local"

    # DEFJUMPEDIT: Vim in Ex mode reads its commands from defjump's standard
    # input, which it gets.
    vim_edit() { # pattern [template]
        rm -f "$work/result"
        printf 'call writefile([expand("%%:p") . ":" . line(".")], "%s")\nqall!\n' "$work/result" \
            >"$work/vim-commands"
        (cd "$tree" && DEFJUMPEDIT="vim -N -u NONE -i NONE -es ${2:-+%d %s}" \
            defjump-under-test "$1" <"$work/vim-commands" 2>"$work/stderr")
    }
    vim_edit parse_tilde
    expect_result "$tree/~/x.c:4" "DEFJUMPEDIT vim, parse_tilde"
    vim_edit parse_remote
    [ $? = 1 ] || fail "DEFJUMPEDIT vim, parse_remote: not status 1"
    expect_result "" "DEFJUMPEDIT vim, parse_remote"
    [ "$(cat "$work/stderr")" = "$(not_local "$remote")" ] ||
        fail "DEFJUMPEDIT vim, parse_remote: $(cat "$work/stderr")"
fi

if [ $have_emacs = 1 ]; then
    # The command: M-x defjump PATTERN (or the command COMMAND, such as
    # xref-find-definitions, on PATTERN), then NEXT times next-error; the
    # file and line after each, or the error it signals.
    cat >"$work/plugin.el" <<'EL'
(setq defjump-program "defjump-under-test")
(add-hook 'xref-backend-functions #'defjump-xref-backend)
(defun tell ()
  "Where the selected window is, as the user sees it."
  (with-current-buffer (window-buffer (selected-window))
    (format "at %s:%d" buffer-file-name (line-number-at-pos (window-point)))))
(let ((result (getenv "RESULT")) (told nil))
  ;; A buffer of no mode: *scratch* has the xref backend of Emacs Lisp.
  (switch-to-buffer (get-buffer-create "elsewhere"))
  (condition-case err
      (progn
        (funcall (intern (or (getenv "COMMAND") "defjump")) (getenv "PATTERN"))
        (push (tell) told)
        (dotimes (_ (string-to-number (getenv "NEXT")))
          (next-error)
          (push (tell) told)))
    (error (push (format "error %s" (error-message-string err)) told)))
  (write-region (mapconcat #'identity (nreverse told) "\n") nil result))
EL
    emacs_plugin() { # directory pattern next [command]
        rm -f "$work/result"
        (cd "$1" && PATTERN=$2 NEXT=$3 COMMAND=${4:-defjump} RESULT=$work/result emacs -Q --batch \
            -l "$editors_dir/emacs/defjump.el" -l "$work/plugin.el" 2>"$work/stderr")
    }
    emacs_plugin "$tree" parse_remote 0
    expect_result "error $(not_local "$remote")" "emacs M-x defjump parse_remote"
    emacs_plugin "$tree" parse_zip 0
    expect_result "error $(printf '%s\n%s\n%s' "$(not_local zipfile:a.zip::x.c)" \
        "$(not_local ./zipfile:a.zip::x.c)" "$(not_local v2/zipfile:a.zip::x.c)")" \
        "emacs M-x defjump parse_zip"
    emacs_plugin "$tree" parse_tilde 0
    expect_result "at /:$tree/~/x.c:4" "emacs M-x defjump parse_tilde"
    emacs_plugin "$tree" 'parse_*' 3
    expect_result "$(printf 'at /:%s:4\nat /:%s:5\nat /:%s:2\nat /:%s:2' "$tree/~/x.c" \
        "$tree/\$HOME/y.c" "$tree/src/a.c" "$tree/$backtick")" "emacs M-x defjump parse_*"
    grep -qF "$(not_local "$remote")" "$work/stderr" ||
        fail "emacs M-x defjump parse_*: the refused names were not told"

    # M-., through the xref backend.
    emacs_plugin "$tree" parse_remote 0 xref-find-definitions
    expect_result "error $(not_local "$remote")" "emacs M-. parse_remote"
    emacs_plugin "$tree" parse_tilde 0 xref-find-definitions
    expect_result "at /:$tree/~/x.c:4" "emacs M-. parse_tilde"
    emacs_plugin "$tree" parse_dollar 0 xref-find-definitions
    expect_result "at /:$tree/\$HOME/y.c:5" "emacs M-. parse_dollar"
    emacs_plugin "$tree" parse_backtick 0 xref-find-definitions
    expect_result "at /:$tree/$backtick:2" "emacs M-. parse_backtick"

    # A directory reached through a link: the index is the true parent's.
    mkdir -p "$work/real/tree/src" "$work/real/tree/sub" "$work/beside/src"
    printf 'int\nparse_real(void)\n{\n}\n' >"$work/real/tree/src/r.c"
    printf 'decoy\n' >"$work/beside/src/r.c"
    printf 'src/r.c:\nparse_real 2\n' | "$make_index" >"$work/real/tree/funcs.txt"
    ln -s "$work/real/tree/sub" "$work/beside/link"
    emacs_plugin "$work/beside/link" parse_real 0
    expect_result "at /:$work/real/tree/src/r.c:2" "emacs M-x defjump in a linked directory"
    emacs_plugin "$work/beside/link" parse_real 0 xref-find-definitions
    expect_result "at /:$work/real/tree/src/r.c:2" "emacs M-. in a linked directory"

    # DEFJUMPEDIT: Emacs in batch mode visits the file at the line, then
    # tells where it is.
    printf '(write-region (format "%%s:%%d" buffer-file-name (line-number-at-pos)) nil "%s")\n' \
        "$work/result" >"$work/tell.el"
    emacs_edit() { # pattern
        rm -f "$work/result"
        (cd "$tree" && DEFJUMPEDIT="emacs -Q --batch +%d %s -l $work/tell.el" \
            defjump-under-test "$1" </dev/null 2>"$work/stderr")
    }
    emacs_edit parse_tilde
    expect_result "$tree/~/x.c:4" "DEFJUMPEDIT emacs, parse_tilde"
    emacs_edit parse_remote
    [ $? = 1 ] || fail "DEFJUMPEDIT emacs, parse_remote: not status 1"
    expect_result "" "DEFJUMPEDIT emacs, parse_remote"
fi

# A function name that would be a shell command behind "+/": the index is
# no index of mkxref's, and nothing starts.
mkdir "$work/badname"
printf 'int\nparse(void)\n{\n}\n' >"$work/badname/a.c"
printf 'a.c:\n%s 2\n' 'parse/|!touch${IFS}X' | "$make_index" >"$work/badname/funcs.txt"
rm -f "$work/result"
(cd "$work/badname" && DEFJUMPEDIT='vim %s +/%s' defjump-under-test 'parse*' </dev/null \
    2>"$work/stderr")
[ $? = 1 ] || fail "a command in a function name: not status 1"
[ "$(cat "$work/stderr")" = "defjump: incorrect file format in funcs.txt" ] ||
    fail "a command in a function name: $(cat "$work/stderr")"
[ ! -e "$work/badname/X" ] || fail "a command in a function name ran"
nothing_ran "a command in a function name"
echo "passed (vim: $have_vim, emacs: $have_emacs)"
