" defjump.vim: jump to the definition of a C function, as indexed by mkxref.
"
"   :Defjump {pattern}     the functions that match {pattern} (defjump's
"                          wildcards) go to the quickfix list; the cursor goes
"                          to the first, and the list opens when there are
"                          several (:cnext, :cprevious to move on)
"   <Plug>(defjump)        the same for the word under the cursor, taken
"                          literally; bind it yourself, for example
"                            nmap <C-]> <Plug>(defjump)
"                          in place of ctags's own CTRL-]
"
" defjump looks for funcs.txt in Vim's current directory and its parents.
" g:defjump_program names the program (default "defjump", found in PATH).
"
" The list of defjump -l is taken apart here and handed to the quickfix list
" as items, not as lines for 'errorformat': a file name there would have its
" $VARIABLES and ~ expanded. defjump itself refuses names that are no local
" regular files (a ':' in them, as Vim's archive and network plugins match).

if exists('g:loaded_defjump') || &compatible
  finish
endif
let g:loaded_defjump = 1

if !exists('g:defjump_program')
  let g:defjump_program = 'defjump'
endif

" The word as a pattern that matches only itself.
function! s:literal(word) abort
  return escape(a:word, '\*?[')
endfunction

" The quickfix item that a line of the list names (FILE:LINE:NAME), or {}.
function! s:item(line) abort
  let parts = matchlist(a:line, '\v^(.+):(-?\d+):(\w+)$')
  if empty(parts)
    return {}
  endif
  return {'filename': parts[1], 'lnum': str2nr(parts[2]), 'text': parts[3]}
endfunction

function! s:defjump(pattern) abort
  if a:pattern ==# ''
    echohl ErrorMsg | echomsg 'defjump: no pattern' | echohl None
    return
  endif
  let errors = tempname()
  let command = shellescape(g:defjump_program) . ' -l ' . shellescape(a:pattern)
        \ . ' 2>' . shellescape(errors)
  let lines = systemlist(command)
  let status = v:shell_error
  let messages = filereadable(errors) ? readfile(errors) : []
  call delete(errors)
  if status != 0
    echohl ErrorMsg
    echomsg empty(messages) ? 'defjump: exit status ' . status : join(messages, ' ')
    echohl None
    return
  endif
  let items = filter(map(lines, 's:item(v:val)'), '!empty(v:val)')
  call setqflist([], ' ', {'title': 'defjump ' . a:pattern, 'items': items})
  if !empty(messages)
    echomsg join(messages, ' ')
  endif
  if empty(items)
    return
  endif
  cfirst
  if len(items) > 1
    copen
    wincmd p
  endif
endfunction

command! -nargs=1 Defjump call s:defjump(<q-args>)
nnoremap <silent> <Plug>(defjump) :<C-U>call <SID>defjump(<SID>literal(expand('<cword>')))<CR>
