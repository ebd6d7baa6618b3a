" defjump.vim: jump to the definition of a C function, as indexed by mkxref.
"
"   :Defjump {pattern}     the functions that match {pattern} (defjump's
"                          wildcards) go to the quickfix list; the cursor goes
"                          to the first, and the list opens when there are
"                          several (:cnext, :cprevious to move on); names
"                          complete with <Tab>
"   set tagfunc=defjump#tagfunc
"                          CTRL-], :tag, :tjump and CTRL-T through Vim's own
"                          tag stack
"   <Plug>(defjump)        :Defjump for the word under the cursor, taken
"                          literally; bind it yourself if you like, for
"                          example  nmap <C-]> <Plug>(defjump)
"
" Both land on the function's name. defjump runs in the current file's
" directory and looks for funcs.txt there and in its parents. After a .c or
" .h file is written, mkxref -u brings its section of the index up to date in
" the background, when the index has one. :help defjump has the details and
" the options.

if exists('g:loaded_defjump') || &compatible
  finish
endif
let g:loaded_defjump = 1

if !exists('g:defjump_program')
  let g:defjump_program = 'defjump'
endif
if !exists('g:defjump_mkxref')
  let g:defjump_mkxref = 'mkxref'
endif
if !exists('g:defjump_update')
  let g:defjump_update = 1
endif

command! -nargs=1 -complete=customlist,defjump#complete Defjump call defjump#jump(<q-args>)
nnoremap <silent> <Plug>(defjump) :<C-U>call defjump#jump(defjump#literal(expand('<cword>')))<CR>

augroup defjump
  autocmd!
  autocmd BufWritePost *.c,*.h call defjump#after_write(expand('<afile>:p'))
augroup END
