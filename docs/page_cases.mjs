// Takes the pictures for page_cases.sh: the top of the page with the
// caseload, the long history and the five-year gap, at 360 and 1280 pixels,
// and prints the page to a PDF.
//   node page_cases.mjs PAGE.html OUT_DIR PRINT.pdf
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [pagePath, out, pdfPath] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(join(here, '..', 'tests', 'browser', 'package.json'))('puppeteer-core');
const profile = mkdtempSync(join(tmpdir(), 'voruvezirud-docs-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`],
});
try {
  const page = await browser.newPage();
  await page.goto(`file://${pagePath}`, { waitUntil: 'load' });
  // Every section laid out, so that none moves while a picture is taken.
  await page.addStyleTag({ content: 'section.client{content-visibility:visible}' });
  // From the top to the end of the caseload; each client section by its
  // heading.
  const pictures = {
    caseload: ['h1', 'section[aria-labelledby="caseload"]'],
    long: ['h3:is([id$="-name"])', null, 'Forty, Weekly'],
    gap: ['h3:is([id$="-name"])', null, 'Quist, Ida'],
  };
  for (const [name, [from, to, heading]] of Object.entries(pictures)) {
    for (const width of [360, 1280]) {
      await page.setViewport({ width, height: 900 });
      const box = await page.evaluate((fromSel, toSel, who) => {
        const start = who ? [...document.querySelectorAll(fromSel)].find((h) => h.textContent === who)
                          : document.querySelector(fromSel);
        start.scrollIntoView();
        const end = toSel ? document.querySelector(toSel) : start.closest('section');
        const top = start.getBoundingClientRect().top + window.scrollY - 8;
        const bottom = end.getBoundingClientRect().bottom + window.scrollY + 8;
        return { x: 0, y: top, width: window.innerWidth, height: Math.min(bottom - top, 2600) };
      }, from, to, heading);
      // A window as tall as the picture, so that the caseload's lines in it,
      // laid out only near the window, are all drawn.
      await page.setViewport({ width, height: Math.ceil(box.y + box.height) });
      await page.screenshot({ path: join(out, `${name}-${width}.png`), clip: box, captureBeyondViewport: true });
    }
  }
  await page.pdf({ path: pdfPath, format: 'A4', margin: { top: '15mm', bottom: '15mm', left: '12mm', right: '12mm' } });
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
