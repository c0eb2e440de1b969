// The style sheet (screen and A4 landscape print) and the sorting and filtering script of
// the preview page. No document text is ever placed in here.
#include "render/assets.h"

namespace evtcus::render {

const char kPageStyle[] = R"css(
:root { --ink: #1a1a1a; --muted: #555; --line: #bbb; --mark: #fff4c2; --bad: #a40000; --badbg: #fdeaea; }
* { box-sizing: border-box; }
body { font: 14px/1.4 system-ui, sans-serif; color: var(--ink); margin: 1.5rem; }
h1 { font-size: 1.5rem; margin: 0 0 .5rem; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 .5rem; }
code { font-family: ui-monospace, monospace; font-size: .95em; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .15rem 1rem; margin: 0; }
dl.facts dt { font-weight: 600; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
.verdict-refused { font-weight: 700; }
ul.contents { list-style: none; display: flex; gap: 1.25rem; padding: 0; margin: .75rem 0; }
.incomplete { border: 2px solid var(--bad); background: var(--badbg); padding: .5rem .75rem; }
.incomplete::before { content: "\26A0  "; }
pre.diagnostics { white-space: pre-wrap; overflow-wrap: anywhere; border: 1px solid var(--line); padding: .5rem; }
ol.problems { padding-left: 1.5rem; }
ol.problems li { margin: .25rem 0; }
.level { font-weight: 700; text-transform: uppercase; font-size: .85em; }
li.deciding { font-weight: 600; }
li.deciding .deciding-label { border: 1px solid currentColor; padding: 0 .3em; font-size: .85em; }
.vocabulary { display: flex; flex-wrap: wrap; gap: 1rem; align-items: flex-start; font-size: 13px; }
table { border-collapse: collapse; }
caption { text-align: left; font-weight: 600; padding: .25rem 0; }
th, td { border: 1px solid var(--line); padding: .2rem .4rem; text-align: left; vertical-align: top; }
thead th { background: #eee; }
td.text { overflow-wrap: break-word; hyphens: auto; min-width: 8rem; }
td.num { font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.customized td.state { font-weight: 600; }
tr.has-problem { background: var(--badbg); }
tr.has-problem td:first-child { border-left: 4px double var(--bad); }
tr:target, li:target { outline: 3px solid var(--bad); outline-offset: -3px; }
.problem-ref { display: block; font-size: .85em; color: var(--bad); }
.custom { display: block; color: var(--muted); }
.len { display: none; font-size: .8em; color: var(--muted); white-space: nowrap; }
.len.near { font-weight: 700; }
body.show-lengths .len { display: block; }
th button { font: inherit; font-weight: 600; border: 0; background: none; padding: 0; cursor: pointer; text-align: left; }
th[aria-sort="ascending"] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
.controls { display: flex; flex-wrap: wrap; gap: .5rem 1.25rem; align-items: center; margin: .5rem 0; }
.controls[hidden] { display: none; }
#events-table { width: 100%; }
#events-table thead th { position: sticky; top: 0; z-index: 1; }
#events-table tbody tr { scroll-margin-top: 4rem; } /* clear of the sticky header */
@page { size: A4 landscape; margin: 10mm; }
@media print {
  body { margin: 0; font-size: 8pt; }
  h1 { font-size: 13pt; } h2 { font-size: 10pt; break-after: avoid; }
  .controls, nav { display: none; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  th, td { padding: 1pt 3pt; }
  thead th { background: none; border-bottom: 2px solid #000; }
  #events-table thead th { position: static; }
  th button::after { content: none !important; }
  a { color: inherit; text-decoration: none; }
  tr:target, li:target { outline: none; }
  .vocabulary { gap: 6mm; font-size: inherit; }
  td.text { min-width: 0; }
}
)css";

const char kPageScript[] = R"js(
'use strict';
(function () {
  const table = document.getElementById('events-table');
  if (!table) return;
  const body = table.tBodies[0];
  const rows = Array.from(body.rows);
  const position = new Map(rows.map(function (row, i) { return [row, i]; }));
  const filter = document.getElementById('filter');
  const byClass = document.getElementById('class-filter');
  const bySeverity = document.getElementById('severity-filter');
  const lengths = document.getElementById('show-lengths');
  const shown = document.getElementById('shown');

  // What the text box matches: the cells' own words, not the length notes.
  const words = new Map(rows.map(function (row) {
    const copy = row.cloneNode(true);
    copy.querySelectorAll('.len, .problem-ref').forEach(function (n) { n.remove(); });
    return [row, copy.textContent.replace(/\s+/g, ' ').toLowerCase()];
  }));

  function applyFilters() {
    const needle = filter.value.trim().toLowerCase();
    let visible = 0;
    rows.forEach(function (row) {
      const match = (!needle || words.get(row).includes(needle)) &&
        (!byClass.value || row.dataset.class === byClass.value) &&
        (!bySeverity.value || row.dataset.severity === bySeverity.value);
      row.hidden = !match;
      if (match) visible++;
    });
    shown.textContent = visible + ' of ' + rows.length + ' events shown';
  }

  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

  function sortKey(row, column, numeric) {
    const cell = row.cells[column];
    const key = cell.dataset.sort !== undefined ? cell.dataset.sort : cell.textContent;
    return numeric ? Number(key) : key;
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

  // A link to a row that the filters hide shows every row again.
  function revealTarget() {
    const target = location.hash && document.getElementById(decodeURIComponent(location.hash.slice(1)));
    if (target && target.hidden) {
      filter.value = '';
      byClass.value = '';
      bySeverity.value = '';
      applyFilters();
      target.scrollIntoView();
    }
  }

  table.tHead.querySelectorAll('th button').forEach(function (button) {
    button.addEventListener('click', function () { sortBy(button.closest('th')); });
  });
  filter.addEventListener('input', applyFilters);
  byClass.addEventListener('change', applyFilters);
  bySeverity.addEventListener('change', applyFilters);
  lengths.addEventListener('change', function () {
    document.body.classList.toggle('show-lengths', lengths.checked);
  });
  window.addEventListener('hashchange', revealTarget);
  document.getElementById('event-controls').hidden = false;
  applyFilters();
})();
)js";

} // namespace evtcus::render
