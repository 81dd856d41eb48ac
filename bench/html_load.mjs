// Loads a page in headless Chromium and prints, in seconds, how long it took
// to its load event and then to its whole layout (its height measured),
// the best of three loads, each in a fresh tab:
//   node bench/html_load.mjs PAGE.html
// Needs `npm ci` in tests/browser (puppeteer-core).
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(join(here, '..', 'tests', 'browser', 'package.json'))('puppeteer-core');
const url = pathToFileURL(resolve(process.argv[2])).href;
const profile = mkdtempSync(join(tmpdir(), 'voruvezirud-bench-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  protocolTimeout: 600000,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`],
});
try {
  const runs = [];
  for (let run = 0; run < 3; ++run) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    const start = performance.now();
    await page.goto(url, { waitUntil: 'load', timeout: 600000 });
    const loaded = performance.now();
    const counts = await page.evaluate(() => ({
      height: document.documentElement.scrollHeight,
      elements: document.getElementsByTagName('*').length,
      charts: document.querySelectorAll('svg').length }));
    const laidOut = performance.now();
    runs.push({ load: (loaded - start) / 1000, layout: (laidOut - start) / 1000, ...counts });
    await page.close();
  }
  runs.sort((a, b) => a.layout - b.layout);
  const best = runs[0];
  console.log(`load ${best.load.toFixed(2)} s, laid out ${best.layout.toFixed(2)} s ` +
              `(best of ${runs.length}; all: ${runs.map((r) => r.layout.toFixed(2)).join(', ')} s); ` +
              `${best.elements} elements, ${best.charts} charts`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
