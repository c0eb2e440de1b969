// Opens the pages `evtcus render` writes in headless Chromium at desktop and phone widths and
// works them as a reviewer would; the pages, screenshots and documents it wrote stay in OUT_DIR.
//
// Usage: node preview.test.js EVTCUS SOURCE_DIR OUT_DIR CHROMIUM
// Exit status 0 when every check passed; every failed check is printed.
'use strict';

const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');

const [evtcus, sourceDir, outArg, chromium] = process.argv.slice(2);
if (!chromium) {
  console.error('usage: node preview.test.js EVTCUS SOURCE_DIR OUT_DIR CHROMIUM');
  process.exit(2);
}
const outDir = path.resolve(outArg || '.');
const schema = path.join(sourceDir, 'schema', 'event_TALVO.rng');

const DESKTOP = { width: 1400, height: 900 };
const PHONE = { width: 400, height: 800 };

let failures = 0;
let context = ''; // appended to each check's name: the width a section runs at
function check(condition, what, detail) {
  if (condition) {
    console.log('ok   ' + what + context);
  } else {
    failures++;
    console.log('FAIL ' + what + context + (detail === undefined ? '' : ': ' + JSON.stringify(detail)));
  }
}

// Runs a section once at each width, its checks named with the width.
async function atEachWidth(run) {
  for (const viewport of [DESKTOP, PHONE]) {
    context = ' (' + viewport.width + ' px)';
    try {
      await run(viewport);
    } finally {
      context = '';
    }
  }
}

// The document's own events, read from its text, not through the library.
function eventsOf(xmlFile) {
  const xml = fs.readFileSync(xmlFile, 'utf8');
  return Array.from(xml.matchAll(/<event\s+class="([^"]*)"\s+code="([^"]*)"/g), (m) => ({
    cls: m[1],
    code: Number(m[2]),
  }));
}

// Writes the page of a document (a path in the source tree or an absolute one); evtcus exits
// 1 for a refused document, and still writes it.
function render(document, expectedExit) {
  const source = path.isAbsolute(document) ? document : path.join(sourceDir, document);
  const page = path.join(outDir, path.basename(document, '.xml') + '.html');
  let exit = 0;
  try {
    execFileSync(evtcus, ['render', source, '--schema', schema, '-o', page]);
  } catch (e) {
    exit = e.status;
  }
  check(exit === expectedExit, 'evtcus render ' + path.basename(document) + ' exits ' + expectedExit, exit);
  return page;
}

// A small document written for one test into OUT_DIR.
function fixture(name, xml) {
  const file = path.join(outDir, name);
  fs.writeFileSync(file, xml);
  return file;
}

// Opens a page and records every console error, page error and request that leaves it.
async function open(browser, file, viewport = DESKTOP) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('request', (r) => {
    if (!r.url().startsWith('file:') && !r.url().startsWith('blob:')) problems.push('request: ' + r.url());
  });
  await page.setViewport(viewport);
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
  return { page, problems };
}

const visibleRows = (page) =>
  page.$$eval('#events-table tbody tr', (rows) => rows.filter((r) => !r.hidden).length);
const firstCode = (page) =>
  page.$eval('#events-table tbody tr:not([hidden]) td:nth-child(3)', (td) => Number(td.dataset.sort));

// Sorts by a column (1-based) as a reader would: its header on a desk, the sort choice on a
// phone, where the headers are no row of buttons. Each call turns the order round, as a
// header's second click does.
async function sortBy(page, column) {
  if (await page.$eval('#events-table thead', (head) => getComputedStyle(head).display !== 'none')) {
    await page.click(`#events-table thead th:nth-child(${column}) button`);
  } else if (await page.$eval('#sort-column', (s, c) => s.value !== String(c - 1), column)) {
    await page.select('#sort-column', String(column - 1));
  } else {
    await page.click('#sort-reverse');
  }
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
}

async function setFilter(page, text) {
  await page.$eval('#filter', (input) => { input.value = ''; });
  if (text) await page.type('#filter', text);
  else await page.$eval('#filter', (input) => input.dispatchEvent(new Event('input')));
}

// ---- layout -------------------------------------------------------------------------------

// A legal document of long texts: a 250-byte description and a 63-byte class text without a
// space, and descriptions whose order a length note would change.
const longWord = 'Temperaturschwellwertueberschreitungsmeldung'.repeat(6).slice(0, 250);
const sortedDescriptions = [longWord, 'Fan', 'Fan a', 'Fan 10', 'Fan 9', 'Übertemperatur', 'akku number 145',
                            'akku number 799'];
const longXml = `<?xml version="1.0" encoding="UTF-8"?>
<eventCustomization>
  <language>de</language>
  <classes><class id="battery">${'Akkuueberwachungsmodul'.repeat(3).slice(0, 63)}</class></classes>
  <events>
${sortedDescriptions.map((d, i) => `    <event class="battery" code="${i + 1}">
      <name>Ereignis ${i + 1}</name>
      <id>${4096 + i}</id>
      <description>${d}</description>
      <action>${i === 0 ? longWord : 'Akku tauschen'}</action>
    </event>`).join('\n')}
  </events>
</eventCustomization>
`;

// Whether the page itself scrolls sideways.
const pageScrollsSideways = (page) =>
  page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);

async function layout(browser) {
  const long = render(fixture('long-texts.xml', longXml), 0);
  const complete = render('examples/complete.xml', 0);
  for (const [name, file] of [['long texts', long], ['complete example', complete]]) {
    for (const width of [1400, 400, 360]) {
      const { page } = await open(browser, file, { width, height: 800 });
      check(!(await pageScrollsSideways(page)), `the ${name} page does not scroll sideways at ${width} px`);
      await page.close();
    }
  }

  const { page } = await open(browser, long);
  const widths = await page.$$eval('#events-table thead th', (ths) => ths.map((th) => th.getBoundingClientRect().width));
  check(widths[9] >= 150 && widths[7] < 700, 'at 1400 px the long word breaks and the Action column keeps its room',
        widths);
  // Narrower than the table: the table scrolls in its box, its first column stays in view.
  await page.setViewport({ width: 900, height: 800 });
  const box = await page.evaluate(() => {
    const b = document.querySelector('.events-box');
    b.scrollLeft = 400;
    const first = document.querySelector('#event-0 td').getBoundingClientRect();
    return { scrolls: b.scrollWidth > b.clientWidth, scrolled: b.scrollLeft, firstLeft: first.left,
             boxLeft: b.getBoundingClientRect().left };
  });
  check(box.scrolls && box.scrolled > 0 && Math.abs(box.firstLeft - box.boxLeft) < 3 && !(await pageScrollsSideways(page)),
        'at 900 px the events table scrolls in its own box with the first column kept in view', box);
  await page.close();
}

// ---- the verdict ------------------------------------------------------------------------

async function verdicts(browser) {
  const cases = [
    { file: 'examples/complete.xml', exit: 0, title: /^Accepted: .*complete\.xml/, word: 'Accepted', status: 'EVTCUS_OK' },
    { file: 'examples/broken/dup-event.xml', exit: 1, title: /^Refused \(EVTCUS_ERR_DUP_EVENT\): .*dup-event\.xml/,
      word: 'Refused', status: 'EVTCUS_ERR_DUP_EVENT' },
  ];
  for (const c of cases) {
    const file = render(c.file, c.exit);
    for (const viewport of [DESKTOP, PHONE]) {
      const { page } = await open(browser, file, viewport);
      const seen = await page.evaluate(() => {
        const banner = document.getElementById('verdict');
        const row = document.querySelector('#events-table tbody tr');
        return { title: document.title, banner: banner.textContent, bottom: banner.getBoundingClientRect().bottom,
                 first: document.body.firstElementChild.id, colour: getComputedStyle(banner).borderTopColor,
                 rowTop: row ? row.getBoundingClientRect().top : null, height: innerHeight };
      });
      const at = ' at ' + viewport.width + ' px';
      check(c.title.test(seen.title), c.word + ': the tab title says so', seen.title);
      check(seen.first === 'verdict' && seen.banner.includes(c.word) && seen.banner.includes(c.status) &&
            seen.bottom < seen.height, c.word + ': the banner with the status opens the first screen' + at, seen);
      if (c.exit === 0)
        check(seen.rowTop !== null && seen.rowTop < seen.height, 'accepted: the first event is on the first screen' + at,
              seen);
      await page.close();
    }
  }
  const [green, red] = await Promise.all(cases.map(async (c) => {
    const { page } = await open(browser, path.join(outDir, path.basename(c.file, '.xml') + '.html'));
    const colour = await page.$eval('#verdict', (b) => getComputedStyle(b).borderTopColor);
    await page.close();
    return colour;
  }));
  check(green !== red, 'the two verdicts differ in colour as well', [green, red]);
}

// ---- the accepted example ---------------------------------------------------------------

// Text the filter must find, typed as people type it: [what is typed, rows expected, why].
const filterCases = [
  ['battery', 2, 'a class keyword'],
  ['battery akku', 2, 'a class keyword and its text, with a space'],
  ['batteryakku', 2, 'a class keyword and its text, joined'],
  ['schwachdieladung', 1, 'a match across the name and the description'],
  ['ubertemperatur', 1, 'accents folded'],
  ['4099', 1, 'a decimal event ID written in hex (0x1003)'],
  ['0x1003', 1, 'the event ID as written'],
  ['4106', 1, 'a decimal event ID written in decimal'],
  ['AKKU  SCHWACH', 1, 'case and spaces'],
  ['zzzz', 0, 'nothing'],
];

async function completePage(browser) {
  const example = 'examples/complete.xml';
  const events = eventsOf(path.join(sourceDir, example));
  const file = render(example, 0);
  await atEachWidth(async (viewport) => {
    const { page, problems } = await open(browser, file, viewport);

    check((await visibleRows(page)) === events.length, 'one row per event of the document', events.length);
    check(await page.$eval('#shown', (o) => o.textContent) === events.length + ' of ' + events.length + ' events shown',
          'the count of shown rows');

    for (const [typed, expected, why] of filterCases) {
      await setFilter(page, typed);
      const rows = await visibleRows(page);
      check(rows === expected, `the filter "${typed}" finds ${expected} rows: ${why}`, rows);
    }
    await setFilter(page, '');
    check((await visibleRows(page)) === events.length, 'an empty filter shows every row again');

    const battery = events.filter((e) => e.cls === 'battery').length;
    await page.select('#class-filter', '1'); // battery's class id
    check((await visibleRows(page)) === battery, 'the class filter keeps the battery events', battery);
    await page.select('#class-filter', '');

    const codes = events.map((e) => e.code);
    await sortBy(page, 3);
    check((await firstCode(page)) === Math.min(...codes), 'sorted by code, the lowest comes first', Math.min(...codes));
    check(await page.$eval('#events-table thead th:nth-child(3)', (th) => th.getAttribute('aria-sort')) === 'ascending',
          'the sorted header says so to assistive technology');
    await sortBy(page, 3);
    check((await firstCode(page)) === Math.max(...codes), 'sorted again, the highest comes first', Math.max(...codes));
    const arrows = await page.$$eval('#events-table thead th .dir',
                                     (ds) => ds.map((d) => getComputedStyle(d, '::after').content));
    check(arrows[2].includes('\u25BC') && arrows.every((a) => a !== 'none' && a !== ''),
          'every sortable header shows its sort direction', arrows);

    const lengthShown = () => page.$eval('#events-table .len', (s) => getComputedStyle(s).display !== 'none');
    check(!(await lengthShown()), 'text lengths are hidden at first');
    await page.click('#show-lengths');
    check(await lengthShown(), 'text lengths show on demand');

    if (viewport === DESKTOP) await polish(page);
    await vocabularyFold(page);
    await copyLink(page);
    await exportCsv(page);

    await page.screenshot({ path: path.join(outDir, viewport === DESKTOP ? 'desktop.png' : 'phone.png'), fullPage: true });
    check(problems.length === 0, 'the accepted page has no console errors and loads nothing', problems);
    await page.close();
  });

  // As it opens, on A4 landscape: the events, then the vocabulary tables side by side.
  const { page } = await open(browser, file);
  const pdf = Buffer.from(await page.pdf({ preferCSSPageSize: true })).toString('latin1');
  const pages = Number((pdf.match(/\/Count (\d+)/) || [])[1]);
  check(pages === 2, 'the complete example prints on two pages: no table moves onto a page of its own', pages);
  await page.close();
}

// WCAG contrast of two colours given as rgb(a) strings.
function contrast(a, b) {
  const luminance = (c) => {
    const [r, g, bl] = c.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const s = Number(v) / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

async function polish(page) {
  const seen = await page.evaluate(() => {
    const rows = Array.from(document.querySelectorAll('#events-table tbody tr'));
    const bg = (r) => getComputedStyle(r.cells[1]).backgroundColor;
    const hexes = (n) => rows.map((r) => r.cells[n].querySelector('.hex').textContent.length);
    return {
      stripes: bg(rows[0]) !== bg(rows[1]) && bg(rows[0]) === bg(rows[2]),
      aligned: ['#events-table td.num', '#events-table thead th:nth-child(4)']
        .every((s) => getComputedStyle(document.querySelector(s)).textAlign === 'right'),
      codeWidths: new Set(hexes(2)).size, idWidths: new Set(hexes(3)).size,
    };
  });
  check(seen.stripes, 'rows are striped');
  check(seen.aligned, 'numbers and their headers are right-aligned');
  check(seen.codeWidths === 1 && seen.idWidths === 1, 'hex codes and event IDs are padded to one width', seen);
  // The colour of a length note against every background a row can have, in both palettes.
  for (const scheme of ['light', 'dark']) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    const { note, backgrounds } = await page.evaluate(() => {
      const probe = document.createElement('span');
      document.body.appendChild(probe);
      const colour = (v) => { probe.style.color = `var(${v})`; return getComputedStyle(probe).color; };
      const result = { note: getComputedStyle(document.querySelector('#events-table .len')).color,
                       backgrounds: ['--page', '--stripe', '--hover', '--badbg', '--mark'].map(colour) };
      probe.remove();
      return result;
    });
    const ratios = backgrounds.map((b) => contrast(note, b));
    check(ratios.every((r) => r >= 7), `length notes keep 7:1 contrast on every row background (${scheme})`, ratios);
  }
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);

  await page.hover('#event-1 td:nth-child(2)');
  const hovered = await page.$eval('#event-1 td:nth-child(2)', (td) => getComputedStyle(td).backgroundColor);
  await page.hover('h1');
  const left = await page.$eval('#event-1 td:nth-child(2)', (td) => getComputedStyle(td).backgroundColor);
  check(hovered !== left, 'a row under the pointer is highlighted', [hovered, left]);

  await page.focus('#filter');
  await page.keyboard.press('Tab');
  const ring = await page.evaluate(() => {
    const s = getComputedStyle(document.activeElement);
    return { tag: document.activeElement.tagName, style: s.outlineStyle, width: parseFloat(s.outlineWidth) };
  });
  check(ring.style !== 'none' && ring.width >= 2, 'the focused control shows a focus ring', ring);

  // Scrolled inside its box, the header stays on top with its lower border.
  const sticky = await page.evaluate(() => {
    const box = document.querySelector('.events-box');
    box.scrollTop = 300;
    const th = document.querySelector('#events-table thead th:nth-child(2)');
    const s = getComputedStyle(th);
    const result = { scrolled: box.scrollTop, offset: th.getBoundingClientRect().top - box.getBoundingClientRect().top,
                     border: s.borderBottomWidth, shadow: s.boxShadow };
    box.scrollTop = 0;
    return result;
  });
  check(sticky.scrolled > 0 && Math.abs(sticky.offset) < 3 && (parseFloat(sticky.border) > 0 || sticky.shadow !== 'none'),
        'the sticky header keeps its border', sticky);
}

async function vocabularyFold(page) {
  const state = () => page.evaluate(() => ({
    summary: document.querySelector('#class-table caption').textContent,
    shown: Array.from(document.querySelectorAll('#class-table tbody tr')).filter((r) => !r.hidden).length,
    all: document.querySelectorAll('#class-table tbody tr').length,
  }));
  const folded = await state();
  check(/35 classes, 12 customized \u2014 show all/.test(folded.summary) && folded.shown === 12,
        'the class rows with only a built-in keyword are folded', folded);
  await page.click('#class-table .unfold');
  const unfolded = await state();
  check(unfolded.shown === unfolded.all && unfolded.all === 35, '"show all" unfolds them', unfolded);
  await page.click('#class-table .unfold');
}

async function copyLink(page) {
  await page.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: (text) => { window.copiedText = text; return Promise.resolve(); } },
    });
  });
  const button = await page.$('#event-2 .copy-link');
  await button.click();
  const copied = await page.evaluate(() => ({ text: window.copiedText,
    label: document.querySelector('#event-2 .copy-link').textContent }));
  const expected = page.url().split('#')[0] + '#event-2';
  check(copied.text === expected && copied.label === 'link copied to event 3', 'a row\'s copy link copies its address',
        copied);
}

// RFC 4180 as the export writes it.
function parseCsv(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(field); field = ''; }
    else if (c === '\r' && text[i + 1] === '\n') { row.push(field); rows.push(row); row = []; field = ''; i++; }
    else field += c;
  }
  return rows;
}

async function downloadCsv(page, name) {
  const dir = path.join(outDir, 'downloads');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await page.click('#export-csv');
  const file = path.join(dir, name);
  for (let i = 0; i < 50 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 100));
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
}

async function exportCsv(page) {
  await setFilter(page, 'battery');
  await sortBy(page, 3); // by code, ascending
  const text = await downloadCsv(page, 'complete.xml-events.csv');
  const shown = await page.$$eval('#events-table tbody tr:not([hidden])', (rows) =>
    rows.map((r) => [r.cells[0].querySelector('.row-link').textContent, r.cells[6].querySelector('.v').textContent]));
  const rows = parseCsv(text.replace(/^\ufeff/, ''));
  check(rows.length === shown.length + 1 && rows[0][0] === '#' && rows[0][9] === 'Name' &&
        rows.slice(1).every((r, i) => r[0] === shown[i][0] && r[9] === shown[i][1]),
        'the CSV export holds the shown rows, in the order shown', { rows, shown });
  await setFilter(page, '');
}

// ---- sorting by the value alone ------------------------------------------------------------

async function sortByValue(browser) {
  await atEachWidth(async (viewport) => {
    const { page } = await open(browser, path.join(outDir, 'long-texts.html'), viewport);
    await page.click('#show-lengths'); // the notes are in the cells now, and must not count
    await sortBy(page, 8);
    const seen = await page.$$eval('#events-table tbody tr',
                                   (rows) => rows.map((r) => r.cells[7].querySelector('.v').textContent));
    const expected = await page.evaluate((texts) => {
      const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
      return texts.slice().sort(collator.compare);
    }, sortedDescriptions);
    check(JSON.stringify(seen) === JSON.stringify(expected),
          'sorted by description, the rows follow the descriptions alone', { seen, expected });
    await page.close();
  });
}

// ---- what was refused -------------------------------------------------------------------

// The text that went over its limit, in its cell: [document, cell, text, limit in bytes].
const overLimitCases = [
  ['examples/broken/too-long-event-name.xml', '#event-0 td:nth-child(7)',
   'Verbund 2: Wiederherstellung auf Ersatzfestplatte 3 abgebrochen.', 63],
  ['examples/broken/too-long-severity.xml', '#severity-6 td:nth-child(3)', 'Achtung, sofort handeln, bitte!!', 31],
];

function beyondLimit(text, limit) {
  const bytes = Buffer.from(text, 'utf8');
  let cut = limit;
  while (cut > 0 && (bytes[cut] & 0xc0) === 0x80) cut--;
  return bytes.subarray(cut).toString('utf8');
}

async function refusedTexts(browser) {
  for (const [document, cell, text, limit] of overLimitCases) {
    const file = render(document, 1);
    await atEachWidth(async (viewport) => {
      const { page, problems } = await open(browser, file, viewport);
      const seen = await page.$eval(cell, (td) => {
        const box = td.querySelector('.v') && td.querySelector('.v').getBoundingClientRect();
        return {
          text: td.querySelector('.v') && td.querySelector('.v').textContent,
          beyond: td.querySelector('mark.beyond') && td.querySelector('mark.beyond').textContent,
          visible: !!box && box.width > 0 && box.height > 0,
        };
      });
      check(seen.text === text && seen.beyond === beyondLimit(text, limit) && seen.visible,
            path.basename(document) + ': the text over its limit is shown in its cell, the part beyond marked', seen);
      const captions = await page.$$eval('.vocab caption', (cs) => cs.map((c) => c.getBoundingClientRect().height));
      check(captions.length === 3 && captions.every((h) => h < 60),
            path.basename(document) + ': the captions of folded tables keep their width', captions);
      check(problems.length === 0, path.basename(document) + ': no console errors', problems);
      if (document.endsWith('too-long-event-name.xml') && viewport === DESKTOP)
        await page.screenshot({ path: path.join(outDir, 'refused.png'), fullPage: true });
      await page.close();
    });
  }

  const { page } = await open(browser, render('examples/broken/not-well-formed.xml', 1));
  const seen = await page.evaluate(() => ({
    message: document.querySelector('#problems li').textContent,
    lines: Array.from(document.querySelectorAll('#problems pre.excerpt .line .ln')).map((n) => n.textContent),
    at: document.querySelector('#problems pre.excerpt .line.at') &&
        document.querySelector('#problems pre.excerpt .line.at').textContent,
    caret: !!document.querySelector('#problems pre.excerpt .caret'),
    tables: document.querySelectorAll('table').length,
  }));
  check(seen.message.includes('Opening and ending tag mismatch') && seen.lines.join() === '5,6,7,8,9' &&
        seen.at.includes('<name>Akku schwach</description>') && seen.caret && seen.tables === 0,
        'a document that is not well-formed shows the error among its lines, and no empty tables', seen);
  await page.close();
}

// ---- quoted texts cannot rearrange the page ------------------------------------------------

const invisibleXml = `<?xml version="1.0" encoding="UTF-8"?>
<eventCustomization>
  <events>
    <event class="battery" code="1"><name>Akku&#x202E; schwach</name></event>
    <event class="battery" code="2"><name>Akku&#x200B;leer</name></event>
    <event class="battery" code="3"><name>Akku&#xFEFF;voll</name></event>
  </events>
</eventCustomization>
`;

async function quotedTexts(browser) {
  const file = render(fixture('invisible.xml', invisibleXml), 1);
  await atEachWidth(async (viewport) => {
    const { page, problems } = await open(browser, file, viewport);
    const seen = await page.evaluate(() => {
      const markers = {};
      for (const cp of ['202E', '200B', 'FEFF']) {
        const m = document.querySelector(`#problems .cp[data-cp="${cp}"]`);
        markers[cp] = m ? { text: m.textContent, width: m.getBoundingClientRect().width } : null;
      }
      // The words after the override, and the status name after the message, in reading order.
      const item = document.querySelector('#problems .cp[data-cp="202E"]').closest('li');
      const left = (word) => {
        const walker = document.createTreeWalker(item, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          const at = n.data.indexOf(word);
          if (at >= 0) {
            const range = document.createRange();
            range.setStart(n, at);
            range.setEnd(n, at + word.length);
            const r = range.getBoundingClientRect();
            return { x: r.left, y: r.top };
          }
        }
        return null;
      };
      return { markers, raw: /[\u202E\u200B\uFEFF]/.test(document.body.innerText),
               words: ['holds', 'which', 'form'].map(left), status: left('EVTCUS_ERR_XML'), place: left('invisible.xml') };
    });
    check(Object.values(seen.markers).every((m) => m && /^U\+[0-9A-F]{4}$/.test(m.text) && m.width > 0) && !seen.raw,
          'U+202E, U+200B and U+FEFF show as visible markers with their code points', seen.markers);
    const inOrder = (a, b) => a && b && (a.y < b.y - 2 || (Math.abs(a.y - b.y) <= 2 && a.x < b.x));
    check(inOrder(seen.words[0], seen.words[1]) && inOrder(seen.words[1], seen.words[2]) &&
          inOrder(seen.place, seen.words[0]) && inOrder(seen.words[2], seen.status),
          'a right-to-left override does not reorder its problem line', seen);
    check(problems.length === 0, 'the page of invisible characters has no console errors', problems);
    await page.close();
  });
}

// ---- links, refusal, policy ---------------------------------------------------------------

async function refusedPage(browser) {
  const example = 'examples/broken/dup-event.xml';
  const events = eventsOf(path.join(sourceDir, example));
  const file = render(example, 1);
  await atEachWidth(async (viewport) => {
    const { page, problems } = await open(browser, file, viewport);

    check(await page.$('#incomplete') !== null, 'the refused page says the table is incomplete');
    check((await page.$$('#problems li')).length > 0, 'the problems are listed');
    check(await page.$eval('body', (b) => b.firstElementChild.id === 'verdict' &&
                                         b.firstElementChild.textContent.includes('Refused')),
          'the refusal comes first');
    check((await visibleRows(page)) === events.length, 'the rows the table held when the load stopped', events.length);

    const targets = await page.$$eval('#problems li a.see:not(.related)', (links) =>
      links.map((a) => {
        const row = document.getElementById(a.getAttribute('href').slice(1));
        return { href: a.getAttribute('href'), highlighted: !!row && row.classList.contains('has-problem') };
      }));
    check(targets.length === events.length, 'each duplicate event links to its row', targets);
    check(targets.every((t) => t.highlighted), 'every linked row is highlighted', targets);
    // Each problem of the pair: its own element's row, the other row as related, and the
    // row's mark leads back to that problem.
    const pair = await page.$$eval('#problems li', (items) => items.map((li) => ({
      own: li.querySelector('a.see:not(.related)').getAttribute('href'),
      related: Array.from(li.querySelectorAll('a.see.related'), (a) => a.getAttribute('href')),
      back: Array.from(document.querySelectorAll(li.querySelector('a.see').getAttribute('href') + ' .problem-ref'),
                       (a) => a.getAttribute('href')),
      id: li.id,
    })));
    check(JSON.stringify(pair.map((p) => [p.own, p.related, p.back])) ===
          JSON.stringify([['#event-0', ['#event-1'], ['#' + pair[0].id]], ['#event-1', ['#event-0'], ['#' + pair[1].id]]]),
          'the two problems of a pair link and mark their own rows, and each other\'s as related', pair);
    const landed = () => page.evaluate(() => {
      const t = document.querySelector(':target');
      const r = t && t.getBoundingClientRect();
      return { id: t && t.id, hash: location.hash.slice(1), hidden: !t || t.hidden, inView: !!r && r.top >= 0 &&
               r.top < innerHeight, shown: document.getElementById('shown').textContent };
    });
    if (targets.length > 0) {
      const link = '#problems li a[href^="#event-"]';
      await page.click(link);
      const first = await landed();
      check(first.id === first.hash && !first.hidden, 'following a problem link lands on its row', first);
      await setFilter(page, 'zzzz');
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.click(link);
      const again = await landed();
      check(again.id === first.id && !again.hidden && again.inView && again.shown.startsWith(events.length + ' of'),
            'following the same link again after filtering shows the row again', again);
    }

    const policy = await page.evaluate(() => ({
      csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
      script: document.scripts[0].textContent,
      style: document.querySelector('style').textContent,
      scripted: !document.getElementById('event-controls').hidden,
    }));
    const hash = (text) => "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";
    check(!policy.csp.includes('unsafe-inline') && policy.csp.includes('script-src ' + hash(policy.script)) &&
          policy.csp.includes('style-src ' + hash(policy.style)) && policy.scripted,
          'the content security policy names the one script and style by hash, without \'unsafe-inline\'', policy.csp);

    if (viewport === PHONE) await page.screenshot({ path: path.join(outDir, 'refused-phone.png'), fullPage: true });
    check(problems.length === 0, 'the refused page has no console errors and loads nothing', problems);
    await page.close();
  });
}

// ---- accessibility ----------------------------------------------------------------------

// axe-core over the pages, at both widths, in light and dark rooms: no WCAG 2.1 A or AA
// violation. The policy would refuse axe's own script, so these pages are opened with it
// bypassed.
async function axeViolations(browser, name, viewport, scheme, runOnly) {
  const page = await browser.newPage();
  await page.setBypassCSP(true);
  await page.setViewport(viewport);
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  await page.goto(pathToFileURL(path.join(outDir, name)).href, { waitUntil: 'load' });
  await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
  const violations = await page.evaluate(async (only) => {
    const result = await axe.run(document, { runOnly: only });
    return result.violations.map((v) => v.id + ': ' + v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', '));
  }, runOnly);
  const background = await page.$eval('body', (b) => getComputedStyle(b).backgroundColor);
  await page.close();
  return { violations, background };
}

async function accessibility(browser) {
  const pages = ['complete.html', 'long-texts.html', 'too-long-event-name.html', 'too-long-severity.html',
                 'not-well-formed.html', 'invisible.html', 'dup-event.html', 'hostile.html', 'warning.html'];
  await atEachWidth(async (viewport) => {
    for (const scheme of ['light', 'dark']) {
      for (const name of pages) {
        const { violations, background } =
          await axeViolations(browser, name, viewport, scheme, ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']);
        check(violations.length === 0, `${name} (${scheme}): axe-core finds no WCAG A or AA violation`, violations);
        const dark = contrast(background, 'rgb(0, 0, 0)') < contrast(background, 'rgb(255, 255, 255)');
        if (name === 'complete.html')
          check(dark === (scheme === 'dark'), `complete.html (${scheme}): the page takes the room's colours`, background);
      }
    }
  });
}

// ---- texts at their limits, 800 events --------------------------------------------------

// The longest text of whole words that fits in limit bytes.
function filled(words, limit) {
  let text = '';
  for (let i = 0; ; i++) {
    const next = text ? text + ' ' + words[i % words.length] : words[i % words.length];
    if (Buffer.byteLength(next) > limit) return text;
    text = next;
  }
}

// A legal document of n events whose texts fill their fields, with long unbroken runs (paths
// and names joined by underscores) as vendors write them.
function atLimitsXml(n) {
  const classes = ['battery', 'controller', 'disk_array', 'physical_disk'];
  const events = Array.from({ length: n }, (_, i) => `    <event class="${classes[i % 4]}" code="${Math.floor(i / 4) + 1}">
      <name>${filled(['Sensorwert', String(i), 'ueberschritten', 'Schwellwert'], 63)}</name>
      <severity>warning</severity>
      <id>${4096 + i}</id>
      <description>${filled(['Temperatur', 'am', 'Sensor', '/var/log/ctl20/sensor_078_readings_5'], 255)}</description>
      <cause>${filled(['/var/log/ctl20/sensor_078_readings_5', 'Kabel'], 255)}</cause>
      <action>${filled(['Pruefen', '/opt/vendor/bin/ctlcli_reset_sensor_array', 'neu'], 255)}</action>
      <log>popup</log>
    </event>`);
  return `<?xml version="1.0" encoding="UTF-8"?>
<eventCustomization>
  <language>de</language>
  <events>
${events.join('\n')}
  </events>
</eventCustomization>
`;
}

const atLimits = (n) => render(fixture(`limits-${n}.xml`, atLimitsXml(n)), 0);
const nextFrame = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));

// ---- paper ----------------------------------------------------------------------------

// The text of each printed page, as a PDF reader finds it.
async function printedPages(page) {
  const pdf = await page.pdf({ preferCSSPageSize: true });
  const log = console.log;
  console.log = () => {}; // the PDF reader says it paints nothing without a canvas: it need not
  try {
    const pdfjs = await import('pdfjs-dist/legacy/build/pdf.mjs');
    const doc = await pdfjs.getDocument({ data: new Uint8Array(pdf), verbosity: 0 }).promise;
    const pages = [];
    for (let i = 1; i <= doc.numPages; i++) {
      const content = await (await doc.getPage(i)).getTextContent();
      pages.push(content.items.map((t) => t.str).join(' ').replace(/\s+/g, ' '));
    }
    return pages;
  } finally {
    console.log = log;
  }
}

const COLUMNS = ['#', 'Class', 'Code', 'Event ID', 'Severity', 'Log locations', 'Name', 'Description', 'Cause',
                 'Action'];

async function paper(browser) {
  // [page, a text every page with events holds, events]
  const cases = [['complete.html', 'Event ID', 10], [path.basename(atLimits(80)), 'Sensorwert', 80]];
  for (const [name, eventText, count] of cases) {
    const { page } = await open(browser, path.join(outDir, name));
    const pages = await printedPages(page);
    const withEvents = pages.filter((text) => text.includes(eventText));
    const unnamed = withEvents.map((text, i) => [i + 1, COLUMNS.filter((c) => !text.includes(c + ' '))])
      .filter(([, missing]) => missing.length > 0);
    check(withEvents.length >= 2 && unnamed.length === 0,
          `${name}: every printed page with events names the columns (${withEvents.length} pages)`, unnamed);
    check(!pages.join(' ').includes('events shown'), `${name}: an unfiltered print says nothing of a filter`);
    await setFilter(page, 'battery');
    const shown = await page.$eval('#shown', (o) => o.textContent);
    const filtered = await printedPages(page);
    const joined = (text) => text.replace(/ /g, ''); // a reader splits ligatures from their words
    check(joined(filtered[0]).includes(joined('Printed with a filter: ' + shown)) &&
          shown.endsWith(` of ${count} events shown`),
          `${name}: a filtered print says above its rows that it shows some of the events`, filtered[0].slice(0, 600));
    await page.close();
  }
}

// ---- a wide desk and a tablet -----------------------------------------------------------

// Which columns start beyond the window, which lie beyond their box's right edge, and what
// the page says about them.
const columnView = (page) => page.evaluate(() => {
  const box = document.querySelector('.events-box').getBoundingClientRect();
  const heads = Array.from(document.querySelectorAll('#events-table thead th'));
  const hint = document.getElementById('more-columns');
  const shown = getComputedStyle(document.querySelector('#events-table thead')).display !== 'none';
  return {
    table: shown,
    offScreen: shown ? heads.filter((th) => th.getBoundingClientRect().left >= innerWidth).length : 0,
    hidden: shown ? heads.filter((th) => th.getBoundingClientRect().right > box.right + 1)
      .map((th) => th.querySelector('.print-name').textContent) : [],
    hint: hint.hidden ? '' : hint.textContent,
    hintVisible: !hint.hidden && hint.getBoundingClientRect().height > 0,
    widest: document.querySelector('#events-table').getBoundingClientRect().width,
  };
});

async function wideDesk(browser) {
  const limits = path.join(outDir, 'limits-800.html');
  atLimits(800);
  for (const [name, file] of [['texts at their limits', limits], ['complete example', path.join(outDir, 'complete.html')]]) {
    for (const width of [1280, 1024, 900, 768]) {
      const { page } = await open(browser, file, { width, height: 800 });
      const view = await columnView(page);
      if (width === 1280)
        check(view.table && view.offScreen === 0 && view.hidden.length === 0,
              `${name} at 1280 px: every column starts within the first screen`, view);
      check(view.hidden.length === 0 ? !view.hintVisible
                                     : view.hintVisible && view.hidden.every((c) => view.hint.includes(c)),
            `${name} at ${width} px: a column beyond the box is named above it, and only then`, view);
      if (view.hidden.length > 0) {
        await page.$eval('.events-box', (b) => { b.scrollLeft = b.scrollWidth; });
        await nextFrame(page);
        const scrolled = await columnView(page);
        check(scrolled.hidden.length === 0 && !scrolled.hintVisible,
              `${name} at ${width} px: scrolled to its end, the box shows every column and the hint goes`, scrolled);
      }
      await page.close();
    }
  }
}

// ---- the keyboard -------------------------------------------------------------------------

// Where the focused control is against the sticky header and its box.
const focusView = (page) => page.evaluate(() => {
  const active = document.activeElement;
  const box = document.querySelector('.events-box').getBoundingClientRect();
  const head = document.querySelector('#events-table thead th:nth-child(2)').getBoundingClientRect();
  const r = active.getBoundingClientRect();
  return { inTable: !!active.closest('#events-table tbody'), id: active.closest('tr') && active.closest('tr').id,
           top: r.top, bottom: r.bottom, headBottom: head.bottom, boxBottom: box.bottom };
});

async function keyboard(browser) {
  const { page } = await open(browser, path.join(outDir, 'limits-800.html'), { width: 1280, height: 800 });
  for (const [key, start] of [['Shift+Tab', '#event-799 .row-link'], ['Tab', '#event-0 .row-link']]) {
    await page.focus(start);
    const hidden = [];
    for (let step = 0; step < 60; step++) {
      if (key === 'Tab') await page.keyboard.press('Tab');
      else { await page.keyboard.down('Shift'); await page.keyboard.press('Tab'); await page.keyboard.up('Shift'); }
      const f = await focusView(page);
      if (f.inTable && (f.top < f.headBottom - 1 || f.bottom > f.boxBottom + 1)) hidden.push(step, f);
    }
    check(hidden.length === 0, `${key} through 60 rows: focus never hides under the sticky header`, hidden.slice(0, 4));
  }
  const stops = await page.evaluate(() => ({
    rows: document.querySelectorAll('#events-table tbody tr').length,
    stops: Array.from(document.querySelectorAll('#events-table tbody a[href], #events-table tbody button'))
      .filter((e) => e.tabIndex >= 0).length,
  }));
  check(stops.stops === stops.rows, 'one tab stop per row', stops);
  await page.focus('#event-5 .row-link');
  await page.keyboard.press('ArrowRight');
  const right = await page.evaluate(() => document.activeElement.className + ' ' + document.activeElement.closest('tr').id);
  await page.keyboard.press('ArrowLeft');
  const left = await page.evaluate(() => document.activeElement.className + ' ' + document.activeElement.closest('tr').id);
  check(right === 'copy-link event-5' && left === 'row-link event-5',
        'the right arrow key reaches the row\'s copy link, the left one goes back', [right, left]);
  await page.close();

  // A problem link followed twice (the second time the row is the address already): each time
  // focus lands on the row, and the next Tab goes into it.
  const dup = (await open(browser, path.join(outDir, 'dup-event.html'))).page;
  for (const time of ['first', 'second']) {
    await dup.focus('#filter');
    await dup.evaluate(() => window.scrollTo(0, 0));
    await dup.click('#problem-2 a.see');
    await nextFrame(dup);
    const landed = await dup.evaluate(() => document.activeElement.id);
    await dup.keyboard.press('Tab');
    const next = await dup.evaluate(() => document.activeElement.closest('tr') && document.activeElement.closest('tr').id);
    check(landed === 'event-1' && next === 'event-1',
          `a problem link followed the ${time} time puts focus on its row, and Tab into it`, [landed, next]);
  }
  await dup.close();
}

// ---- sorting many rows --------------------------------------------------------------------

// From a header's click to the next frame, the median of a few clicks on long and short keys.
async function clickToFrame(page) {
  const times = [];
  for (const column of [3, 8, 3, 9, 7]) {
    times.push(await page.evaluate(async (c) => {
      const button = document.querySelector(`#events-table thead th:nth-child(${c}) button`);
      const start = performance.now();
      button.click();
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      return performance.now() - start;
    }, column));
    await page.evaluate(() => new Promise((done) => setTimeout(done, 1500))); // the batches settle
  }
  return times.sort((a, b) => a - b)[2];
}

async function sorting(browser) {
  const budget = 100; // ms from a click to the next frame
  const small = await open(browser, atLimits(80), { width: 1280, height: 800 });
  const few = await clickToFrame(small.page);
  await small.page.close();
  const { page, problems } = await open(browser, path.join(outDir, 'limits-800.html'), { width: 1280, height: 800 });
  const many = await clickToFrame(page);
  // A slow machine slows both pages alike: the budget grows with what 80 rows take.
  check(many <= Math.max(budget, 2 * few), `a sort of 800 rows answers within ${budget} ms (80 rows: ${Math.round(few)} ms)`,
        Math.round(many));
  // Sorted by code at once, then read while the last rows are still on their way.
  await page.click('#events-table thead th:nth-child(3) button');
  const order = await page.evaluate(() => document.querySelector('#events-table tbody').rows.length);
  await page.click('#show-lengths');
  const codes = await page.evaluate(async () => {
    await new Promise((done) => setTimeout(done, 2000));
    return Array.from(document.querySelectorAll('#events-table tbody tr'), (r) => Number(r.cells[2].dataset.sort));
  });
  check(order < 800 && codes.length === 800 && codes.every((c, i) => i === 0 || codes[i - 1] <= c),
        'sorted in batches, every row arrives in its place', { first: order, rows: codes.length });
  check(problems.length === 0, 'the 800-event page has no console errors', problems);
  await page.close();
}

// ---- a phone --------------------------------------------------------------------------

async function phone(browser) {
  const viewport = { width: 375, height: 800 };
  const { page } = await open(browser, path.join(outDir, 'complete.html'), viewport);
  const seen = await page.evaluate(() => {
    const targets = Array.from(document.querySelectorAll(
      '#event-controls button, #event-controls input, #event-controls select, #events-table a, #events-table button'))
      .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden')
      .map((e) => { const r = e.getBoundingClientRect(); return { what: e.id || e.className, w: r.width, h: r.height }; });
    return {
      firstCard: document.querySelector('#event-0').getBoundingClientRect().top,
      sortLine: document.querySelector('.sort-choice').getBoundingClientRect().height,
      small: targets.filter((t) => t.w < 24 || t.h < 24),
      targets: targets.length,
    };
  });
  check(seen.firstCard < 520, 'on a phone the first event card starts within the first screen', seen.firstCard);
  check(seen.sortLine > 0 && seen.sortLine < 40, 'on a phone one line sorts the events', seen.sortLine);
  check(seen.targets > 0 && seen.small.length === 0, 'on a phone every control is at least 24 by 24 px', seen.small);
  await page.close();
  const { violations } = await axeViolations(browser, 'complete.html', viewport, 'light', { type: 'rule', values: ['target-size'] });
  check(violations.length === 0, 'axe-core finds no target too small', violations);
}

// ---- smaller points ------------------------------------------------------------------------

const warningXml = `<?xml version="1.0" encoding="UTF-8"?>
<eventCustomization>
  <severities><severity level="info">Info A</severity></severities>
  <severities><severity level="info">Info B</severity></severities>
  <events><event class="battery" code="1"><name>Akku</name></event></events>
</eventCustomization>
`;

// An error inside a right-to-left text: "&" starts no reference.
const rtlXml = `<?xml version="1.0" encoding="UTF-8"?>
<eventCustomization>
  <events>
    <event class="battery" code="1"><name>\u05E1\u05D5\u05DC\u05DC\u05D4 & \u05D7\u05DC\u05E9\u05D4</name></event>
  </events>
</eventCustomization>
`;

async function smallerPoints(browser) {
  const warned = (await open(browser, render(fixture('warning.xml', warningXml), 0))).page;
  const item = await warned.$eval('#problems li', (li) => ({ cls: li.className, text: li.textContent }));
  check(item.cls.includes('warning') && /^warning /.test(item.text) && !item.text.includes('EVTCUS_OK'),
        'a warning says "warning" and shows no status', item);
  await warned.close();

  const { page } = await open(browser, path.join(outDir, 'dup-event.html'));
  const deciding = await page.$eval('#problems li.deciding .deciding-label', (s) => s.textContent);
  check(deciding === 'this problem decides the verdict', 'the deciding problem says what deciding means', deciding);

  // Where the system sets the colours, the row a link lands on keeps a mark.
  const session = await page.createCDPSession();
  await session.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
  await page.click('#problem-1 a.see');
  const marks = await page.evaluate(() => ['#event-0', '#event-1'].map((id) => {
    const s = getComputedStyle(document.querySelector(id));
    return s.outlineStyle + ' ' + s.outlineWidth;
  }));
  check(marks[0] !== marks[1] && !marks[0].startsWith('none'), 'in forced colours the linked row is outlined', marks);
  await page.close();

  const rtl = (await open(browser, render(fixture('rtl-error.xml', rtlXml), 1))).page;
  const caret = await rtl.evaluate(() => {
    const at = document.querySelector('pre.excerpt .line.at .col');
    const mark = document.querySelector('pre.excerpt .caret .col');
    const a = at.getBoundingClientRect();
    const m = mark.getBoundingClientRect();
    const c = getComputedStyle(mark, '::after');
    return { line: at.parentNode.textContent, at: [a.left, a.right], caret: [m.left, m.right], content: c.content };
  });
  check(Math.abs(caret.at[0] - caret.caret[0]) < 1 && caret.content === '"^"' && /[\u05D0-\u05EA]/.test(caret.line),
        'under a right-to-left line the caret stands under the character it points at', caret);
  await rtl.close();
}

// Texts that would be markup if the page did not escape them; the document is valid.
const hostileXml = `<?xml version="1.0" encoding="UTF-8"?>
<eventCustomization>
  <language>en</language>
  <classes><class id="battery">&quot;&gt;&lt;img src=x onerror=alert(1)&gt;</class></classes>
  <events>
    <event class="battery" code="1">
      <name>&lt;script&gt;alert(2)&lt;/script&gt;</name>
      <severity>info</severity>
      <id>1</id>
      <description>&lt;/script&gt;&lt;script&gt;alert(3)&lt;/script&gt; &amp;amp; 'single' "double"</description>
      <cause>=HYPERLINK("http://example.invalid","x")</cause>
    </event>
  </events>
</eventCustomization>
`;

async function hostilePage(browser) {
  const source = fixture('hostile.xml', hostileXml);
  const page = path.join(outDir, 'hostile.html');
  execFileSync(evtcus, ['render', source, '--schema', schema, '-o', page]);
  const opened = await open(browser, page);
  const dialogs = [];
  opened.page.on('dialog', async (d) => { dialogs.push(d.message()); await d.dismiss(); });
  await opened.page.reload({ waitUntil: 'load' });
  const seen = await opened.page.evaluate(() => ({
    scripts: document.scripts.length,
    images: document.images.length,
    name: document.querySelector('#event-0 td:nth-child(7) .v').textContent,
    description: document.querySelector('#event-0 td:nth-child(8) .v').textContent,
  }));
  check(dialogs.length === 0 && seen.scripts === 1 && seen.images === 0, 'no text of the document runs or loads', seen);
  check(seen.name === '<script>alert(2)</script>', 'a text that looks like markup reads as itself', seen.name);
  check(seen.description === '</script><script>alert(3)</script> &amp; \'single\' "double"',
        'quotes, ampersands and a closing script tag read as themselves', seen.description);
  const rows = parseCsv((await downloadCsv(opened.page, 'hostile.xml-events.csv')).replace(/^\ufeff/, ''));
  check(rows.length === 2 && rows[1][11] === '\'=HYPERLINK("http://example.invalid","x")' &&
        rows[1][9] === '<script>alert(2)</script>',
        'in the CSV export a text that a spreadsheet would run as a formula is inert', rows);
  check(opened.problems.length === 0, 'the hostile page has no console errors and loads nothing', opened.problems);
  await opened.page.close();
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  try {
    // A section that throws counts as failed; the others still run.
    for (const section of [layout, verdicts, completePage, sortByValue, refusedTexts, quotedTexts, refusedPage,
                           hostilePage, paper, wideDesk, keyboard, sorting, phone, smallerPoints, accessibility]) {
      try {
        await section(browser);
      } catch (e) {
        check(false, section.name + ' ran to its end', String(e && e.stack || e).split('\n').slice(0, 3).join(' | '));
      }
    }
  } finally {
    await browser.close();
  }
  console.log(failures === 0 ? 'all browser checks passed' : failures + ' browser check(s) failed');
  process.exit(failures === 0 ? 0 : 1);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
