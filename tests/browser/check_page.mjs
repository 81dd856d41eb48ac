// Loads an HTML page of the exporter in the installed Chromium and checks
// what the browser renders of it against what the page should show:
//   node check_page.mjs PAGE.html EXPECTED.json SCREENSHOT.png
// EXPECTED.json holds the number of reports, the reports per severity (and
// without a valid verdict, and incomplete), the number of inconsistent ones,
// the incomplete interviews in file order (report number and client), the
// clients in the page's order (heading, the characters it names, birth
// date, the report numbers of its rows in order, the score and severity
// cells of its incomplete rows, the charted scores, labels and inconsistent
// marks, the days with several assessments on the chart, what the caption
// says of the earlier ones and of the incomplete ones left out, the change
// in words or null, the number of inconsistent rows) and the problems as
// standard error named them. The
// layout is measured as rendered at 360 and 1280 pixels. It prints each
// failed check and exits 1 if there was any; the screenshot is saved either
// way.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [pagePath, expectedPath, screenshotPath] = process.argv.slice(2);
const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const policy = "default-src 'none'; style-src 'unsafe-inline'";

const failures = [];
function check(what, ok, detail = '') {
  if (!ok) failures.push(`${what}${detail ? ': ' + detail : ''}`);
}
const show = (value) => JSON.stringify(value);

// Debian's Chromium, with nothing of its own fetched or kept between runs.
const profile = mkdtempSync(join(tmpdir(), 'voruvezirud-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         `--user-data-dir=${profile}`],
});
try {
  const page = await browser.newPage();
  const messages = [];
  const requests = [];
  const dialogs = [];
  page.on('console', (m) => messages.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => messages.push(`page error: ${e.message}`));
  page.on('request', (r) => requests.push(r.url()));
  page.on('dialog', async (d) => { dialogs.push(d.message()); await d.dismiss(); });
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(pageUrl, { waitUntil: 'load' });

  const seen = await page.evaluate(() => {
    const text = (e) => (e ? e.textContent.trim() : null);
    const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; };
    const handlers = [...document.querySelectorAll('*')].flatMap(
      (e) => [...e.attributes].filter((a) => a.name.startsWith('on')).map((a) => `${e.localName}[${a.name}]`));
    return {
      policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
      charset: document.characterSet,
      lang: document.documentElement.lang,
      scripts: document.querySelectorAll('script').length,
      elements: [...new Set([...document.querySelectorAll('body *')].map((e) => e.localName))].sort(),
      handlers,
      facts: text(document.querySelector('h1 + p')),
      damage: text(document.querySelector('h1 + p + p')),
      incomplete: text(document.querySelector('h1 + p + p + p')),
      incompleteLink: document.querySelector('h1 + p + p + p a')?.getAttribute('href'),
      documentTitle: document.title,
      severities: [...document.querySelectorAll('#severity ~ .pair table tr')].slice(1).map(
        (tr) => [text(tr.cells[0]), Number(text(tr.cells[1]))]),
      // The table per month: its column headings, then each row's counts.
      months: [...document.querySelectorAll('#severity ~ table tr')].map(
        (tr, k) => [...tr.cells].slice(1).map((c) => (k === 0 ? text(c) : Number(text(c))))),
      incompleteList: [...document.querySelectorAll('#incomplete ~ table tr')].slice(1).map((tr) => ({
        number: text(tr.cells[0]), client: text(tr.cells[2]),
        target: text(document.querySelector(`${tr.querySelector('a')?.getAttribute('href')} h3`)) })),
      problems: [...document.querySelectorAll('#problems ~ table tr')].slice(1).map(
        (tr) => [...tr.cells].map((c) => c.textContent)),
      links: [...document.querySelectorAll('nav a')].map((a) => ({
        text: text(a), target: text(document.querySelector(`${a.getAttribute('href')} h3`)) })),
      clients: [...document.querySelectorAll('section.client')].map((s) => {
        const svg = s.querySelector('svg');
        const grid = (k) => svg && rect(svg.querySelector(`line.grid[data-score="${k}"]`));
        const title = svg && document.getElementById(svg.getAttribute('aria-labelledby'));
        const named = (e) => [...e.querySelectorAll('abbr.named')].map((a) => ({
          title: a.title, text: a.textContent,
          marked: getComputedStyle(a).backgroundColor !== getComputedStyle(e).backgroundColor }));
        return {
          heading: text(s.querySelector('h3')),
          named: named(s.querySelector('h3')),
          born: text(s.querySelector('h3 + p')),
          rows: [...s.querySelectorAll('table tr')].slice(1).map((tr) => text(tr)),
          cells: [...s.querySelectorAll('table tr')].slice(1).map((tr) => [...tr.cells].map(text)),
          numbers: [...s.querySelectorAll('table tr')].slice(1).map((tr) => text(tr.cells[4])),
          charts: s.querySelectorAll('svg').length,
          role: svg?.getAttribute('role'),
          title: title?.localName === 'title' ? title.textContent : null,
          zero: grid(0)?.y, eleven: grid(11)?.y,
          points: svg ? [...svg.querySelectorAll('.point')].map(rect) : [],
          marked: svg ? [...svg.querySelectorAll('.point')].map((p) => p.classList.contains('inconsistent')) : [],
          labels: svg ? [...svg.querySelectorAll('text.score')].map(text) : [],
          sameDays: svg ? svg.querySelectorAll('.same-day').length : 0,
          caption: text(s.querySelector('figcaption')),
          legend: [...s.querySelectorAll('.legend li')].map(text),
          change: text(s.querySelector('p.change')),
        };
      }),
    };
  });

  // What the page may do: nothing.
  check('the Content-Security-Policy', seen.policy === policy, show(seen.policy));
  check('UTF-8 and English', seen.charset === 'UTF-8' && seen.lang === 'en', `${seen.charset} ${seen.lang}`);
  check('no script element', seen.scripts === 0, String(seen.scripts));
  check('no event handler attribute', seen.handlers.length === 0, seen.handlers.join(' '));
  check('no image, frame, form or object element',
        !seen.elements.some((e) => ['img', 'iframe', 'form', 'object', 'embed', 'input', 'link'].includes(e)),
        seen.elements.join(' '));
  check('no console message', messages.length === 0, messages.join(' | '));
  check('no request beyond the page itself', requests.length === 1 && requests[0] === pageUrl,
        requests.join(' '));
  check('no dialog', dialogs.length === 0, dialogs.join(' | '));

  // What the page shows.
  check('the number of reports', seen.facts?.startsWith(`${expected.reports} reports`), seen.facts);
  check('the problems as standard error names them, in file order',
        show(seen.problems) === show(expected.problems.map((p) => [p.line, p.byte, p.sentence])),
        `${show(seen.problems)} vs ${show(expected.problems)}`);
  check('a section per client, in order',
        show(seen.clients.map((c) => c.heading)) === show(expected.clients.map((c) => c.heading)),
        show(seen.clients.map((c) => c.heading)));
  check('a link per client to its own section',
        show(seen.links.map((l) => l.target)) === show(expected.clients.map((c) => c.heading)) &&
        seen.links.every((l) => l.text === l.target), show(seen.links));
  expected.clients.forEach((want, k) => {
    const got = seen.clients[k];
    if (!got) return;
    const who = `client ${show(want.heading)}`;
    check(`${who}: birth date`, got.born === want.born, got.born);
    check(`${who}: the characters it names, marked and titled`,
          show(got.named.map((n) => n.title)) === show(want.named) && got.named.every((n) => n.marked),
          show(got.named));
    check(`${who}: a row per assessment, dated ones in date order and same-day ones in file order`,
          show(got.numbers) === show(want.numbers), show(got.numbers));
    check(`${who}: inconsistent rows`,
          got.rows.filter((r) => r.includes('(inconsistent)')).length === want.inconsistent, show(got.rows));
    // An incomplete row gives its partial count and how much was answered
    // in place of a severity; a complete row never says incomplete.
    got.cells.forEach((cells) => {
      const partial = want.incomplete[cells[4]];
      check(`${who}: report ${cells[4]}'s score and severity`,
            partial ? show(cells.slice(1, 3)) === show(partial)
                    : !/partial|incomplete/.test(cells.slice(1, 3).join(' ')),
            show(cells));
    });
    check(`${who}: the incomplete interviews left out of the chart named in its caption`,
          want.left_out === null || want.change === null ? !got.caption?.includes('Left out')
                                                         : got.caption?.includes(want.left_out),
          got.caption);
    if (want.change === null) {
      check(`${who}: no chart and no change`, got.charts === 0 && got.change === null,
            `${got.charts} ${got.change}`);
      return;
    }
    check(`${who}: a chart with its title`,
          got.charts === 1 && got.role === 'img' && got.title?.replace(/[\u2068\u2069]/g, '').includes(want.heading),
          show(got.title));
    check(`${who}: the change in words`, got.change === want.change, got.change);
    check(`${who}: a point per charted assessment`, got.points.length === want.scores.length,
          `${got.points.length} points`);
    check(`${who}: each point labelled with its score`, show(got.labels) === show(want.labels),
          show(got.labels));
    check(`${who}: inconsistent reports marked`, show(got.marked) === show(want.marked), show(got.marked));
    check(`${who}: the inconsistent mark named in the legend`,
          got.legend.some((l) => l.startsWith('inconsistent report')) === want.marked.includes(true),
          show(got.legend));
    check(`${who}: a bracket per day of several assessments`, got.sameDays === want.same_days,
          `${got.sameDays}`);
    check(`${who}: the earlier assessments named in words`,
          want.earlier === null ? !got.caption?.includes('earlier') : got.caption?.startsWith(want.earlier),
          got.caption);
    // Where the score axis puts each score, from the rendered grid lines.
    const step = (got.zero - got.eleven) / 11;
    check(`${who}: the axis runs up from 0 to 11`, step > 5, `${got.zero} ${got.eleven}`);
    got.points.forEach((p, i) => {
      if (i >= want.scores.length) return;
      const y = got.zero - step * want.scores[i];
      check(`${who}: point ${i + 1} at the height of ${want.scores[i]}`, Math.abs(p.y - y) < 0.5,
            `at ${p.y.toFixed(1)}, expected ${y.toFixed(1)}`);
      if (i > 0) check(`${who}: point ${i + 1} right of point ${i}`, p.x > got.points[i - 1].x);
    });
  });
  check('the counts per severity add up to the reports',
        show(seen.severities.map((r) => r[1])) === show([...expected.severities, expected.reports]) &&
        seen.severities.at(-3)?.[0] === 'no valid verdict' &&
        seen.severities.at(-2)?.[0] === 'incomplete interview', show(seen.severities));
  // Each severity's column of the months adds up to its count, which holds
  // no incomplete interview; "all" adds up to the reports.
  const [columns, ...months] = seen.months;
  const total = (k) => months.reduce((sum, row) => sum + row[k], 0);
  check('the months per severity add up to the counts per severity',
        show(columns) === show(['none', 'mild', 'moderate', 'severe', 'all']) &&
        show(columns.map((_, k) => total(k))) ===
        show([...expected.severities.slice(0, 4), expected.reports]), show(seen.months));
  const incomplete = expected.incomplete.length;
  check('the summary names the incomplete reports',
        seen.incomplete === `${incomplete} incomplete report${incomplete === 1 ? ': its interview' : 's: their interviews'} ` +
        `ended before every criterion was answered, so ${incomplete === 1 ? 'it has' : 'they have'} no severity. ` +
        'See Incomplete interviews.' && seen.incompleteLink === '#incomplete', seen.incomplete);
  check('the incomplete interviews listed in file order, each linked to its client',
        show(seen.incompleteList.map((r) => [r.number, r.client])) ===
        show(expected.incomplete.map((r) => [r.number, r.client])) &&
        seen.incompleteList.every((r) => r.target === r.client), show(seen.incompleteList));
  const damaged = expected.damaged;
  check('the summary names the damaged and the inconsistent reports',
        seen.damage === `${damaged} damaged report${damaged === 1 ? '' : 's'} and ` +
        `${expected.inconsistent} inconsistent report${expected.inconsistent === 1 ? '' : 's'}: ` +
        'see Damaged and inconsistent reports.', seen.damage);
  // A title has no markup: each typed word is in an isolate that nothing
  // in it ends early and that ends everything it opens.
  const balanced = (title) => {
    const open = [];
    for (const c of title) {
      if ('\u202a\u202b\u202d\u202e'.includes(c)) open.push('E');
      else if ('\u2066\u2067\u2068'.includes(c)) open.push('I');
      else if (c === '\u202c') { if (open.at(-1) !== 'E') return false; open.pop(); }
      else if (c === '\u2069') { const k = open.lastIndexOf('I'); if (k < 0) return false; open.length = k; }
    }
    return open.length === 0;
  };
  for (const title of [seen.documentTitle, ...seen.clients.map((c) => c.title).filter(Boolean)]) {
    check('each title\'s typed words isolated and balanced', balanced(title) && title.includes('\u2068'),
          show(title));
  }

  // At either width: nothing needs sideways scrolling, no text is under 10
  // pixels high, no two texts of a chart meet, no two points of a chart are
  // closer than their size, and the page's own words run left to right
  // whatever the names between them.
  for (const width of [360, 1280]) {
    await page.setViewport({ width, height: 900 });
    const layout = await page.evaluate(() => {
      const small = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      const reversed = [];
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const e = node.parentElement;
        // Titles and styles are not drawn.
        if (!node.data.trim() || e.closest('title, style')) continue;
        const svg = e.closest('svg');
        const size = parseFloat(getComputedStyle(e).fontSize) * (svg ? svg.getScreenCTM().a : 1);
        if (size < 10) small.push(`${node.data.trim().slice(0, 20)}: ${size.toFixed(1)}px`);
        if (svg || e.closest('bdi')) continue;
        // Consecutive letters of one line of the page's own words.
        const range = document.createRange();
        let last = null;
        for (let k = 0; k < node.data.length; ++k) {
          if (node.data[k] === ' ') { last = null; continue; }
          range.setStart(node, k); range.setEnd(node, k + 1);
          const r = range.getBoundingClientRect();
          if (r.width === 0) continue;
          if (last && Math.abs(last.top - r.top) < 1 && r.left < last.left) {
            reversed.push(node.data.trim().slice(0, 40));
            break;
          }
          last = r;
        }
      }
      const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
                             a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
      const overlaps = [];
      const crowded = [];
      for (const svg of document.querySelectorAll('svg')) {
        const texts = [...svg.querySelectorAll('text')];
        const boxes = texts.map((t) => t.getBoundingClientRect());
        boxes.forEach((a, i) => boxes.slice(i + 1).forEach((b, j) => {
          if (meet(a, b)) overlaps.push(`${texts[i].textContent} / ${texts[i + 1 + j].textContent}`);
        }));
        const points = [...svg.querySelectorAll('.point')].map((p) => p.getBoundingClientRect());
        points.forEach((a, i) => points.slice(i + 1).forEach((b) => {
          if (meet(a, b)) crowded.push(svg.getAttribute('aria-labelledby'));
        }));
      }
      return { width: document.documentElement.scrollWidth, small, reversed, overlaps, crowded };
    });
    check(`fits a ${width}-pixel window`, layout.width <= width, `${layout.width} pixels wide`);
    check(`no text under 10 pixels at ${width} pixels`, layout.small.length === 0, layout.small.slice(0, 5).join(' | '));
    check(`the page's words run left to right at ${width} pixels`, layout.reversed.length === 0,
          layout.reversed.slice(0, 5).join(' | '));
    check(`no two texts of a chart meet at ${width} pixels`, layout.overlaps.length === 0,
          layout.overlaps.slice(0, 5).join(' | '));
    check(`no two points of a chart meet at ${width} pixels`, layout.crowded.length === 0,
          layout.crowded.slice(0, 5).join(' | '));
  }
  await page.setViewport({ width: 1280, height: 900 });
  await page.screenshot({ path: screenshotPath, fullPage: true });

  // axe-core runs in the page through the DevTools protocol, which the
  // page's policy does not govern.
  await page.evaluate(axeSource);
  const axe = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return { violations: result.violations.map((v) => `${v.id}: ${v.help} at ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`),
             passes: result.passes.length };
  });
  check('axe-core finds no violation', axe.violations.length === 0, axe.violations.join(' | '));
  check('axe-core ran its rules', axe.passes > 10, `${axe.passes} passed`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

for (const failure of failures) console.log(`FAIL: ${failure}`);
console.log(failures.length === 0 ? 'the page passed every check' : `${failures.length} check(s) failed`);
process.exit(failures.length === 0 ? 0 : 1);
