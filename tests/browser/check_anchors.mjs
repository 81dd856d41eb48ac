// Loads the page of a report file that has grown since an earlier page and
// checks that each anchor of the earlier page still leads to the same
// client:
//   node check_anchors.mjs PAGE.html ANCHORS.json
// ANCHORS.json maps each anchor of the earlier page to its client's heading
// and birth date, as check_page.mjs wrote them.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { failedChecks, startChromium } from './chromium.mjs';

const [pagePath, anchorsPath] = process.argv.slice(2);
const anchors = JSON.parse(readFileSync(anchorsPath, 'utf8'));
const { browser, close } = await startChromium();
const { check, finish } = failedChecks();
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(resolve(pagePath)).href, { waitUntil: 'load' });
  const found = await page.evaluate((ids) => Object.fromEntries(ids.map((id) => {
    const s = document.getElementById(id);
    const text = (e) => (e ? e.textContent.trim() : '');
    return [id, s ? `${text(s.querySelector('h3'))} ${text(s.querySelector('h3 + p')).replace(/ Flags: .*/, '')}` : null];
  })), Object.keys(anchors));
  const sections = await page.evaluate(() => document.querySelectorAll('section.client').length);
  check('the grown page has more clients than the earlier one', sections > Object.keys(anchors).length,
        `${sections} clients`);
  for (const [id, who] of Object.entries(anchors)) {
    check(`#${id} leads to the same client`, found[id] === who, `${JSON.stringify(found[id])}, not ${JSON.stringify(who)}`);
  }
} finally {
  await close();
}
finish();
