// Prints a page in headless Chromium to a PDF and reports, for the whole
// page and for the page followed to its "Print the caseload alone" link
// (#caseload-print), the seconds from the start of the load to the PDF
// written, its sheets, and the peak memory of Chromium's processes (the sum
// of their proportional set sizes, sampled every 100 ms):
//   node bench/html_print.mjs PAGE.html OUT_DIR
// Needs `npm ci` in tests/browser (puppeteer-core) and poppler-utils.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(join(here, '..', 'tests', 'browser', 'package.json'))('puppeteer-core');
const url = pathToFileURL(resolve(process.argv[2])).href;
const out = process.argv[3];

// The kibibytes of Pss of a process and all its descendants.
function pss(root) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) { tree.add(pid); grew = true; }
    }
  }
  let kib = 0;
  for (const pid of tree) {
    try {
      kib += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch { /* gone */ }
  }
  return kib;
}

for (const [what, hash] of [['caseload alone', '#caseload-print'], ['whole page', '']]) {
  const profile = mkdtempSync(join(tmpdir(), 'voruvezirud-print-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    protocolTimeout: 1800000,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`],
  });
  let peak = 0;
  const sampler = setInterval(() => { peak = Math.max(peak, pss(browser.process().pid)); }, 100);
  try {
    const page = await browser.newPage();
    const start = performance.now();
    await page.goto(url + hash, { waitUntil: 'load', timeout: 0 });
    const pdf = join(out, `${hash ? 'caseload' : 'page'}.pdf`);
    await page.pdf({ path: pdf, format: 'A4', timeout: 0,
                     margin: { top: '15mm', bottom: '15mm', left: '12mm', right: '12mm' } });
    const seconds = (performance.now() - start) / 1000;
    const sheets = /Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1];
    console.log(`${what}: ${seconds.toFixed(1)} s to the PDF, ${sheets} sheets, ` +
                `peak ${(peak / 1024).toFixed(0)} MiB`);
  } finally {
    clearInterval(sampler);
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}
