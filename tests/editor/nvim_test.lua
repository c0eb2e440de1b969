-- Neovim's built-in client against `evtcus lsp`: diagnostics at their places, completion in
-- class="", a quick fix applied through the code action menu, a duplicate removed by an edit.
-- Writes one line per check to $RESULT, and "done" at the end; never writes the documents.
local evtcus, schema, docs, result = os.getenv('EVTCUS'), os.getenv('SCHEMA'), os.getenv('DOCS'), os.getenv('RESULT')
local WAIT_MS = 10000
local report = {}

local function check(ok, what, detail)
  table.insert(report, (ok and 'ok   ' or 'FAIL ') .. what .. (ok and '' or ('  (' .. vim.inspect(detail) .. ')')))
end

local function finish()
  local out = io.open(result, 'w')
  out:write(table.concat(report, '\n') .. '\n')
  out:close()
  vim.cmd('qall!')
end

-- The buffer's diagnostics once pred holds for them (or when the wait runs out).
local function diagnostics(buf, pred)
  vim.wait(WAIT_MS, function() return pred(vim.diagnostic.get(buf)) end, 20)
  local found = vim.diagnostic.get(buf)
  table.sort(found, function(a, b) return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col) end)
  return found
end

local function run()
  local client_id = vim.lsp.start_client({ name = 'evtcus', cmd = { evtcus, 'lsp', '--schema', schema }, root_dir = docs })
  check(client_id ~= nil, 'the server starts')
  local client = vim.lsp.get_client_by_id(client_id)

  local function open(name)
    vim.cmd('edit ' .. vim.fn.fnameescape(docs .. '/' .. name))
    local buf = vim.api.nvim_get_current_buf()
    vim.lsp.buf_attach_client(buf, client_id)
    return buf
  end

  -- A typographic dash after an astral character: Neovim turns the server's UTF-16
  -- column into a byte column, so a wrong unit count shows here.
  local dash = open('dash.xml')
  local d = diagnostics(dash, function(list) return #list > 0 end)
  check(#d == 1, 'one diagnostic for the dash', d)
  if #d == 1 then
    check(d[1].lnum == 3 and d[1].col == 28 and d[1].end_lnum == 3 and d[1].end_col == 31, 'the dash is placed in bytes 28 to 31 of line 4', d[1])
    check(d[1].severity == vim.diagnostic.severity.ERROR, 'the dash is an error', d[1].severity)
    check(d[1].code == 'EVTCUS_ERR_XML', 'the dash has its status as code', d[1].code)
    check(d[1].source == 'evtcus', 'the source is evtcus', d[1].source)
  end

  -- Completion inside class="".
  local completion = client.request_sync('textDocument/completion', {
    textDocument = { uri = vim.uri_from_bufnr(dash) },
    position = { line = 2, character = 19 },
  }, WAIT_MS, dash)
  local items = completion and completion.result or {}
  local labels, details = {}, {}
  for _, item in ipairs(items) do
    labels[item.label] = true
    details[item.label] = item.detail
  end
  check(#items == 35, 'completion offers the 35 class keywords', #items)
  check(labels.battery and labels.temperature and labels.ups, 'the class keywords are among them', labels)
  check(details.temperature == 'class id 30', 'temperature comes with its number', details.temperature)

  -- The quick fix, chosen from the code action menu as an author would.
  vim.ui.select = function(choices, _, on_choice) on_choice(choices[1], 1) end
  vim.api.nvim_win_set_cursor(0, { 4, 28 })
  vim.lsp.buf.code_action()
  vim.wait(WAIT_MS, function() return vim.api.nvim_buf_get_lines(dash, 3, 4, false)[1]:find('Akku %- schwach') ~= nil end, 20)
  local line = vim.api.nvim_buf_get_lines(dash, 3, 4, false)[1]
  check(line:find('Akku %- schwach') ~= nil, 'the quick fix wrote a plain dash', line)
  d = diagnostics(dash, function(list) return #list == 0 end)
  check(#d == 0, 'the dash diagnostic is gone after the fix', d)

  -- Two events with the same class and code, and a zero event ID.
  local dup = open('duplicate.xml')
  d = diagnostics(dup, function(list) return #list == 3 end)
  check(#d == 3, 'three diagnostics for the duplicate document', d)
  if #d == 3 then
    check(d[1].lnum == 2 and d[1].col == 4 and d[1].code == 'EVTCUS_ERR_DUP_EVENT' and d[1].severity == vim.diagnostic.severity.ERROR, 'the first event is a duplicate', d[1])
    check(d[2].lnum == 4 and d[2].col == 6 and d[2].severity == vim.diagnostic.severity.WARN, 'the zero ID is a warning', d[2])
    check(d[3].lnum == 6 and d[3].col == 4 and d[3].code == 'EVTCUS_ERR_DUP_EVENT', 'the second event is a duplicate', d[3])
    local related = d[1].user_data and d[1].user_data.lsp and d[1].user_data.lsp.relatedInformation or {}
    check(#related == 1 and related[1].location.range.start.line == 6, 'the first duplicate points at the second', related)
  end

  -- The second event removed: only the warning stays.
  vim.api.nvim_buf_set_lines(dup, 6, 10, false, {})
  d = diagnostics(dup, function(list) return #list == 1 end)
  check(#d == 1 and d[1].severity == vim.diagnostic.severity.WARN, 'the duplicate clears once one event is gone', d)

  vim.lsp.stop_client(client_id)
  table.insert(report, 'done')
end

local ok, err = pcall(run)
if not ok then
  check(false, 'the script ran to its end', err)
end
finish()
