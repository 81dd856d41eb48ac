// Loads the page of a report file that has grown since an earlier page and
// checks that each anchor of the earlier page still leads to the same
// client:
//   node check_anchors.mjs PAGE.html ANCHORS.json
// ANCHORS.json maps each anchor of the earlier page to its client's heading
// and birth date, as check_page.mjs wrote them.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [pagePath, anchorsPath] = process.argv.slice(2);
const anchors = JSON.parse(readFileSync(anchorsPath, 'utf8'));
const profile = mkdtempSync(join(tmpdir(), 'voruvezirud-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         `--user-data-dir=${profile}`],
});
const failures = [];
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(resolve(pagePath)).href, { waitUntil: 'load' });
  const found = await page.evaluate((ids) => Object.fromEntries(ids.map((id) => {
    const s = document.getElementById(id);
    const text = (e) => (e ? e.textContent.trim() : '');
    return [id, s ? `${text(s.querySelector('h3'))} ${text(s.querySelector('h3 + p')).replace(/ Flags: .*/, '')}` : null];
  })), Object.keys(anchors));
  const sections = await page.evaluate(() => document.querySelectorAll('section.client').length);
  if (sections <= Object.keys(anchors).length) failures.push(`the grown page has ${sections} clients`);
  for (const [id, who] of Object.entries(anchors)) {
    if (found[id] !== who) failures.push(`#${id} leads to ${JSON.stringify(found[id])}, not ${JSON.stringify(who)}`);
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
for (const failure of failures) console.log(`FAIL: ${failure}`);
process.exit(failures.length === 0 ? 0 : 1);
