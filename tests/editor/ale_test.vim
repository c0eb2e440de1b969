" Vim's ALE client against `evtcus lsp`: the dash's diagnostic, and its quick fix applied as
" ALE applies edits (columns as bytes). Writes one line per check to $RESULT, then "done".
let s:report = []
function! s:Check(ok, what, detail) abort
  call add(s:report, (a:ok ? 'ok   ' : 'FAIL ') . a:what . (a:ok ? '' : '  (' . string(a:detail) . ')'))
endfunction
function! s:Finish() abort
  call writefile(s:report + ['done'], $RESULT)
  qall!
endfunction
" Waits, bounded, until Pred holds; ALE's jobs and timers run while Vim sleeps.
function! s:WaitFor(Pred) abort
  for l:i in range(200)
    if a:Pred()
      return 1
    endif
    sleep 50m
  endfor
  return 0
endfunction

call ale#linter#Define('xml', {
\   'name': 'evtcus-test',
\   'lsp': 'stdio',
\   'executable': $EVTCUS,
\   'command': '%e lsp --schema ' . shellescape($SCHEMA),
\   'project_root': {buffer -> fnamemodify(bufname(buffer), ':p:h')},
\})
let g:ale_linters = {'xml': ['evtcus-test']}

execute 'edit ' . fnameescape($DOCS . '/dash.xml')
ALELint
call s:WaitFor({-> len(ale#engine#GetLoclist(bufnr(''))) > 0})
let s:list = ale#engine#GetLoclist(bufnr(''))
call s:Check(len(s:list) == 1, 'one problem for the dash', s:list)
if len(s:list) == 1
  call s:Check(s:list[0].lnum == 4 && s:list[0].code is# 'EVTCUS_ERR_XML', 'on line 4 with its status', s:list[0])
endif

let s:actions = []
function! s:Offered(data, items) abort
  let s:data = a:data
  let s:actions = a:items
endfunction
call cursor(4, 29)
call ale#codefix#Execute(0, function('s:Offered'))
call s:WaitFor({-> len(s:actions) > 0})
call s:Check(len(s:actions) == 1, 'one quick fix', s:actions)
if len(s:actions) == 1
  call ale#codefix#ApplyLSPCodeAction(s:data, s:actions[0][1])
  let s:fixed = "      <!--\U1F600--><name>Akku - schwach</name>"
  call s:Check(getline(4) is# s:fixed, 'the fix replaces the dash and nothing else', getline(1, '$'))
  call s:Check(line('$') == 7, 'the document keeps its seven lines', getline(1, '$'))
endif
call s:Finish()
