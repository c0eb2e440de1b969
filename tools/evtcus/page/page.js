// The preview page's script: sorting, filtering, folding, export and links. It reads the
// page's table from the DOM; no document text is ever placed in here.
'use strict';
(function () {
  document.documentElement.classList.add('scripted');

  // The text a node shows, without the page's own notes; a marker of an invisible character
  // stands for its label (what a reader can type) or for the character itself.
  const NOTES = ['len', 'problem-ref', 'copy-link', 'refused-note'];
  function valueOf(node, characters) {
    let text = '';
    node.childNodes.forEach(function (child) {
      if (child.nodeType === Node.TEXT_NODE) { text += child.data; return; }
      if (child.nodeType !== Node.ELEMENT_NODE) return;
      if (NOTES.some(function (c) { return child.classList.contains(c); })) return;
      if (child.classList.contains('cp')) {
        text += characters ? String.fromCodePoint(parseInt(child.dataset.cp, 16)) : child.textContent;
        return;
      }
      text += valueOf(child, characters);
    });
    return text;
  }

  // What the filter compares: case, accents and white space do not count.
  function folded(text) {
    return text.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase().replace(/\u00df/g, 'ss')
      .replace(/[\s\u00a0]+/g, '');
  }

  // ---- vocabulary: fold the rows that only show a built-in keyword --------------------------
  document.querySelectorAll('button.unfold').forEach(function (button) {
    const table = document.getElementById(button.getAttribute('aria-controls'));
    const builtin = Array.from(table.tBodies[0].rows).filter(function (row) {
      return row.classList.contains('builtin') && !row.classList.contains('has-problem');
    });
    function show(all) {
      builtin.forEach(function (row) { row.hidden = !all; });
      button.setAttribute('aria-expanded', all ? 'true' : 'false');
      button.textContent = all ? 'show customized only' : 'show all';
      table.classList.toggle('all-folded', !all && builtin.length === table.tBodies[0].rows.length);
    }
    button.addEventListener('click', function () { show(button.getAttribute('aria-expanded') !== 'true'); });
    button.parentNode.hidden = false;
    show(false);
    table.unfoldFor = function (row) { if (row.hidden) show(true); };
  });

  const table = document.getElementById('events-table');

  // A link to a row the filters or the fold hide shows it again, also when it is the
  // address already (no hashchange then).
  function reveal(target) {
    if (!target || !target.hidden) return;
    const owner = target.closest('table');
    if (owner && owner.unfoldFor) owner.unfoldFor(target);
    if (owner && owner === table && clearFilters) clearFilters();
  }
  let clearFilters = null;
  let settleRows = function () {};

  // Focus follows a link onto what it names, so that the next Tab goes on from there; the
  // scroll has put it in view already.
  function focusOn(target) {
    if (target.tabIndex < 0 && !target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
    target.focus({ preventScroll: true });
  }
  function land(target) {
    reveal(target);
    target.scrollIntoView();
    focusOn(target);
  }
  document.addEventListener('click', function (event) {
    const link = event.target.closest && event.target.closest('a[href^="#"]');
    if (!link) return;
    settleRows();
    const target = document.getElementById(decodeURIComponent(link.getAttribute('href').slice(1)));
    if (!target) return;
    reveal(target);
    // The address already names it: no navigation and no hashchange follow.
    if (location.hash === link.getAttribute('href')) {
      event.preventDefault();
      land(target);
    }
  });
  window.addEventListener('hashchange', function () {
    settleRows();
    const target = location.hash && document.getElementById(decodeURIComponent(location.hash.slice(1)));
    if (target) land(target);
  });

  if (!table) return;
  const body = table.tBodies[0];
  const rows = Array.from(body.rows);
  const position = new Map(rows.map(function (row, i) { return [row, i]; }));
  const filter = document.getElementById('filter');
  const byClass = document.getElementById('class-filter');
  const bySeverity = document.getElementById('severity-filter');
  const lengths = document.getElementById('show-lengths');
  const shown = document.getElementById('shown');
  const controls = document.getElementById('event-controls');
  const sortColumn = document.getElementById('sort-column');
  const sortReverse = document.getElementById('sort-reverse');

  // Made on the first keystroke: every cell's text run together, so that a match may cross
  // from one cell into the next, and the hex forms a document may write.
  let haystacks = null;
  function haystack(row) {
    if (!haystacks) {
      haystacks = new Map(rows.map(function (r) {
        return [r, folded(valueOf(r, false) + (r.dataset.terms || ''))];
      }));
    }
    return haystacks.get(row);
  }

  function applyFilters() {
    const needle = folded(filter.value);
    let visible = 0;
    rows.forEach(function (row) {
      const match = (!needle || haystack(row).includes(needle)) &&
        (!byClass.value || row.dataset.class === byClass.value) &&
        (!bySeverity.value || row.dataset.severity === bySeverity.value);
      row.hidden = !match;
      if (match) visible++;
    });
    shown.textContent = visible + ' of ' + rows.length + ' events shown';
    controls.classList.toggle('filtered', visible < rows.length);
  }
  clearFilters = function () {
    filter.value = '';
    byClass.value = '';
    bySeverity.value = '';
    applyFilters();
  };

  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

  // A cell sorts by its value alone: never by a length note or a problem link.
  function sortKey(row, column, numeric) {
    const cell = row.cells[column];
    if (cell.dataset.sort !== undefined) return numeric ? Number(cell.dataset.sort) : cell.dataset.sort;
    const value = cell.querySelector('.v');
    return value ? valueOf(value, true) : valueOf(cell, true);
  }

  // A column's keys are read once, on its first sort: the texts never change.
  const keys = [];
  function keysOf(column, numeric) {
    if (!keys[column]) keys[column] = rows.map(function (row) { return sortKey(row, column, numeric); });
    return keys[column];
  }

  // The rows in the order of one column's keys; equal keys keep the document's order.
  function sortBy(header, ascending) {
    const column = header.cellIndex;
    const numeric = header.dataset.type === 'number';
    table.tHead.querySelectorAll('th').forEach(function (th) { th.setAttribute('aria-sort', 'none'); });
    header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    sortColumn.value = String(column);
    sortReverse.setAttribute('aria-pressed', ascending ? 'false' : 'true');
    const keyed = rows.map(function (row, i) { return { row: row, key: keysOf(column, numeric)[i] }; });
    keyed.sort(function (a, b) {
      const c = numeric ? a.key - b.key : collator.compare(a.key, b.key);
      return (ascending ? c : -c) || position.get(a.row) - position.get(b.row);
    });
    placeRows(keyed.map(function (k) { return k.row; }));
  }

  // A sort answers at once: the first rows take their places in this frame, the others
  // follow a batch a frame, so that no frame lays out every row again. Whatever reads the
  // rows' order first puts the rest in place.
  const FIRST_ROWS = 30;
  const ROWS_PER_FRAME = 40;
  let pending = [];
  let batch = 0;
  function placeRows(order) {
    pending = [];
    body.replaceChildren.apply(body, order.slice(0, FIRST_ROWS));
    pending = order.slice(FIRST_ROWS);
    scheduleBatch();
  }
  function scheduleBatch() {
    if (batch || !pending.length) return;
    batch = requestAnimationFrame(function () {
      batch = setTimeout(function () {
        batch = 0;
        appendRows(pending.splice(0, ROWS_PER_FRAME));
        scheduleBatch();
      }, 0);
    });
  }
  function appendRows(list) {
    const fragment = document.createDocumentFragment();
    list.forEach(function (row) { fragment.appendChild(row); });
    body.appendChild(fragment);
  }
  settleRows = function () {
    if (pending.length) appendRows(pending.splice(0));
  };
  window.addEventListener('beforeprint', settleRows);

  // ---- CSV of the rows shown, in the order shown: what the table holds ---------------------
  function stored(cell) {
    const value = cell.querySelector('.v:not(.refused)');
    return value ? valueOf(value, true) : '';
  }
  function keyword(cell) { return cell.querySelector('code').textContent; }
  function custom(cell) { const c = cell.querySelector('.custom'); return c ? valueOf(c, true) : ''; }
  const hex = function (n) { return '0x' + Number(n).toString(16).toUpperCase(); };
  const CSV_HEAD = ['#', 'Class', 'Class text', 'Code', 'Event ID', 'Event ID (hex)', 'Severity', 'Severity text',
                    'Log locations', 'Name', 'Description', 'Cause', 'Action'];
  function csvRow(row) {
    const c = row.cells;
    return [String(Number(c[0].dataset.sort) + 1), keyword(c[1]), custom(c[1]), c[2].dataset.sort, c[3].dataset.sort,
            hex(c[3].dataset.sort), keyword(c[4]), custom(c[4]), c[5].textContent,
            stored(c[6]), stored(c[7]), stored(c[8]), stored(c[9])];
  }
  // Quoted where needed; a field a spreadsheet would take for a formula starts with an apostrophe.
  function csvField(text) {
    const safe = /^[=+\-@\t\r]/.test(text) ? "'" + text : text;
    return /[",\r\n]/.test(safe) ? '"' + safe.replace(/"/g, '""') + '"' : safe;
  }
  function csv() {
    settleRows();
    const lines = [CSV_HEAD].concat(Array.from(body.rows).filter(function (r) { return !r.hidden; }).map(csvRow));
    return '\ufeff' + lines.map(function (fields) { return fields.map(csvField).join(','); }).join('\r\n') + '\r\n';
  }
  document.getElementById('export-csv').addEventListener('click', function () {
    const url = URL.createObjectURL(new Blob([csv()], { type: 'text/csv;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = table.dataset.csv || 'events.csv';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
  });

  // ---- a link to each row ---------------------------------------------------------------
  // Only the visible words change; the hidden rest says which event.
  function copied(button, ok) {
    button.firstChild.data = ok ? 'link copied' : 'press Ctrl+C';
    setTimeout(function () { button.firstChild.data = 'copy link'; }, 2000);
  }
  function copyByHand(button, text) {
    const box = document.createElement('textarea');
    box.value = text;
    box.setAttribute('readonly', '');
    button.after(box);
    box.addEventListener('blur', function () { box.remove(); });
    box.select();
    let ok = false;
    try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
    if (ok) box.remove();
    copied(button, ok);
  }
  body.addEventListener('click', function (event) {
    const button = event.target.closest('.copy-link');
    if (!button) return;
    const row = button.closest('tr');
    const url = location.href.split('#')[0] + '#' + row.id;
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(url).then(function () { copied(button, true); },
                                             function () { copyByHand(button, url); });
    } else {
      copyByHand(button, url);
    }
  });

  table.tHead.querySelectorAll('th button').forEach(function (button) {
    button.addEventListener('click', function () {
      const header = button.closest('th');
      sortBy(header, header.getAttribute('aria-sort') !== 'ascending');
    });
  });
  sortColumn.addEventListener('change', function () {
    sortBy(table.tHead.rows[0].cells[Number(sortColumn.value)], sortReverse.getAttribute('aria-pressed') !== 'true');
  });
  sortReverse.addEventListener('click', function () {
    sortBy(table.tHead.rows[0].cells[Number(sortColumn.value)], sortReverse.getAttribute('aria-pressed') === 'true');
  });

  // One tab stop per row: the arrow keys go between a row's number and its copy link.
  body.addEventListener('keydown', function (event) {
    const cell = event.target.closest && event.target.closest('td');
    if (!cell) return;
    const to = event.key === 'ArrowRight' && event.target.classList.contains('row-link') ? '.copy-link'
      : event.key === 'ArrowLeft' && event.target.classList.contains('copy-link') ? '.row-link' : null;
    const next = to && cell.querySelector(to);
    if (next) { event.preventDefault(); next.focus(); }
  });

  // Columns beyond the right edge of the box are named above it, while they are.
  const box = table.closest('.events-box');
  const moreColumns = document.getElementById('more-columns');
  function hintHiddenColumns() {
    const right = box.getBoundingClientRect().right;
    const hidden = Array.from(table.tHead.rows[0].cells).filter(function (th) {
      return th.getBoundingClientRect().right > right + 1;
    }).map(function (th) { return th.querySelector('.print-name').textContent; });
    moreColumns.hidden = hidden.length === 0;
    moreColumns.textContent = hidden.length ? 'Scroll the table sideways for more columns: ' + hidden.join(', ') : '';
    box.classList.toggle('more-right', hidden.length > 0);
  }
  window.addEventListener('resize', hintHiddenColumns);
  box.addEventListener('scroll', hintHiddenColumns, { passive: true });
  filter.addEventListener('input', applyFilters);
  byClass.addEventListener('change', applyFilters);
  bySeverity.addEventListener('change', applyFilters);
  lengths.addEventListener('change', function () {
    document.body.classList.toggle('show-lengths', lengths.checked);
  });
  controls.hidden = false;
  applyFilters();
  hintHiddenColumns();
})();
