// The style sheet (screen, phone and A4 landscape print) and the script of the preview page:
// sorting, filtering, folding, export and links. No document text is ever placed in here.
#include "render/assets.h"

namespace evtcus::render {

// Colours keep text at 7:1 or more against every background it sits on (rows striped,
// hovered, marked as a problem or as a link's target).
const char kPageStyle[] = R"css(
:root {
  --ink: #1a1a1a; --muted: #3f3f3f; --line: #b3b3b3; --head: #e8ebef; --stripe: #f3f5f7; --hover: #e4ecf6;
  --mark: #fff2b8; --bad: #9b0000; --badbg: #fbe9e9; --good: #14582a; --goodbg: #e5f3e8; --focus: #1248c4;
  --page: #fff;
}
* { box-sizing: border-box; }
html { overflow-wrap: anywhere; }
body { font: 14px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--page); margin: 0 auto;
       padding: 1rem 1.5rem 2rem; max-width: 130rem; }
h1 { font-size: 1.45rem; line-height: 1.25; margin: 0; }
h2 { font-size: 1.2rem; margin: 1.25rem 0 .5rem; }
code, pre { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: .92em; }
a { color: #0b3d99; }
:focus-visible { outline: 3px solid var(--focus); outline-offset: 2px; }
button { font: inherit; color: inherit; }

/* The verdict: a word, a colour and a sign, so that it reads without colour too. */
.verdict { border: 2px solid; border-left-width: .6rem; border-radius: .3rem; padding: .6rem .9rem; margin: 0 0 .6rem; }
.verdict.accepted { border-color: var(--good); background: var(--goodbg); }
.verdict.refused { border-color: var(--bad); background: var(--badbg); }
.verdict .tool { margin: 0 0 .15rem; font-size: .85rem; font-weight: 600; letter-spacing: .02em; }
.verdict .word { font-weight: 800; text-transform: uppercase; letter-spacing: .03em; }
.verdict.accepted .word { color: var(--good); }
.verdict.refused .word { color: var(--bad); }
.verdict .name { font-weight: 600; }
.verdict p { margin: .2rem 0 0; }
.verdict .status code { font-weight: 700; }

dl.facts { display: flex; flex-wrap: wrap; gap: .1rem 1.5rem; margin: 0; font-size: .92rem; }
dl.facts div { display: flex; gap: .4rem; min-width: 0; }
dl.facts dt { font-weight: 600; white-space: nowrap; }
dl.facts dt::after { content: ":"; }
dl.facts dd { margin: 0; min-width: 0; }
ul.contents { list-style: none; display: flex; flex-wrap: wrap; gap: .25rem 1.25rem; padding: 0; margin: .6rem 0; }

/* Problems, and what a document wrote that nothing else shows. */
ol.problems { padding-left: 1.75rem; margin: .25rem 0; }
ol.problems li { margin: .3rem 0; }
.level { font-weight: 700; text-transform: uppercase; font-size: .85em; }
li.error .level { color: var(--bad); }
li.deciding { font-weight: 600; }
li.deciding .deciding-label { border: 1px solid currentColor; padding: 0 .3em; font-size: .85em; }
.message .value { background: var(--mark); }
pre.diagnostics { white-space: pre-wrap; border: 1px solid var(--line); padding: .5rem; margin: 0; }
pre.excerpt { font-weight: 400; overflow-x: auto; white-space: pre; border: 1px solid var(--line); border-radius: .2rem;
              background: #f7f7f7; padding: .35rem .5rem; margin: .3rem 0 .5rem; tab-size: 4; overflow-wrap: normal; }
pre.excerpt .line.at { background: var(--mark); font-weight: 700; }
pre.excerpt .caret { color: var(--bad); font-weight: 700; }
pre.excerpt .ln { display: inline-block; min-width: 3.5ch; margin-right: 1ch; text-align: right; color: var(--muted);
                  user-select: none; }
.cp { font: 600 .72em/1 ui-monospace, monospace; border: 1px solid currentColor; border-radius: .2em;
      padding: 0 .15em; margin: 0 .1em; vertical-align: .1em; white-space: nowrap; }
.cp::before { content: "\27E8"; } .cp::after { content: "\27E9"; }

/* Tables: each in a box of its own that scrolls sideways when the table is wider than the page. */
.table-box { overflow: auto; max-width: 100%; }
.events-box { max-height: calc(100vh - 3rem); border: 1px solid var(--line); }
table { border-collapse: separate; border-spacing: 0; }
caption { text-align: left; font-weight: 600; padding: .25rem 0; }
th, td { border: 0 solid var(--line); border-width: 0 1px 1px 0; padding: .25rem .45rem; text-align: left;
         vertical-align: top; background: var(--row, var(--page)); overflow-wrap: break-word; }
tr > :first-child { border-left-width: 1px; }
thead th { border-top-width: 1px; background: var(--head); }
.events-box table { border: 0; }
.events-box tr > :first-child { border-left-width: 0; }
.events-box thead th { border-top-width: 0; }
tbody tr:nth-child(even of :not([hidden])) { --row: var(--stripe); }
table tbody tr:hover:not([hidden]) { --row: var(--hover); }
table tbody tr.has-problem:not([hidden]) { --row: var(--badbg); }
tr.has-problem > td:first-child { box-shadow: inset 4px 0 var(--bad); }
table tbody tr:target:not([hidden]) { --row: var(--mark); }
tr:target > td { border-bottom-color: var(--bad); }
li:target { background: var(--mark); outline: 2px solid var(--bad); }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.num .hex, td.num .dec { display: block; }
td.num .dec { color: var(--muted); }
/* Only a run of characters too long for any column breaks inside; other words stay whole. */
td.text { min-width: 10rem; }
.long-words { overflow-wrap: anywhere; }
td.text:lang(en), td.text:lang(de) { hyphens: auto; }
.custom { display: block; color: var(--muted); }
.len { display: none; font-size: .8em; color: var(--muted); white-space: nowrap; }
.len.near { font-weight: 700; }
body.show-lengths .len { display: block; }
bdi.refused { display: block; background: var(--page); border: 1px dashed var(--bad); padding: 0 .2rem; }
mark.beyond { background: var(--bad); color: #fff; padding: 0 .1em; }
.refused-note { display: block; font-size: .8em; font-weight: 600; color: var(--bad); }
.problem-ref { display: block; font-size: .85em; color: var(--bad); white-space: nowrap; }
tr.customized td.state { font-weight: 600; }

/* The events: a sticky header and first column inside their box. */
#events-table { width: 100%; }
#events-table thead th { position: sticky; top: 0; z-index: 2; box-shadow: inset 0 -1px var(--line); }
#events-table tr > :first-child { position: sticky; left: 0; z-index: 1; }
#events-table thead th:first-child { z-index: 3; }
#events-table tbody tr { scroll-margin-top: 3.5rem; } /* clear of the sticky header */
#events-table td:nth-child(2) { min-width: 8rem; }
#events-table td:nth-child(6) { min-width: 6rem; }
#events-table td:nth-child(7) { min-width: 8rem; }
#events-table caption, .sr-only { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%);
                                  white-space: nowrap; }
.row-link { font-weight: 600; }
.copy-link { display: none; font-size: .78em; border: 1px solid var(--line); border-radius: .2rem; background: var(--page);
             padding: 0 .3em; margin-top: .15rem; cursor: pointer; white-space: nowrap; }
.scripted .copy-link { display: block; }
/* With a mouse, a row shows its copy link when pointed at or focused. */
@media (hover: hover) {
  .scripted tbody tr:not(:hover):not(:focus-within) .copy-link { visibility: hidden; }
}
th button { font-weight: 600; border: 0; background: none; padding: 0; cursor: pointer; text-align: inherit; }
th .dir::after { content: " \2195"; color: var(--muted); }
th[aria-sort="ascending"] .dir::after { content: " \25B2"; color: inherit; }
th[aria-sort="descending"] .dir::after { content: " \25BC"; color: inherit; }
.controls { display: flex; flex-wrap: wrap; gap: .5rem 1.25rem; align-items: center; margin: .5rem 0; }
.controls[hidden] { display: none; }
.controls input[type="search"] { width: 16rem; max-width: 100%; }
.controls label { display: inline-flex; gap: .35rem; align-items: center; max-width: 100%; }
.controls select { max-width: 14rem; }
#export-csv { border: 1px solid var(--line); border-radius: .25rem; background: var(--head); padding: .1rem .6rem;
              cursor: pointer; }

/* The vocabulary: rows of built-in keywords only are folded by the script. */
.vocabulary { display: flex; flex-wrap: wrap; gap: 1rem 1.5rem; align-items: flex-start; font-size: 13px; }
.vocab { min-width: 0; max-width: 100%; }
.vocab table { min-width: 19rem; } /* room for the caption when every row is folded */
.vocab td.text { min-width: 8rem; }
caption .summary { display: block; font-weight: 400; }
table.all-folded thead { display: none; }
.unfold { border: 0; background: none; padding: 0; color: #0b3d99; text-decoration: underline; cursor: pointer; }

/* Phones: each event becomes a card, its cells labelled. */
@media (max-width: 40rem) {
  body { padding: .6rem .7rem 1.5rem; }
  h1 { font-size: 1.25rem; }
  .controls { gap: .4rem .9rem; }
  .controls select { max-width: 9rem; }
  .events-box { max-height: none; overflow: visible; border: 0; }
  #events-table, #events-table thead, #events-table tbody, #events-table tr, #events-table td { display: block; }
  #events-table thead tr { display: flex; flex-wrap: wrap; gap: .3rem; align-items: center; }
  #events-table thead tr::before { content: "Sort by"; font-weight: 600; }
  #events-table thead th { position: static; border: 1px solid var(--line); border-radius: .25rem; padding: .05rem .4rem;
                           box-shadow: none; text-align: left; }
  #events-table tbody tr { border: 1px solid var(--line); border-radius: .4rem; margin: .6rem 0; padding: .3rem .6rem;
                           background: var(--row, var(--page)); }
  #events-table tbody td, #events-table tbody tr > :first-child {
    border: 0; padding: .12rem 0 .12rem 7.2rem; position: relative; min-width: 0; text-align: left; white-space: normal;
    background: none; }
  #events-table tbody td::before { position: absolute; left: 0; width: 7rem; font-size: .9em; font-weight: 600;
                                   color: var(--muted); }
  #events-table td:nth-child(1)::before { content: "Event"; }
  #events-table td:nth-child(2)::before { content: "Class"; }
  #events-table td:nth-child(3)::before { content: "Code"; }
  #events-table td:nth-child(4)::before { content: "Event ID"; }
  #events-table td:nth-child(5)::before { content: "Severity"; }
  #events-table td:nth-child(6)::before { content: "Log locations"; }
  #events-table td:nth-child(7)::before { content: "Name"; }
  #events-table td:nth-child(8)::before { content: "Description"; }
  #events-table td:nth-child(9)::before { content: "Cause"; }
  #events-table td:nth-child(10)::before { content: "Action"; }
  #events-table td:empty { display: none; }
  #events-table td.num .hex, #events-table td.num .dec { display: inline; margin-right: .6em; }
  #events-table .row-head { display: flex; gap: .3rem .8rem; flex-wrap: wrap; align-items: baseline; }
  .scripted #events-table .copy-link { display: inline-block; margin: 0; }
  tr.has-problem > td:first-child { box-shadow: none; }
  #events-table tbody tr.has-problem { border-left: 4px solid var(--bad); }
  .vocabulary { display: block; }
  .vocab { margin-bottom: 1rem; }
  .vocab table { width: 100%; }
  .vocab td.text { min-width: 0; }
}

@page { size: A4 landscape; margin: 10mm; }
@media print {
  body { margin: 0; padding: 0; font-size: 8pt; line-height: 1.25; max-width: none; }
  .verdict { padding: 1mm 3mm; }
  h1 { font-size: 13pt; } h2 { font-size: 10pt; break-after: avoid; }
  .controls, nav, .copy-link, .unfold { display: none !important; }
  .verdict { break-inside: avoid; }
  .table-box, .events-box { overflow: visible; max-height: none; border: 0; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  th, td { padding: 1pt 3pt; }
  #events-table thead th, #events-table tr > :first-child { position: static; }
  thead th { background: none; border-bottom: 2px solid #000; }
  th .dir::after { content: none !important; }
  a { color: inherit; text-decoration: none; }
  tr:target, li:target { outline: none; }
  /* The three tables side by side, where the short ones leave room: the class table never
     moves onto a page of its own. On paper a customized row is the one with a text. */
  .vocabulary { display: block; font-size: inherit; }
  .vocab { display: inline-block; vertical-align: top; margin: 0 5mm 3mm 0; }
  .vocab td.state, .vocab th:last-child { display: none; }
  caption { break-after: avoid; }
  .fold { display: none !important; }
  td.text, .vocab td.text { min-width: 0; }
}
)css";

// Class names, ids and data attributes here must match the page's markup. Folding and link
// handling are set up before the early return, so they also work without an events table;
// clearFilters stays null until that table's filters exist. rows keeps the original order for
// good: sorting moves only the elements in the body, and position settles ties, so equal keys fall
// back to document order in either direction. The export reads body.rows instead, to follow the
// order shown, and skips hidden rows. csvField adds the apostrophe before quoting: =A1,B1 becomes
// "'=A1,B1" with its double quotes.
const char kPageScript[] = R"js(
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
  document.addEventListener('click', function (event) {
    const link = event.target.closest && event.target.closest('a[href^="#"]');
    if (!link) return;
    const target = document.getElementById(decodeURIComponent(link.getAttribute('href').slice(1)));
    reveal(target);
    if (target && location.hash === link.getAttribute('href')) {
      event.preventDefault();
      target.scrollIntoView();
    }
  });
  window.addEventListener('hashchange', function () {
    const target = location.hash && document.getElementById(decodeURIComponent(location.hash.slice(1)));
    if (target) { reveal(target); target.scrollIntoView(); }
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

  // Keys are read once per sort; the rows move in one fragment.
  function sortBy(header) {
    const column = header.cellIndex;
    const numeric = header.dataset.type === 'number';
    const ascending = header.getAttribute('aria-sort') !== 'ascending';
    table.tHead.querySelectorAll('th').forEach(function (th) { th.setAttribute('aria-sort', 'none'); });
    header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    const keyed = rows.map(function (row) { return { row: row, key: sortKey(row, column, numeric) }; });
    keyed.sort(function (a, b) {
      const c = numeric ? a.key - b.key : collator.compare(a.key, b.key);
      return (ascending ? c : -c) || position.get(a.row) - position.get(b.row);
    });
    const fragment = document.createDocumentFragment();
    keyed.forEach(function (k) { fragment.appendChild(k.row); });
    body.appendChild(fragment);
  }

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
    button.addEventListener('click', function () { sortBy(button.closest('th')); });
  });
  filter.addEventListener('input', applyFilters);
  byClass.addEventListener('change', applyFilters);
  bySeverity.addEventListener('change', applyFilters);
  lengths.addEventListener('change', function () {
    document.body.classList.toggle('show-lengths', lengths.checked);
  });
  document.getElementById('event-controls').hidden = false;
  applyFilters();
})();
)js";

} // namespace evtcus::render
