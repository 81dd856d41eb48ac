// Takes the pictures for page_cases.sh: each case's first client section
// (and, for the bidi name, the client list) at 360 and 1280 pixels.
//   node page_cases.mjs WORK_DIR OUT_DIR SUFFIX
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [work, out, suffix] = process.argv.slice(2);
const require = createRequire(join(out, '..', '..', 'tests', 'browser', 'package.json'));
const puppeteer = require('puppeteer-core');
const profile = mkdtempSync(join(tmpdir(), 'voruvezirud-docs-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`],
});
try {
  const page = await browser.newPage();
  for (const name of ['crowded', 'long', 'bidi']) {
    await page.goto(`file://${work}/${name}/page.html`);
    for (const width of [360, 1280]) {
      await page.setViewport({ width, height: 800 });
      // The bidi name shows in the list of clients too; the long name's
      // picture starts at its table's first row.
      const from = { bidi: '#clients', long: 'section.client tr', crowded: 'section.client' }[name];
      const box = await page.evaluate((top) => {
        const y = document.querySelector(top).getBoundingClientRect().y;
        const end = document.querySelector('section.client').getBoundingClientRect().bottom;
        return { x: 0, y: y + window.scrollY, width: window.innerWidth, height: Math.min(end - y, 1300) };
      }, from);
      await page.screenshot({ path: join(out, `${name}-${width}${suffix}.png`), clip: box });
    }
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
