// Loads an HTML page of the exporter in the installed Chromium and checks
// what the browser renders of it against what the page should show:
//   node check_page.mjs PAGE.html EXPECTED.json SCREENSHOT.png
// EXPECTED.json holds the number of reports, the clients in the page's order
// (heading, birth date, number of rows, the dated scores in date order, the
// change in words or null, the number of inconsistent rows) and the problems
// as standard error named them. It prints each failed check and exits 1 if
// there was any; the screenshot is saved either way.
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
      problems: [...document.querySelectorAll('#problems ~ table tr')].slice(1).map(
        (tr) => [...tr.cells].map((c) => c.textContent)),
      links: [...document.querySelectorAll('nav a')].map((a) => ({
        text: text(a), target: text(document.querySelector(`${a.getAttribute('href')} h3`)) })),
      clients: [...document.querySelectorAll('section.client')].map((s) => {
        const svg = s.querySelector('svg');
        const grid = (k) => svg && rect(svg.querySelector(`line.grid[data-score="${k}"]`));
        const title = svg && document.getElementById(svg.getAttribute('aria-labelledby'));
        return {
          heading: text(s.querySelector('h3')),
          born: text(s.querySelector('h3 + p')),
          rows: [...s.querySelectorAll('table tr')].slice(1).map((tr) => text(tr)),
          charts: s.querySelectorAll('svg').length,
          role: svg?.getAttribute('role'),
          title: title?.localName === 'title' ? text(title) : null,
          zero: grid(0)?.y, eleven: grid(11)?.y,
          points: svg ? [...svg.querySelectorAll('circle.point')].map(rect) : [],
          labels: svg ? [...svg.querySelectorAll('text.score')].map(text) : [],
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
    check(`${who}: birth date`, got.born === `Born ${want.born}.`, got.born);
    check(`${who}: a row per assessment`, got.rows.length === want.rows, show(got.rows));
    check(`${who}: inconsistent rows`,
          got.rows.filter((r) => r.includes('(inconsistent)')).length === want.inconsistent, show(got.rows));
    if (want.change === null) {
      check(`${who}: no chart and no change`, got.charts === 0 && got.change === null,
            `${got.charts} ${got.change}`);
      return;
    }
    check(`${who}: a chart with its title`,
          got.charts === 1 && got.role === 'img' && got.title?.includes(want.heading), show(got.title));
    check(`${who}: the change in words`, got.change === `The score went ${want.change}.`, got.change);
    check(`${who}: a point per dated assessment`, got.points.length === want.scores.length,
          `${got.points.length} points`);
    check(`${who}: each point labelled with its score`, show(got.labels) === show(want.scores.map(String)),
          show(got.labels));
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

  // A narrow window: nothing may need sideways scrolling.
  await page.setViewport({ width: 360, height: 740 });
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  check('fits a 360-pixel window', width <= 360, `${width} pixels wide`);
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
