// Loads a page of corrected reports in the installed Chromium and checks
// the corrected course as it renders and prints:
//   node check_corrections.mjs PAGE.html EXPECTED.json PRINT.pdf LINES.json
// EXPECTED.json names the client whose reports are corrected (its heading,
// the dates of its table's rows, its charted points, its corrected fields'
// words, its voided report's number), the reports counted, and the mend
// lines expected on the sections of the other clients, each as its text.
// LINES.json gets every mend line's text as a browser copies it, by the
// heading of its section. It prints each failed check and exits 1 if there
// was any.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { failedChecks, startChromium } from './chromium.mjs';

const [pagePath, expectedPath, pdfPath, linesPath] = process.argv.slice(2);
const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const pageUrl = pathToFileURL(resolve(pagePath)).href;

const { check, finish } = failedChecks();
const show = (value) => JSON.stringify(value);

const { browser, close } = await startChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(pageUrl, { waitUntil: 'load' });
  const seen = await page.evaluate(() => {
    const text = (e) => (e ? e.textContent.replace(/\s+/g, ' ').trim() : null);
    return {
      reports: Number(/^(\d+) reports?/.exec(text(document.querySelector('h1 + p')))?.[1]),
      allReports: Number(text([...document.querySelectorAll('#severity ~ .pair table tr')].at(-1)?.cells[1])),
      voidedNote: text([...document.querySelectorAll('main > p')].find((p) => /voided by the corrections/.test(p.textContent))),
      clients: Object.fromEntries([...document.querySelectorAll('section.client')].map((s) => {
        const rows = [...s.querySelectorAll('.history .tbody > [role=row]')];
        return [text(s.querySelector('h3')), {
          key: text(s.querySelector('p.keys code')),
          dates: rows.filter((r) => !r.classList.contains('voided')).map((r) => text(r.children[0])),
          voided: rows.filter((r) => r.classList.contains('voided')).map((r) => ({
            text: text(r),
            struck: [...r.children].filter((c) => c.querySelector('s')).length,
            number: /^(\d+)/.exec(text(r.children[4]))?.[1],
          })),
          points: s.querySelectorAll('svg .point').length,
          mends: [...s.querySelectorAll('ul.mends > li')].map(text),
          lines: [...s.querySelectorAll('code.mend-line')].map((c) => c.textContent),
          // Where the caseload line's link to the lines leads.
          mendLink: (() => {
            const row = document.getElementById(`${s.id}-row`);
            const a = row?.querySelector('.mend-link a');
            return a ? a.getAttribute('href') === `#${s.id}-mend` && Boolean(document.getElementById(`${s.id}-mend`)) : null;
          })(),
        }];
      })),
    };
  });
  const anna = seen.clients[expected.corrected.heading];
  check('the reports counted, the voided one apart', seen.reports === expected.reports && seen.allReports === expected.reports,
        show([seen.reports, seen.allReports]));
  check('the voided report counted at the top', /^1 report is voided by the corrections as entered in error/.test(seen.voidedNote ?? ''),
        seen.voidedNote);
  check('the corrected client has its section', anna !== undefined, show(Object.keys(seen.clients)));
  if (anna) {
    check('its client key', anna.key === expected.corrected.key, anna.key);
    check('its table in the corrected dates\' order, the mended one said', show(anna.dates) === show(expected.corrected.dates),
          show(anna.dates));
    check('its chart of the corrected course, without the voided report', anna.points === expected.corrected.points,
          String(anna.points));
    check('its voided report a row of its own, struck through and said to be voided',
          anna.voided.length === 1 && anna.voided[0].struck >= 4 && anna.voided[0].number === expected.corrected.voided &&
          /voided/.test(anna.voided[0].text) && /Entered in error/.test(anna.voided[0].text) &&
          anna.voided[0].text.includes(expected.corrected.voidReason), show(anna.voided));
    check('its corrected fields, typed and corrected, who, when, why and which line holds',
          show(anna.mends) === show(expected.corrected.mends), show(anna.mends));
    check('no mend lines once its record is mended', anna.lines.length === 0 && anna.mendLink === null,
          show([anna.lines, anna.mendLink]));
  }
  for (const [heading, lines] of Object.entries(expected.lines)) {
    const client = seen.clients[heading];
    check(`${heading}: the lines that mend its record, as a browser copies them`,
          show(client?.lines) === show(lines), show(client?.lines));
    check(`${heading}: its caseload line links to them`, client?.mendLink === true, show(client?.mendLink));
  }
  writeFileSync(linesPath, show(Object.fromEntries(Object.entries(seen.clients).map(([h, c]) => [h, c.lines]))));

  // Printed: the corrected course and the void, in words; no mend line.
  await page.pdf({ path: pdfPath, format: 'A4', margin: { top: '15mm', bottom: '15mm', left: '12mm', right: '12mm' } });
  const printed = execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  check('the print says the report is voided, and why', printed.includes('voided') && printed.includes('Entered in error') &&
        printed.includes(expected.corrected.voidReason), '');
  check('the print names the typed birth date and the corrected one',
        printed.includes(`typed ${expected.corrected.typedBorn}, corrected to ${expected.corrected.born}`), '');
  check('the print leaves out the mend lines', !printed.includes('voruvezirud-export correct') &&
        !printed.includes('How to mend the record'), '');

  await page.evaluate(axeSource);
  const axe = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return { violations: result.violations.map((v) => `${v.id}: ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`),
             passes: result.passes.length };
  });
  check('axe-core finds no violation', axe.violations.length === 0, axe.violations.join(' | '));
  check('axe-core ran its rules', axe.passes > 10, `${axe.passes} passed`);
} finally {
  await close();
}
finish('the corrected page passed every check');
