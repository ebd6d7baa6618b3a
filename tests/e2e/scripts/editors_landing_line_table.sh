#!/usr/bin/env bash
# The landing line of the editors, in Vim script (editors/vim) and Emacs Lisp
# (editors/emacs), against the table of cases that the language server's
# unit tests run (tests/unit/landing_line_cases.txt): each editor writes its
# answer for every case, and the whole list is compared with the table's.
# Then the text it is looked for in: the editor's buffer when the file is
# loaded (with lines added and not yet written), else the file, through the
# jump itself (:Defjump, the tag function, M-x defjump, M-.).
set -u
source "$(dirname "$0")/../script_support.sh" "$@"
source "$(dirname "$0")/../editor_support.sh"
table=$(cd "$(dirname "$0")/../../unit" && pwd)/landing_line_cases.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/defjump-landing.XXXXXX")
work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $1"
    exit 1
}

# The table's cases, one a line as "NAME LINE: EXPECTED" (the name's quotes
# kept), which is what each editor writes with its own answer.
grep -v -e '^#' -e '^$' "$table" | sed -E 's/^("[^"]*"|[^ ]+) +(-?[0-9]+) +([^ ]+) .*$/\1 \2: \3/' \
    >"$work/expected"
[ "$(wc -l <"$work/expected")" -gt 20 ] || fail "the table was not read"

# expect_same LABEL ACTUAL-FILE: the whole answer is the expected one.
expect_same() {
    if ! cmp -s "$work/expected" "$2"; then
        diff "$work/expected" "$2"
        fail "$1: the landing places differ from the table's"
    fi
}

# The tree for the jumps: parse at line 3 of the index (the line of its ')'),
# its name on line 2 of the file, in column 12 (11 counted from 0).
mkdir -p "$work/tree"
printf 'int x;\nstatic int parse(int a,\n      int b)\n{\n}\n' >"$work/tree/a.c"
printf '%s\n' 'a.c:' 'parse 3' | "$make_index" >"$work/tree/funcs.txt"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "$defjump" >"$work/defjump"
chmod +x "$work/defjump"

if [ $have_vim = 1 ]; then
    cat >"$work/table.vim" <<'VIM'
" Each case of the table through defjump#landing_place, on the text's lines.
function! s:byte(escape) abort
  let codes = {'n': "\n", 'r': "\r", 't': "\t"}
  if a:escape =~# '^x\x\x$'
    return eval('"\' . a:escape . '"')
  endif
  return get(codes, a:escape, a:escape)
endfunction
function! s:unquote(field) abort
  return substitute(a:field[1:-2], '\\\(x\x\x\|.\)', '\=s:byte(submatch(1))', 'g')
endfunction
let s:answers = []
for s:row in readfile($TABLE)
  if s:row =~# '^#' || s:row ==# ''
    continue
  endif
  let s:fields = matchlist(s:row, '\v^("[^"]*"|\S+) +(-?\d+) +(\S+) +(".*")$')
  let s:name = s:fields[1] =~# '^"' ? s:unquote(s:fields[1]) : s:fields[1]
  let s:lines = split(s:unquote(s:fields[4]), "\n", 1)
  let s:place = defjump#landing_place(s:lines, 1, s:name, str2nr(s:fields[2]))
  call add(s:answers, s:fields[1] . ' ' . s:fields[2] . ': '
        \ . (empty(s:place) ? 'none' : s:place[0] . ':' . s:place[1]))
endfor
call writefile(s:answers, $RESULT)
qall!
VIM
    TABLE=$table RESULT=$work/vim-answers vim -N -u NONE -i NONE -es \
        --cmd "set runtimepath^=$editors_dir/vim" -S "$work/table.vim" </dev/null
    expect_same "vim" "$work/vim-answers"

    # The jumps: a.c not loaded, then loaded with a line added above and not
    # written (the name is then on line 3, the entry's own line).
    cat >"$work/jumps.vim" <<VIM
let g:defjump_program = '$work/defjump'
set hidden
runtime plugin/defjump.vim
set tagfunc=defjump#tagfunc
let s:told = []
function! s:tell(how) abort
  call add(s:told, a:how . ' ' . expand('%:t') . ':' . line('.') . ':' . col('.'))
endfunction
Defjump parse
call s:tell('file, :Defjump')
call append(0, '/* added */')
enew
Defjump parse
call s:tell('buffer, :Defjump')
enew
tag parse
call s:tell('buffer, :tag')
call add(s:told, 'buffer, tag cmd ' . defjump#tagfunc('parse', 'c', {})[0].cmd)
bwipeout! a.c
call add(s:told, 'file, tag cmd ' . defjump#tagfunc('parse', '', {})[0].cmd)
call writefile(s:told, '$work/vim-jumps')
qall!
VIM
    (cd "$work/tree" && vim -N -u NONE -i NONE -es --cmd "set runtimepath^=$editors_dir/vim" \
        -S "$work/jumps.vim" </dev/null)
    printf '%s\n' 'file, :Defjump a.c:2:12' 'buffer, :Defjump a.c:3:12' 'buffer, :tag a.c:3:1' \
        'buffer, tag cmd 3' 'file, tag cmd 2' >"$work/vim-jumps.expected"
    diff "$work/vim-jumps.expected" "$work/vim-jumps" || fail "vim: the jumps land elsewhere"
fi

if [ $have_emacs = 1 ]; then
    cat >"$work/table.el" <<'EL'
;; Each case of the table through defjump--landing-place, in a buffer of the
;; text's bytes.
(defun unquote (field)
  (let ((bytes nil) (i 1) (end (1- (length field))))
    (while (< i end)
      (let ((c (aref field i)))
        (if (not (eq c ?\\))
            (progn (push c bytes) (setq i (1+ i)))
          (let ((e (aref field (1+ i))))
            (cond ((eq e ?x)
                   (push (string-to-number (substring field (+ i 2) (+ i 4)) 16) bytes)
                   (setq i (+ i 4)))
                  (t (push (pcase e (?n ?\n) (?r ?\r) (?t ?\t) (_ e)) bytes)
                     (setq i (+ i 2))))))))
    (apply #'unibyte-string (nreverse bytes))))
(let ((answers nil))
  (with-temp-buffer
    (insert-file-contents (getenv "TABLE"))
    (dolist (row (split-string (buffer-string) "\n"))
      (when (string-match "\\`\\(\"[^\"]*\"\\|[^ ]+\\) +\\(-?[0-9]+\\) +\\([^ ]+\\) +\\(\".*\"\\)\\'"
                          row)
        (let* ((field (match-string 1 row))
               (line (match-string 2 row))
               (text (unquote (match-string 4 row)))
               (name (if (string-prefix-p "\"" field) (unquote field) field))
               (place (with-temp-buffer
                        (set-buffer-multibyte nil)
                        (insert text)
                        (defjump--landing-place name (string-to-number line)))))
          (push (format "%s %s: %s" field line
                        (if place (format "%d:%d" (car place) (cdr place)) "none"))
                answers)))))
  (write-region (concat (mapconcat #'identity (nreverse answers) "\n") "\n") nil
                (getenv "RESULT")))
EL
    TABLE=$table RESULT=$work/emacs-answers emacs -Q --batch -l "$editors_dir/emacs/defjump.el" \
        -l "$work/table.el" || fail "emacs could not run the table"
    expect_same "emacs" "$work/emacs-answers"

    cat >"$work/jumps.el" <<EL
(setq defjump-program "$work/defjump")
(let ((told nil))
  (cl-flet ((tell (how) (push (format "%s %s:%d:%d" how (file-name-nondirectory buffer-file-name)
                                      (line-number-at-pos) (current-column))
                              told))
            (elsewhere () (switch-to-buffer (get-buffer-create "elsewhere"))
                       (setq default-directory "$work/tree/")))
    (defjump "parse")
    (tell "file, M-x defjump")
    (goto-char (point-min))
    (insert "/* added */\n")
    (elsewhere)
    (defjump "parse")
    (tell "buffer, M-x defjump")
    (elsewhere)
    (xref-find-definitions "parse")
    (tell "buffer, M-.")
    (set-buffer-modified-p nil)
    (kill-buffer)
    (elsewhere)
    (xref-find-definitions "parse")
    (tell "file, M-."))
  (write-region (concat (mapconcat #'identity (nreverse told) "\n") "\n") nil "$work/emacs-jumps"))
EL
    (cd "$work/tree" && emacs -Q --batch -l "$editors_dir/emacs/defjump.el" \
        --eval "(add-hook 'xref-backend-functions #'defjump-xref-backend)" -l "$work/jumps.el") ||
        fail "emacs could not jump"
    printf '%s\n' 'file, M-x defjump a.c:2:11' 'buffer, M-x defjump a.c:3:11' \
        'buffer, M-. a.c:3:11' 'file, M-. a.c:2:11' >"$work/emacs-jumps.expected"
    diff "$work/emacs-jumps.expected" "$work/emacs-jumps" || fail "emacs: the jumps land elsewhere"
fi
echo "passed (vim: $have_vim, emacs: $have_emacs)"
