// Loads an HTML page of the exporter in the installed Chromium and checks
// what the browser renders and prints of it against what the page should
// show:
//   node check_page.mjs PAGE.html EXPECTED.json SCREENSHOT.png ANCHORS.json PRINT.pdf
// EXPECTED.json holds the heading, the number of reports, the reports and
// clients per severity, the number of inconsistent ones, the incomplete
// interviews in file order, the caseload's rows in order (client, latest
// assessment, changes, flags), the index's letters, the clients in the
// page's order (heading, the characters it names, birth date and flags, the
// report numbers and answers of its rows, the implausible dates named in
// them, the score and severity cells of its incomplete rows, the charted
// scores and days, labels and inconsistent marks, the days with several
// assessments, the long gaps, the caption, the change in words or null) and
// the problems as standard error named them. The layout is measured as
// rendered at 320, 360 and 1280 pixels, and the print as Chromium's PDF,
// page by page with pdftotext. ANCHORS.json gets each client's anchor and
// who it leads to, for check_anchors.mjs. It prints each failed check and
// exits 1 if there was any; the screenshot and the PDF are saved either way.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { failedChecks, startChromium } from './chromium.mjs';

const [pagePath, expectedPath, screenshotPath, anchorsPath, pdfPath] = process.argv.slice(2);
const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const policy = "default-src 'none'; style-src 'unsafe-inline'";

const { check, finish } = failedChecks();
const show = (value) => JSON.stringify(value);

const { browser, close } = await startChromium();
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
    const target = (a) => document.getElementById(a.getAttribute('href').slice(1));
    return {
      policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
      charset: document.characterSet,
      lang: document.documentElement.lang,
      scripts: document.querySelectorAll('script').length,
      elements: [...new Set([...document.querySelectorAll('body *')].map((e) => e.localName))].sort(),
      handlers,
      heading: text(document.querySelector('h1')),
      facts: text(document.querySelector('h1 + p')),
      damage: text(document.querySelector('h1 + p + p')),
      incomplete: text(document.querySelector('h1 + p + p + p')),
      incompleteLink: document.querySelector('h1 + p + p + p a')?.getAttribute('href'),
      documentTitle: document.title,
      skip: { first: document.body.firstElementChild?.outerHTML.startsWith('<a class="skip"'),
              href: document.querySelector('a.skip')?.getAttribute('href') },
      index: [...document.querySelectorAll('nav.index a')].map((a) => [text(a), text(target(a)?.querySelector('h3'))]),
      indexLetters: text(document.querySelector('nav.index')),
      // Each caseload line read back into its values, in the order the
      // line names them.
      caseload: [...document.querySelectorAll('ul.caseload > li')].map((li) => {
        const flags = li.querySelector(':scope > b.flags');
        let rest = '';
        for (let n = (flags ?? li.querySelector(':scope > a')).nextSibling; n; n = n.nextSibling) rest += n.textContent;
        const m = /^(?:\. Latest (?<latest>.*?): (?<partial>.*? \(partial count\)), (?<answered>incomplete: \d+ of \d+ answered)|\. (?<score>\d+), (?<severity>[^,]*), (?<date>\d\d\/\d\d\/\d{4})\.(?: Previous (?<previous>[^,.\s]+)[,.])?(?: baseline (?<baseline>[^,.\s]+)\.)?(?: (?<weeks>\d+ weeks?)\.)? Seen (?<contact>\d\d\/\d\d\/\d{4})\. Due (?<due>\d\d\/\d\d\/\d{4})\. Episode from (?<episode>\S+, baseline \d+)(?:\. (?<remission>(?:Mild|Moderate|Severe), in (?:early|sustained) remission: [\d.]+ \/ F[\d.]+(?: as of \d\d\/\d\d\/\d{4})?))?(?<conflicts>(?:\. Scores of \S+: [^.]*? \(no trend\))*)(?:\. (?<days>\d+) days? since it)?)?(?<also>(?:\. Also .*?: implausible)*)(?:\. (?<others>Possibly the same person as .*?))?(?:\. (?<mend>How to mend the record))?(?:\. (?:Born (?<born>.*)|Birth date not given))?\.$/s
          .exec(rest.replace(/\s+/g, ' '))?.groups ?? {};
        const v = Object.fromEntries(Object.entries(m).map(([k, x]) => [k, x ?? '']));
        // The values as the checks name them: the severity with the
        // remission and its codes, the episode with its weeks, the latest
        // interview of a client with no complete one in place of the score.
        if (m.remission) v.severity += `; ${m.remission[0].toLowerCase()}${m.remission.slice(1)}`;
        if (m.episode) v.episode += `, ${v.weeks}`;
        if (m.latest) Object.assign(v, { date: m.latest, score: m.partial, severity: m.answered });
        return {
          cells: [text(li.querySelector(':scope > a')), flags ? text(flags) : ''],
          // Where the links to the other records that may be the same
          // person lead: each to a line of the caseload.
          othersLead: [...li.querySelectorAll(':scope > a[href$="-row"]')].every(
            (a) => document.getElementById(a.getAttribute('href').slice(1))?.closest('ul.caseload')),
          // Where the link to the lines that mend the record leads: to a
          // list of correct lines in the client's own section.
          mendLeads: (() => {
            const a = li.querySelector('.mend-link a');
            if (!a) return null;
            const block = document.getElementById(a.getAttribute('href').slice(1));
            return Boolean(block?.closest('section.client') === target(li.querySelector('a'))
                           && block.querySelectorAll('code.mend-line').length > 0);
          })(),
          v,
          line: text(li),
          id: li.id,
          group: text([li.parentElement.previousElementSibling, li.parentElement.previousElementSibling?.previousElementSibling]
            .find((e) => e?.matches('h3'))),
          target: text(target(li.querySelector('a'))?.querySelector('h3')) };
      }),
      dueThisWeek: /\d+ clients? (?:is|are) due this week\./.exec(text(document.querySelector('#caseload-caption')) ?? '')?.[0],
      // The groups' headings, in order.
      groups: [...document.querySelectorAll('h3.group')].map(text),
      severities: [...document.querySelectorAll('#severity ~ .pair table tr')].slice(1).map(
        (tr) => [text(tr.cells[0]), Number(text(tr.cells[1]).replace(/,/g, '')), Number(text(tr.cells[2]).replace(/,/g, ''))]),
      // The table per month: its column headings, then each row's counts.
      months: [...document.querySelectorAll('#severity ~ .wide table tr')].map(
        (tr, k) => [...tr.cells].slice(1).map((c) => (k === 0 ? text(c) : Number(text(c).replace(/,/g, ''))))),
      incompleteList: [...document.querySelectorAll('#incomplete ~ table tbody tr, #incomplete ~ table > tr')].map((tr) => ({
        number: text(tr.cells[0]), client: text(tr.cells[2]),
        target: text(target(tr.querySelector('a'))?.querySelector('h3')) })),
      problems: [...document.querySelectorAll('#problems ~ table tr')].slice(1).map(
        (tr) => [...tr.cells].map((c) => c.textContent)),
      clients: [...document.querySelectorAll('section.client')].map((s) => {
        const svg = s.querySelector('svg');
        // A score's label: a text of its own, or its digit in the text of
        // the scores of one digit, whose k-th character is k.
        const tick = (k) => {
          if (!svg) return null;
          const own = svg.querySelector(`text.tick[data-score="${k}"]`);
          if (own) return rect(own);
          const digits = svg.querySelector('text.tick.digits');
          const box = digits.getExtentOfChar(k);
          const m = digits.getScreenCTM();
          const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
          return { x: m.a * x + m.c * y + m.e + window.scrollX, y: m.b * x + m.d * y + m.f + window.scrollY };
        };
        const title = svg && svg.querySelector(':scope > title');
        const named = (e) => [...e.querySelectorAll('abbr.named')].map((a) => ({
          title: a.title, text: a.textContent,
          marked: getComputedStyle(a).backgroundColor !== getComputedStyle(e).backgroundColor }));
        const rows = [...s.querySelectorAll('.history .tbody > [role=row]')];
        return {
          id: s.id,
          heading: text(s.querySelector('h3')),
          named: named(s.querySelector('h3')),
          born: text(s.querySelector('h3 + p')),
          // Where its back link leads: the caseload's row that links here.
          back: (() => {
            const row = target(s.querySelector('p.back a'));
            return row?.closest('ul.caseload') && row.querySelector('a')?.getAttribute('href') === `#${s.id}`;
          })(),
          // The clients it may be, and its namesakes of other birth dates:
          // each link's text and where it leads.
          duplicates: [...s.querySelectorAll('p.duplicates > a')].map(
            (a) => [text(a), text(target(a)?.querySelector('h3'))]),
          namesakes: [...s.querySelectorAll('p.namesakes > a')].map(
            (a) => [text(a), text(target(a)?.querySelector('h3'))]),
          remission: text(s.querySelector('p.remission')),
          rows: rows.map((tr) => text(tr)),
          // The last cell's report number in place of the whole cell, and
          // the report keys apart.
          cells: rows.map((tr) => [...tr.children].map((c, k) => (k === 4 ? /^\d+/.exec(text(c))?.[0] : text(c)))),
          numbers: rows.map((tr) => /^\d+/.exec(text(tr.children[4]))?.[0]),
          keys: rows.map((tr) => /, key ([0-9a-f]{12})$/.exec(text(tr.children[4]))?.[1]),
          charts: s.querySelectorAll('svg').length,
          role: svg?.getAttribute('role'),
          title: title?.localName === 'title' ? title.textContent : null,
          ticks: svg ? [...Array(12).keys()].map((k) => tick(k).y) : [],
          points: svg ? [...svg.querySelectorAll('.point')].map(rect) : [],
          marked: svg ? [...svg.querySelectorAll('.point')].map((p) => p.classList.contains('inconsistent')) : [],
          labels: svg ? [...svg.querySelectorAll('text.score')].map((l) => ({ text: text(l), ...rect(l) })) : [],
          sameDays: svg ? svg.querySelectorAll('.same-day').length : 0,
          gaps: svg ? svg.querySelectorAll('.gap').length : 0,
          // The line's stretches: one "M" each.
          stretches: svg ? (svg.querySelector('path[stroke="#0b3d91"]')?.getAttribute('d').match(/M/g) ?? []).length : 0,
          bands: svg ? [...svg.querySelectorAll('text.band')].map(text) : [],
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
  check('the heading: the file, the page\'s date and the number of clients', seen.heading === expected.heading,
        seen.heading);
  check('the number of reports', seen.facts?.startsWith(`${expected.reports} reports`), seen.facts);
  check('a skip link to the caseload first', seen.skip.first && seen.skip.href === '#caseload', show(seen.skip));
  check('the problems as standard error names them, in file order',
        show(seen.problems) === show(expected.problems.map((p) => [p.line, p.byte, p.sentence, p.client])),
        `${show(seen.problems)} vs ${show(expected.problems)}`);
  check('a section per client, in order of names',
        show(seen.clients.map((c) => c.heading)) === show(expected.clients.map((c) => c.heading)),
        show(seen.clients.map((c) => c.heading)));
  check('an anchor per client, each its own',
        new Set(seen.clients.map((c) => c.id)).size === seen.clients.length &&
        seen.clients.every((c) => /^c-[0-9a-f]{12}(-[0-9]+)?$/.test(c.id)), show(seen.clients.map((c) => c.id)));
  // The index: a link per letter that a last name starts with, to the
  // first such client; the other letters as plain text.
  check('the index of last names links each letter to its first client',
        show(seen.index) === show(Object.entries(expected.index).sort()) &&
        seen.indexLetters.replace(/\s/g, '') === 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', show(seen.index));
  // The caseload: a row per client, in groups by need, and in a group the
  // higher last complete score first, then the longer time since it; each
  // links to its client, the link's text with the birth date where another
  // client has the same names.
  check('the caseload has a row per client, in order of need, each linked to its client',
        show(seen.caseload.map((r) => r.target)) === show(expected.caseload.map((r) => r.heading)) &&
        show(seen.caseload.map((r) => r.cells[0])) === show(expected.caseload.map((r) => r.link)),
        show(seen.caseload.map((r) => r.cells[0])));
  const groups = [...new Set(expected.caseload.map((r) => r.group))];
  check('each group under a heading with its count, in the groups\' order',
        show(seen.groups) === show(groups.map((g) => {
          const n = expected.caseload.filter((r) => r.group === g).length;
          return `${g}: ${n} client${n === 1 ? '' : 's'}`;
        })), show(seen.groups));
  expected.caseload.forEach((want, k) => {
    const got = seen.caseload[k];
    if (!got || got.target !== want.heading) return;
    const who = `caseload row ${k + 1} (${want.heading})`;
    check(`${who}: its group`, got.group?.startsWith(`${want.group}: `), got.group);
    check(`${who}: its flags`, got.cells[1] === want.flags, `${show(got.cells[1])} vs ${show(want.flags)}`);
    if (want.latest !== null) check(`${who}: the last complete assessment's date`, got.v.date === want.latest, got.v.date);
    check(`${who}: the last complete score and severity`, show([got.v.score, got.v.severity]) === show(want.cells),
          show([got.v.score, got.v.severity]));
    check(`${who}: the changes since the previous and the baseline`,
          got.v.previous === want.previous && got.v.baseline === want.baseline,
          show([got.v.previous, got.v.baseline, want.previous, want.baseline]));
    check(`${who}: the episode, its baseline and weeks`,
          got.v.episode === (want.episode && `${want.episode}, baseline ${want.baselineScore}, ${want.weeks} week${want.weeks === '1' ? '' : 's'}`),
          show([got.v.episode, want.episode, want.baselineScore, want.weeks]));
    check(`${who}: the days of two scores`, got.v.conflicts === want.conflicts, show([got.v.conflicts, want.conflicts]));
    check(`${who}: the last contact`, got.v.contact === want.contact, show([got.v.contact, want.contact]));
    check(`${who}: the days since and the next due date`,
          got.v.days === want.days && got.v.due === want.due, show([got.v.days, got.v.due]));
    check(`${who}: the other records that may be the same person, each linked to its line`,
          got.v.others === want.others && got.othersLead, show([got.v.others, want.others, got.othersLead]));
    check(`${who}: each assessment of an implausible date, with its score and typed date`,
          got.v.also === want.also, `${show(got.v.also)} vs ${show(want.also)}`);
    const toCheck = /possible duplicate|implausible date|doubtful birth date|same name|two interviews on one day/
      .test(want.flags);
    check(`${who}: a record to check links to the lines that mend it, and only such a record`,
          toCheck ? got.v.mend !== '' && got.mendLeads === true : got.v.mend === '' && got.mendLeads === null,
          show([got.v.mend, got.mendLeads]));
  });
  check('the number of clients due this week, above the caseload',
        seen.dueThisWeek === `${expected.dueThisWeek} client${expected.dueThisWeek === 1 ? ' is' : 's are'} due this week.`,
        seen.dueThisWeek);
  // The readings written by hand.
  for (const [heading, want] of Object.entries(expected.cases)) {
    const got = seen.caseload.find((r) => r.target === heading);
    check(`the clinical case ${heading}: group, flags, severity, days since, next due, episode and last contact`,
          got && got.group.startsWith(`${want.group}: `) &&
          show([got.cells[1], got.v.severity, got.v.days, got.v.due, got.v.episode, got.v.contact]) ===
          show([want.flags, want.severity, want.days, want.due, want.episode, want.contact]),
          show(got && [got.group, got.cells[1], got.v.severity, got.v.days, got.v.due, got.v.episode, got.v.contact]));
  }
  check('each client section links back to its row of the caseload', seen.clients.every((c) => c.back),
        show(seen.clients.filter((c) => !c.back).map((c) => c.heading)));
  expected.clients.forEach((want, k) => {
    const got = seen.clients[k];
    if (!got) return;
    const who = `client ${show(want.heading)}`;
    check(`${who}: birth date and flags`, got.born === want.born, got.born);
    check(`${who}: the characters it names, marked and titled`,
          show(got.named.map((n) => n.title)) === show(want.named) && got.named.every((n) => n.marked),
          show(got.named));
    check(`${who}: linked to each client it may be, and to no other`,
          show(got.duplicates) === show(want.duplicates), show(got.duplicates));
    check(`${who}: linked to each client of the same name and another birth date`,
          show(got.namesakes) === show(want.namesakes), show(got.namesakes));
    check(`${who}: a row per assessment, dated ones in date order and same-day ones in file order`,
          show(got.numbers) === show(want.numbers), show(got.numbers));
    check(`${who}: each report's key beside its number`, got.keys.every((k) => k !== undefined), show(got.keys));
    check(`${who}: each assessment's eleven answers`, show(got.cells.map((c) => c[3])) === show(want.answers),
          show(got.cells.map((c) => c[3])));
    check(`${who}: inconsistent rows`,
          got.rows.filter((r) => r.includes('(inconsistent)')).length === want.inconsistent, show(got.rows));
    // An implausible date is named in its row, and only there.
    got.cells.forEach((cells) => {
      const doubts = want.doubts[cells[4]] ?? [];
      check(`${who}: report ${cells[4]}'s implausible dates named`,
            show(cells[0].match(/\(implausible: [^)]*\)/g) ?? []) ===
            show(doubts.map((d) => `(implausible: ${d})`)), cells[0]);
    });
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
          want.left_out === null || want.change === null ? !got.caption?.includes('Left out: ')
                                                         : got.caption?.includes(want.left_out),
          got.caption);
    check(`${who}: the assessments of implausible dates left out of the chart named in its caption`,
          want.change === null || got.caption?.includes('Left out for an implausible date: ') === want.implausible > 0,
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
    check(`${who}: what the caption says the chart holds`, got.caption?.startsWith(want.caption), got.caption);
    check(`${who}: a point per scored assessment, all of them`, got.points.length === want.scores.length,
          `${got.points.length} points`);
    // A point's label, where there is room for one, is its score (and
    // stands right above it); a chart of points that stand apart labels
    // every one.
    got.labels.forEach((l) => {
      const at = got.points.findIndex((p) => Math.abs(p.x - l.x) < 1);
      check(`${who}: the label ${show(l.text)} stands above its point, and is its score`,
            at >= 0 && l.text === want.labels[at] && l.y < got.points[at].y, `${at}`);
    });
    check(`${who}: labels for all points but those too close to label, and the caption says so`,
          got.labels.length === want.labels.length ? !got.caption.includes('too close')
            : got.caption.includes('too close to each other for a label'),
          `${got.labels.length} of ${want.labels.length}`);
    check(`${who}: inconsistent reports marked`, show(got.marked) === show(want.marked), show(got.marked));
    check(`${who}: the inconsistent mark named in the legend`,
          got.legend.some((l) => l.startsWith('inconsistent report')) === want.marked.includes(true),
          show(got.legend));
    check(`${who}: a bracket per day of several assessments`, got.sameDays === want.same_days,
          `${got.sameDays}`);
    check(`${who}: each gap of a year or more marked and the line broken there`,
          got.gaps === want.gap_days.length && got.stretches === want.breaks + 1,
          `${got.gaps} marks, ${got.stretches} stretches`);
    check(`${who}: the bands named beside their stripes`,
          show(got.bands) === show(['none', 'mild', 'moderate', 'severe']), show(got.bands));
    // Where the score axis puts each score, from its rendered labels.
    const step = (got.ticks[0] - got.ticks[11]) / 11;
    check(`${who}: the axis runs up from 0 to 11`, step > 5, show(got.ticks));
    got.points.forEach((p, i) => {
      if (i >= want.scores.length) return;
      const y = got.ticks[want.scores[i]];
      check(`${who}: point ${i + 1} at the height of ${want.scores[i]}`, Math.abs(p.y - y) < step / 4,
            `at ${p.y.toFixed(1)}, expected ${y.toFixed(1)}`);
    });
    // Across, the days to scale: in each stretch of the line, the distance
    // between two points of single days is in proportion to the days
    // between them.
    const single = (i) => want.days.filter((d) => d === want.days[i]).length === 1;
    const pairs = [];
    for (let i = 1; i < want.days.length; ++i) {
      const days = want.days[i] - want.days[i - 1];
      const dx = got.points[i]?.x - got.points[i - 1]?.x;
      check(`${who}: point ${i + 1} right of point ${i}`, dx > 0, `${dx}`);
      if (days > 0 && days < 365 && single(i) && single(i - 1)) pairs.push([dx, days]);
    }
    const perDay = pairs.map(([dx, days]) => dx / days).sort((x, y) => x - y)[pairs.length >> 1];
    check(`${who}: the days to scale in time`,
          pairs.every(([dx, days]) => Math.abs(dx - perDay * days) < 1),
          pairs.map(([dx, days]) => `${dx.toFixed(1)}px/${days}d`).join(' '));
  });
  check('the counts per severity add up to the reports, and to the clients by their latest',
        show(seen.severities.map((r) => r[1])) === show([...expected.severities, expected.reports]) &&
        show(seen.severities.map((r) => r[2])) ===
        show([...expected.clientSeverities, expected.clients.length]) &&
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
        show(seen.incompleteList.map((r) => r.target)) === show(expected.incomplete.map((r) => r.heading)),
        show(seen.incompleteList));
  const damaged = expected.damaged;
  const stray = expected.stray;
  check('the summary names the damaged reports, the stray bytes apart, and the inconsistent reports',
        seen.damage === `${damaged} damaged report${damaged === 1 ? '' : 's'}, ` +
        `${stray} stretch${stray === 1 ? '' : 'es'} of bytes that belong to no report and ` +
        `${expected.inconsistent} inconsistent report${expected.inconsistent === 1 ? '' : 's'}: ` +
        'see Damaged and inconsistent reports.', seen.damage);
  // Who each anchor leads to, for the page of the same file grown.
  writeFileSync(anchorsPath, JSON.stringify(Object.fromEntries(
    seen.clients.map((c) => [c.id, `${c.heading} ${c.born.replace(/ Flags: .*/, '')}`]))));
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
  // The skip link is the first thing a keyboard reaches, and shows then.
  await page.keyboard.press('Tab');
  const focused = await page.evaluate(() => {
    const r = document.activeElement.getBoundingClientRect();
    return { href: document.activeElement.getAttribute('href'), shown: r.width > 0 && r.left >= 0 && r.top >= 0 };
  });
  check('Tab reaches the skip link first, shown', focused.href === '#caseload' && focused.shown, show(focused));

  for (const width of [320, 360, 1280]) {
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
          if (meet(a, b)) crowded.push(svg.querySelector(':scope > title')?.id);
        }));
      }
      // Each caseload row's flags, in the window without scrolling sideways.
      const flagsOut = [...document.querySelectorAll('ul.caseload b.flags')].filter(
        (td) => td.getBoundingClientRect().right > window.innerWidth).length;
      // Where each column's text starts, by the left edge of its first
      // characters: the last contact and the next due date in each line
      // of a last complete score and in the columns' headings above them.
      const startOf = (e, text) => {
        const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
        for (let n = walk.nextNode(); n; n = walk.nextNode()) {
          const at = n.data.indexOf(text);
          if (at < 0 || n.parentElement.closest('a, b')) continue;
          const range = document.createRange();
          range.setStart(n, at);
          range.setEnd(n, at + 1);
          return Math.round(range.getBoundingClientRect().left);
        }
        return null;
      };
      const columns = {};
      for (const [head, value] of [['Last contact', 'Seen '], ['Next due', 'Due ']]) {
        const xs = new Set([...document.querySelectorAll('p.columns')].map((p) => startOf(p, head)));
        for (const li of document.querySelectorAll('ul.caseload > li')) {
          const x = startOf(li, value);
          if (x !== null) xs.add(x);
        }
        columns[head] = [...xs];
      }
      // Where the first client's line begins, from the top of the page.
      const firstRow = document.querySelector('ul.caseload > li').getBoundingClientRect().top + window.scrollY;
      return { width: document.documentElement.scrollWidth, small, reversed, overlaps, crowded, flagsOut, firstRow, columns };
    });
    // The first screen shows whom to decide on: the rules are folded away.
    const fold = { 360: 1000, 1280: 800 }[width];
    if (fold) {
      check(`the first client's line within the first ${fold} pixels at ${width} pixels`, layout.firstRow <= fold,
            `${Math.round(layout.firstRow)} pixels down`);
    }
    if (width === 1280) {
      check('each column of the caseload starts at one place in every line and its heading at 1280 pixels',
            Object.values(layout.columns).every((xs) => xs.length === 1 && xs[0] !== null), show(layout.columns));
    }
    if (width >= 360) {
      check(`every row's flags in view at ${width} pixels`, layout.flagsOut === 0, `${layout.flagsOut} rows' flags out`);
    }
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

  // A name of a letter and 120 combining accents draws nothing over the
  // caseload's rows beside it: they look the same with the name hidden.
  // Unclipped, they would not, which shows that the comparison can fail.
  const neighbours = async () => {
    const place = () => page.evaluate(() => {
      const row = [...document.querySelectorAll('ul.caseload bdi.marks')].find(
        (b) => b.querySelector('abbr[title$="more combining marks, not shown"]'))?.closest('li');
      if (!row) return null;
      row.scrollIntoView({ block: 'center' });
      return [row.previousElementSibling, row.nextElementSibling].filter(Boolean).map((tr) => {
        const r = tr.getBoundingClientRect();
        return { x: r.x + window.scrollX, y: r.y + window.scrollY, width: r.width, height: r.height };
      });
    });
    // Rows kept to their own box are laid out and painted once they come
    // into view, a frame or more after the scroll on a busy machine, and
    // the rows above them may then move these: the rows are taken as drawn
    // once two rounds in a row find them at the same place looking the same.
    let last = null;
    let shots = null;
    for (let i = 0; i < 20; i++) {
      const clips = await place();
      if (!clips) return null;
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      shots = await Promise.all(clips.map((clip) => page.screenshot({ clip, encoding: 'base64' })));
      const round = show({ clips, shots });
      if (round === last) break;
      last = round;
    }
    return shots;
  };
  const marksStyle = (css) => page.evaluate((css) => {
    let style = document.getElementById('marks-test');
    if (!style) { style = document.createElement('style'); style.id = 'marks-test'; document.head.append(style); }
    style.textContent = css;
  }, css);
  const drawn = await neighbours();
  await marksStyle('bdi.marks{visibility:hidden}');
  const hidden = await neighbours();
  // Moved down by its own line's height, and its line no longer kept to
  // its own box (as content-visibility keeps it), the name draws over the
  // next line.
  const rowHeight = await page.evaluate(() => [...document.querySelectorAll('ul.caseload bdi.marks')].find(
    (b) => b.querySelector('abbr[title$="more combining marks, not shown"]'))?.closest('li').getBoundingClientRect().height ?? 0);
  await marksStyle(`bdi.marks{position:relative;top:${Math.ceil(rowHeight)}px}ul.caseload li{content-visibility:visible}`);
  const moved = await neighbours();
  await marksStyle('');
  const alike = drawn !== null && show(drawn) === show(hidden);
  if (drawn !== null && !alike) {
    // The shots beside the page's own, to see what differs.
    [...drawn, ...hidden].forEach((shot, i) =>
      writeFileSync(`${screenshotPath}.${i < drawn.length ? 'drawn' : 'hidden'}-${i % drawn.length}.png`,
                       Buffer.from(shot, 'base64')));
  }
  check('the rows beside a name of 120 combining accents look the same with it hidden',
        alike, drawn === null ? 'no such row' : `they differ (shots beside ${screenshotPath})`);
  check('and would not if it drew over the next row', drawn !== null && show(moved) !== show(hidden));
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: screenshotPath, fullPage: true });

  // In print: the chart at a readable size, then Chromium's PDF read page
  // by page. The caseload comes first; a client's section that fits a sheet
  // is on one; a longer one has the client's name and birth date on every
  // sheet it spans, above its table's repeated header.
  await page.emulateMediaType('print');
  const printed = await page.evaluate(() => [...document.querySelectorAll('section.client svg')].map(
    (svg) => svg.getBoundingClientRect().width));
  // 12 cm at 96 pixels to the inch.
  check('charts print 12 cm wide', printed.length > 0 && printed.every((w) => Math.abs(w - 453.5) < 2), show(printed));
  await page.emulateMediaType(null);
  await page.pdf({ path: pdfPath, format: 'A4', margin: { top: '15mm', bottom: '15mm', left: '12mm', right: '12mm' } });
  const pageCount = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdfPath], { encoding: 'utf8' }))[1]);
  const sheets = [...Array(pageCount).keys()].map((k) => execFileSync(
    'pdftotext', ['-layout', '-f', String(k + 1), '-l', String(k + 1), pdfPath, '-'], { encoding: 'utf8' }));
  check('the caseload prints first', /Caseload on 20\/03\/2026/.test(sheets[0] ?? ''), (sheets[0] ?? '').slice(0, 200));
  check('the page\'s date on every sheet', sheets.every((s) => s.includes('Assessments on 20/03/2026')),
        show(sheets.map((s, k) => s.includes('Assessments on 20/03/2026') ? null : k + 1).filter(Boolean)));
  expected.clients.forEach((want) => {
    if (!want.print || want.rowKeys.length === 0) return;
    const who = `client ${show(want.heading)} in print`;
    // The sheets that hold a row of the client's table: a line with the
    // row's answers that ends in its report's number and key,
    // or the part of them before a line break (a long date cell may
    // take lines of its own).
    const on = sheets.map((s, k) => [k, want.rowKeys.filter(([, answers, number]) => s.split('\n').some(
      (line) => line.includes(`${answers} `) &&
      new RegExp(`\\s${number}(?:,(?: key(?: [0-9a-f]{12})?)?)?$`).test(line.trimEnd()))).length])
      .filter(([, n]) => n > 0);
    check(`${who}: every row printed`, on.reduce((sum, [, n]) => sum + n, 0) === want.rowKeys.length, show(on));
    if (want.print === 'one sheet') {
      check(`${who}: on one sheet`, on.length === 1, show(on));
    } else {
      // Its chart may print on a sheet of its own, which its caption's
      // first words find.
      const chart = sheets.findIndex((s) => s.includes(`All ${want.scores.length} scored assessments of the table`));
      if (chart >= 0 && !on.some(([k]) => k === chart)) on.push([chart, 0]);
      check(`${who}: spans sheets`, on.length > 1, show(on));
      check(`${who}: its name and birth date on every sheet it spans`,
            on.every(([k]) => sheets[k].includes(want.print)), show(on));
    }
  });

  // A client's print link prints that client's section alone.
  const alone = expected.clients.find((c) => c.heading === 'Forty, Weekly');
  const aloneId = seen.clients.find((c) => c.heading === alone?.heading)?.id;
  await page.goto(`${pageUrl}#${aloneId}-print`, { waitUntil: 'load' });
  await page.emulateMediaType('print');
  const printedAlone = await page.evaluate(() => ({
    sections: [...document.querySelectorAll('section.client')].filter((s) => s.offsetParent !== null).map((s) => s.id),
    caseload: document.querySelector('ul.caseload').offsetParent !== null }));
  await page.emulateMediaType(null);
  check('a client\'s print link prints its section alone',
        show(printedAlone) === show({ sections: [aloneId], caseload: false }), show(printedAlone));
  await page.goto(`${pageUrl}#caseload-print`, { waitUntil: 'load' });
  await page.emulateMediaType('print');
  const caseloadAlone = await page.evaluate(() => ({
    sections: [...document.querySelectorAll('section.client')].filter((s) => s.offsetParent !== null).length,
    caseload: document.querySelector('ul.caseload').offsetParent !== null }));
  await page.emulateMediaType(null);
  check('the caseload\'s print link prints the caseload alone',
        show(caseloadAlone) === show({ sections: 0, caseload: true }), show(caseloadAlone));
  await page.goto(`${pageUrl}#${aloneId}-print`, { waitUntil: 'load' });
  const alonePdf = pdfPath.replace(/\.pdf$/, '-alone.pdf');
  await page.pdf({ path: alonePdf, format: 'A4', margin: { top: '15mm', bottom: '15mm', left: '12mm', right: '12mm' } });
  const aloneText = execFileSync('pdftotext', ['-layout', alonePdf, '-'], { encoding: 'utf8' }).split('\f').filter((t) => t.trim());
  check('its sheets each name the client and the page\'s date, and hold no other client',
        aloneText.length > 0 && aloneText.every((t) => t.includes('Forty, Weekly. Born 10/10/1970.') &&
          t.includes('Assessments on 20/03/2026') && !t.includes('Caseload on')), `${aloneText.length} sheets`);
  await page.goto(pageUrl, { waitUntil: 'load' });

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
  await close();
}

finish('the page passed every check');
