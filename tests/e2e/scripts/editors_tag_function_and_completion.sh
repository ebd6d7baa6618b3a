#!/usr/bin/env bash
# What the editors' entry points answer, read back from Vim and Emacs in
# batch mode:
#   - Vim's tag function: the tags of a name (absolute when the file is
#     outside Vim's directory, cmd the landing line); v:null, and so Vim's
#     own tags file, for a regular expression (flag r), insert mode's
#     completion (flag i), a name that funcs.txt does not hold and a
#     directory without funcs.txt; none, with the message, for a name whose
#     every match was refused;
#   - the completion of :Defjump (the names that PATTERN* matches, each once,
#     sorted), from the current file's directory or, for a buffer without a
#     name, from Vim's current directory, Vim being started outside the tree;
#   - Emacs's xref backend: served only under a funcs.txt, the definitions
#     with their groups and landing lines, the completion of names and the
#     apropos search (a text held, or defjump's wildcards).
set -u
source "$(dirname "$0")/../script_support.sh" "$@"
source "$(dirname "$0")/../editor_support.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/defjump-tags.XXXXXX")
work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $1"
    exit 1
}

# The tree: parse_args (its name one line above its entry's line), parse_line
# in two files, a refused entry, and a tags file of Vim's own for a type.
tree=$work/tree
mkdir -p "$tree/src" "$tree/lib" "$work/outside"
printf 'typedef int TYPE_T;\nstatic int\nparse_args(int argc,\n           char **argv)\n{\n}\n' \
    >"$tree/src/main.c"
printf 'int parse_line(const char *s)\n{\n}\n' >"$tree/lib/util.c"
printf '\nint parse_line(char *s)\n{\n}\n' >"$tree/lib/other.c"
printf '%s\n' 'src/main.c:' 'parse_args 4' 'lib/util.c:' 'parse_line 1' 'lib/other.c:' \
    'parse_line 2' 'zipfile:a.c:' 'parse_zip 1' | "$make_index" >"$tree/funcs.txt"
printf 'TYPE_T\tsrc/main.c\t/^typedef int TYPE_T;$/\n' >"$tree/tags"
printf 'int other(void)\n{\n}\n' >"$work/outside/o.c"
printf 'other\to.c\t3\n' >"$work/outside/tags"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "$defjump" >"$work/defjump"
chmod +x "$work/defjump"

# expect_told LABEL EXPECTED-LINES...: what the editor wrote into told.
expect_told() {
    local label=$1
    shift
    printf '%s\n' "$@" >"$work/told.expected"
    diff "$work/told.expected" "$work/told" || fail "$label: the editor told otherwise"
}

if [ $have_vim = 1 ]; then
    cat >"$work/tags.vim" <<VIM
let g:defjump_program = '$work/defjump'
runtime plugin/defjump.vim
set tagfunc=defjump#tagfunc
let s:told = []
function! s:tell(what, value) abort
  call add(s:told, a:what . ' ' . (type(a:value) == v:t_string ? a:value : string(a:value)))
endfunction
" Tags as lists in the order name, file, cmd, kind.
function! s:tags(tags) abort
  return type(a:tags) == v:t_list
        \ ? map(copy(a:tags), '[v:val.name, v:val.filename, v:val.cmd, v:val.kind]') : a:tags
endfunction
function! s:at() abort
  return expand('%:p') . ':' . line('.')
endfunction
" Started in outside/, on an unnamed buffer: no index here.
call s:tell('unnamed, outside', getcompletion('Defjump pars', 'cmdline'))
cd $tree/lib
call s:tell('unnamed, in lib', getcompletion('Defjump pars', 'cmdline'))
cd $work/outside
edit $tree/src/main.c
call s:tell('main.c', getcompletion('Defjump pars', 'cmdline'))
call s:tell('main.c, a wildcard', getcompletion('Defjump *_l', 'cmdline'))
call s:tell('r', s:tags(defjump#tagfunc('parse_args', 'r', {})))
call s:tell('i', s:tags(defjump#tagfunc('parse_args', 'i', {})))
call s:tell('c', s:tags(defjump#tagfunc('parse_args', 'c', {})))
call s:tell('no flag', s:tags(defjump#tagfunc('parse_line', '', {})))
call s:tell('not held', s:tags(defjump#tagfunc('TYPE_T', '', {})))
redir => s:messages
call s:tell('refused', s:tags(defjump#tagfunc('parse_zip', '', {})))
redir END
call s:tell('said', filter(split(s:messages, "\n"), 'v:val =~# "^defjump: "'))
" Vim's own tags: the tags file of each tree.
set tags=$tree/tags,$work/outside/tags
tag TYPE_T
call s:tell('tag TYPE_T at', s:at())
tag /^TYPE
call s:tell('tag /^TYPE at', s:at())
edit $work/outside/o.c
tag other
call s:tell('tag other, no index, at', s:at())
call writefile(s:told, '$work/told')
qall!
VIM
    (cd "$work/outside" && vim -N -u NONE -i NONE -es --cmd "set runtimepath^=$editors_dir/vim" \
        -S "$work/tags.vim" </dev/null)
    expect_told "vim" \
        "unnamed, outside []" \
        "unnamed, in lib ['parse_args', 'parse_line']" \
        "main.c ['parse_args', 'parse_line']" \
        "main.c, a wildcard ['parse_line']" \
        "r v:null" \
        "i v:null" \
        "c [['parse_args', '$tree/src/main.c', '3', 'f']]" \
        "no flag [['parse_line', '$tree/lib/util.c', '1', 'f'], ['parse_line', '$tree/lib/other.c', '2', 'f']]" \
        "not held v:null" \
        "refused []" \
        "said ['defjump: ../zipfile:a.c: not a local file name']" \
        "tag TYPE_T at $tree/src/main.c:1" \
        "tag /^TYPE at $tree/src/main.c:1" \
        "tag other, no index, at $work/outside/o.c:3"
fi

if [ $have_emacs = 1 ]; then
    cat >"$work/xref.el" <<EL
(setq defjump-program "$work/defjump")
(let ((told nil))
  (cl-flet ((tell (what value) (push (format "%s %S" what value) told))
            (places (xrefs) (mapcar (lambda (x)
                                      (let ((l (xref-item-location x)))
                                        (list (xref-item-summary x) (xref-location-group l)
                                              (xref-location-line l))))
                                    xrefs)))
    (switch-to-buffer (get-buffer-create "elsewhere"))
    (setq default-directory "$work/outside/")
    (tell "backend, outside" (defjump-xref-backend))
    (setq default-directory "$tree/lib/")
    (tell "backend, in lib" (defjump-xref-backend))
    (tell "definitions" (places (xref-backend-definitions 'defjump "parse_line")))
    (tell "definitions, ../" (places (xref-backend-definitions 'defjump "parse_args")))
    (tell "completion" (all-completions "pars" (xref-backend-identifier-completion-table 'defjump)))
    (tell "apropos, a text" (places (xref-backend-apropos 'defjump "args")))
    (tell "apropos, a wildcard" (mapcar #'xref-item-summary
                                        (xref-backend-apropos 'defjump "*_[al]*"))))
  (write-region (concat (mapconcat #'identity (nreverse told) "\n") "\n") nil "$work/told"))
EL
    emacs -Q --batch -l "$editors_dir/emacs/defjump.el" -l "$work/xref.el" 2>"$work/stderr" ||
        fail "emacs: $(cat "$work/stderr")"
    expect_told "emacs" \
        "backend, outside nil" \
        "backend, in lib defjump" \
        "definitions ((\"parse_line\" \"$tree/lib/util.c\" 1) (\"parse_line\" \"$tree/lib/other.c\" 2))" \
        "definitions, ../ ((\"parse_args\" \"$tree/src/main.c\" 3))" \
        "completion (\"parse_args\" \"parse_line\")" \
        "apropos, a text ((\"parse_args\" \"$tree/src/main.c\" 3))" \
        "apropos, a wildcard (\"parse_args\" \"parse_line\" \"parse_line\")"
fi
echo "passed (vim: $have_vim, emacs: $have_emacs)"
