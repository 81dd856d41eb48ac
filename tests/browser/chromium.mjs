// What the page's browser checks share: Debian's Chromium, with nothing of
// its own fetched or kept between runs, and the list of failed checks that
// each script prints at its end.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

// Starts Chromium in a profile folder of its own; close() stops it and
// removes the folder.
export async function startChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'voruvezirud-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           `--user-data-dir=${profile}`],
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// The failed checks: check() notes one, finish() prints each and the
// summary, and ends the script with 1 if there was any.
export function failedChecks() {
  const failures = [];
  const check = (what, ok, detail = '') => {
    if (!ok) failures.push(`${what}${detail ? ': ' + detail : ''}`);
  };
  const finish = (passed) => {
    for (const failure of failures) console.log(`FAIL: ${failure}`);
    if (passed) console.log(failures.length === 0 ? passed : `${failures.length} check(s) failed`);
    process.exit(failures.length === 0 ? 0 : 1);
  };
  return { check, finish };
}
