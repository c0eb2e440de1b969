// Opens the pages `evtcus render` writes in headless Chromium and works them as a reviewer
// would: rows, filter, sort, length notes, problem links, hostile texts; screenshots are kept.
//
// Usage: node preview.test.js EVTCUS SOURCE_DIR OUT_DIR CHROMIUM
// Exit status 0 when every check passed; every failed check is printed.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');

const [evtcus, sourceDir, outDir, chromium] = process.argv.slice(2);
if (!chromium) {
  console.error('usage: node preview.test.js EVTCUS SOURCE_DIR OUT_DIR CHROMIUM');
  process.exit(2);
}
const schema = path.join(sourceDir, 'schema', 'event_TALVO.rng');

let failures = 0;
function check(condition, what, detail) {
  if (condition) {
    console.log('ok   ' + what);
  } else {
    failures++;
    console.log('FAIL ' + what + (detail === undefined ? '' : ': ' + JSON.stringify(detail)));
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

// Writes the page; evtcus exits 1 for a refused document, and still writes it.
function render(example, expectedExit) {
  const page = path.join(outDir, path.basename(example, '.xml') + '.html');
  let exit = 0;
  try {
    execFileSync(evtcus, ['render', path.join(sourceDir, example), '--schema', schema, '-o', page]);
  } catch (e) {
    exit = e.status;
  }
  check(exit === expectedExit, 'evtcus render ' + example + ' exits ' + expectedExit, exit);
  return page;
}

// Opens a page and records every console error, page error and request that leaves it.
async function open(browser, file) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) problems.push('request: ' + r.url()); });
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
  return { page, problems };
}

const visibleRows = (page) =>
  page.$$eval('#events-table tbody tr', (rows) => rows.filter((r) => !r.hidden).length);
const firstCode = (page) =>
  page.$eval('#events-table tbody tr:not([hidden]) td:nth-child(3)', (td) => Number(td.dataset.sort));

async function setFilter(page, text) {
  await page.$eval('#filter', (input) => { input.value = ''; });
  if (text) await page.type('#filter', text);
  else await page.$eval('#filter', (input) => input.dispatchEvent(new Event('input')));
}

async function completePage(browser) {
  const example = 'examples/complete.xml';
  const events = eventsOf(path.join(sourceDir, example));
  const { page, problems } = await open(browser, render(example, 0));

  check((await visibleRows(page)) === events.length, 'one row per event of the document', events.length);
  check(await page.$eval('#shown', (o) => o.textContent) === events.length + ' of ' + events.length + ' events shown',
        'the count of shown rows');

  const battery = events.filter((e) => e.cls === 'battery').length;
  await setFilter(page, 'battery');
  check((await visibleRows(page)) === battery, 'the text filter keeps the battery events', battery);
  await setFilter(page, '');
  check((await visibleRows(page)) === events.length, 'an empty filter shows every row again');

  await page.select('#class-filter', '1'); // battery's class id
  check((await visibleRows(page)) === battery, 'the class filter keeps the battery events', battery);
  await page.select('#class-filter', '');

  const codes = events.map((e) => e.code);
  const codeHeader = '#events-table thead th:nth-child(3) button';
  await page.click(codeHeader);
  check((await firstCode(page)) === Math.min(...codes), 'sorted by code, the lowest comes first', Math.min(...codes));
  check(await page.$eval('#events-table thead th:nth-child(3)', (th) => th.getAttribute('aria-sort')) === 'ascending',
        'the sorted header says so to assistive technology');
  await page.click(codeHeader);
  check((await firstCode(page)) === Math.max(...codes), 'sorted again, the highest comes first', Math.max(...codes));

  const lengthShown = () => page.$eval('#events-table .len', (s) => getComputedStyle(s).display !== 'none');
  check(!(await lengthShown()), 'text lengths are hidden at first');
  await page.click('#show-lengths');
  check(await lengthShown(), 'text lengths show on demand');

  await page.screenshot({ path: path.join(outDir, 'complete.png'), fullPage: true });
  check(problems.length === 0, 'the accepted page has no console errors and loads nothing', problems);
  await page.close();
}

async function refusedPage(browser) {
  const example = 'examples/broken/dup-event.xml';
  const events = eventsOf(path.join(sourceDir, example));
  const { page, problems } = await open(browser, render(example, 1));

  check(await page.$('#incomplete') !== null, 'the refused page says the table is incomplete');
  check((await page.$$('#problems li')).length > 0, 'the problems are listed');
  check(await page.$eval('body', (b) => b.firstElementChild.id === 'verdict' &&
                                       b.firstElementChild.textContent.includes('Refused')),
        'the refusal comes first');
  check((await visibleRows(page)) === events.length, 'the rows the table held when the load stopped', events.length);

  const targets = await page.$$eval('#problems li a[href^="#"]', (links) =>
    links.map((a) => {
      const row = document.getElementById(a.getAttribute('href').slice(1));
      return { href: a.getAttribute('href'), highlighted: !!row && row.classList.contains('has-problem') };
    }));
  check(targets.length === events.length, 'each duplicate event links to its row', targets);
  check(targets.every((t) => t.highlighted), 'every linked row is highlighted', targets);
  if (targets.length > 0) {
    await page.click('#problems li a[href^="#"]');
    check(await page.evaluate(() => document.querySelector(':target') !== null &&
                                    document.querySelector(':target').id === location.hash.slice(1)),
          'following a problem link lands on its row');
  }

  await page.screenshot({ path: path.join(outDir, 'refused.png'), fullPage: true });
  check(problems.length === 0, 'the refused page has no console errors and loads nothing', problems);
  await page.close();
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
    </event>
  </events>
</eventCustomization>
`;

async function hostilePage(browser) {
  const source = path.join(outDir, 'hostile.xml');
  fs.writeFileSync(source, hostileXml);
  const page = path.join(outDir, 'hostile.html');
  execFileSync(evtcus, ['render', source, '--schema', schema, '-o', page]);
  const opened = await open(browser, page);
  const dialogs = [];
  opened.page.on('dialog', async (d) => { dialogs.push(d.message()); await d.dismiss(); });
  await opened.page.reload({ waitUntil: 'load' });
  const seen = await opened.page.evaluate(() => ({
    scripts: document.scripts.length,
    images: document.images.length,
    name: document.querySelector('#event-0 td:nth-child(7)').firstChild.textContent,
    description: document.querySelector('#event-0 td:nth-child(8)').firstChild.textContent,
  }));
  check(dialogs.length === 0 && seen.scripts === 1 && seen.images === 0, 'no text of the document runs or loads', seen);
  check(seen.name === '<script>alert(2)</script>', 'a text that looks like markup reads as itself', seen.name);
  check(seen.description === '</script><script>alert(3)</script> &amp; \'single\' "double"',
        'quotes, ampersands and a closing script tag read as themselves', seen.description);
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
    await completePage(browser);
    await refusedPage(browser);
    await hostilePage(browser);
  } finally {
    await browser.close();
  }
  console.log(failures === 0 ? 'all browser checks passed' : failures + ' browser check(s) failed');
  process.exit(failures === 0 ? 0 : 1);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
