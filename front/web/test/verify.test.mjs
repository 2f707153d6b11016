// The verify panel (front/web/page/verify_panel.js) against nuruka-verify:
// the honest room's export and each of its tamperings (written by
// nuruka_export_fixtures from testing/tampered_exports.h) are checked by
// the command and loaded into the page's panel, and the two must agree:
// the page's overall verdict is the command's exit status, each run's
// verdict and event number is the command's, and the report the worker
// made is the command's output byte for byte.  Each case must also say what
// the verifier's own tests expect of it (cases.json).
//
// Settings besides harness.mjs's: NURUKA_VERIFY_BINARY (nuruka-verify) and
// NURUKA_EXPORT_FIXTURES_BINARY (nuruka_export_fixtures), each beside
// NURUKA_BINARY unless given.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {browserForTests, kDesktop, kPhone, paths, screenshot, withPage} from './harness.mjs';

const verifyBinary = resolve(process.env.NURUKA_VERIFY_BINARY ||
  join(dirname(paths.binary), 'nuruka-verify'));
const fixturesBinary = resolve(process.env.NURUKA_EXPORT_FIXTURES_BINARY ||
  join(dirname(paths.binary), 'nuruka_export_fixtures'));

// What nuruka-verify says of `file`: its exit status, its output, and per
// run the verdict in the page's words and the event of a failure.
function command(file, key) {
  const args = key ? ['--key', key, file] : [file];
  const r = spawnSync(verifyBinary, args, {encoding: 'utf8'});
  assert.equal(r.error, undefined, String(r.error));
  const runs = [];
  const verdicts = {'verified': 'verified', 'not yet revealed': 'not_revealed',
    'not protected': 'not_protected', 'FAILED': 'failed'};
  for (const line of r.stdout.split('\n')) {
    const m = /^run (\d+) \(member [^)]*\): (verified|not yet revealed|not protected|FAILED)(?: at event (\d+))?/
      .exec(line);
    if (m) runs.push({run: m[1], verdict: verdicts[m[2]], seq: m[3] || ''});
  }
  return {status: r.status, text: r.stdout, runs};
}

// Loads `file` into the panel with `key` typed, and reads what it shows.
async function panel(page, file, key) {
  if (!await page.locator('#verify').evaluate((d) => d.open)) {
    await page.click('#verify-toggle');
  }
  await page.fill('#verify-key', key);
  await page.evaluate(() => {
    delete document.getElementById('verify-verdict').dataset.status;
  });
  await page.setInputFiles('#verify-file', file);
  await page.waitForSelector('#verify-verdict[data-status]', {timeout: 60000});
  return page.evaluate(() => ({
    status: Number(document.getElementById('verify-verdict').dataset.status),
    verdict: document.getElementById('verify-verdict').textContent,
    text: document.getElementById('verify-text').textContent,
    runs: Array.from(document.querySelectorAll('#verify-runs tr[data-run]'), (tr) => ({
      run: tr.dataset.run, verdict: tr.dataset.verdict, seq: tr.dataset.seq || '',
    })),
  }));
}

// The summary of verify_test.cc ("chain whole, signature good, run 1
// verified, ...") from what the panel shows.
function summary(page) {
  return page.evaluate(() => {
    const room = (name) => document.querySelector(`#verify-room li[data-check="${name}"]`);
    const chain = room('chain');
    let s = chain.classList.contains('good') ? 'chain whole' :
      `chain failed at ${chain.dataset.seq}`;
    s += room('signature').classList.contains('good') ? ', signature good' : ', signature bad';
    if (room('key').classList.contains('bad')) s += ', key unexpected';
    for (const tr of document.querySelectorAll('#verify-runs tr[data-run]')) {
      const v = tr.dataset.verdict;
      const at = tr.dataset.seq ? ` at ${tr.dataset.seq}` : '';
      s += `, run ${tr.dataset.run} ` + (v === 'verified' ? 'verified' :
        v === 'not_revealed' ? 'not yet revealed' :
          v === 'not_protected' ? `not protected${at}` : `failed${at}`);
    }
    return s;
  });
}

describe('the verify panel', () => {
  const env = browserForTests(paths.page);
  let dir;
  let key;
  let cases;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'nuruka-exports-'));
    const made = spawnSync(fixturesBinary, [dir], {encoding: 'utf8'});
    assert.equal(made.status, 0, `${fixturesBinary}: ${made.stderr}`);
    key = readFileSync(join(dir, 'key.txt'), 'utf8').trim();
    cases = JSON.parse(readFileSync(join(dir, 'cases.json'), 'utf8'));
  });
  after(() => rmSync(dir, {recursive: true, force: true}));

  test('agrees with nuruka-verify on the honest room and every tampering', async () => {
    await withPage(env, {}, async ({page}) => {
      const all = [{file: 'honest', name: 'the honest room',
        expected: 'chain whole, signature good, run 1 verified, run 2 not yet revealed'},
      ...cases];
      assert.ok(all.length > 15);
      for (const c of all) {
        const file = join(dir, `${c.file}.json`);
        const cli = command(file, key);
        const shown = await panel(page, file, key);
        assert.equal(shown.status, cli.status, c.name);
        assert.equal(cli.status, c.file === 'honest' || c.file === 'face-changed-unrevealed' ?
          0 : 1, c.name);
        assert.deepEqual(shown.runs, cli.runs, c.name);
        assert.equal(shown.text, cli.text, c.name);
        assert.equal(await summary(page), c.expected, c.name);
      }
      // Without a key to expect, as without --key.
      const honest = join(dir, 'honest.json');
      const shown = await panel(page, honest, '');
      assert.equal(shown.text, command(honest, '').text);
      assert.equal(shown.status, 0);
      // A run whose dice replay but whose seed was not protected: the
      // verdict says so in its own words, not as a failure of the record.
      const ground = await panel(page, join(dir, 'ground-seed-no-client-seed.json'), key);
      assert.equal(ground.status, 1);
      assert.match(ground.verdict, /^保護されていない: /);
      assert.deepEqual(ground.runs[0], {run: '1', verdict: 'not_protected', seq: '6'});
    });
  });

  test('refuses what nuruka-verify refuses with status 2', async () => {
    const bad = join(dir, 'not-an-export.json');
    writeFileSync(bad, '{"format":"other"}');
    await withPage(env, {}, async ({page}) => {
      for (const [file, k] of [[bad, ''], [join(dir, 'honest.json'), '12']]) {
        assert.equal(command(file, k).status, 2, file);
        const shown = await panel(page, file, k);
        assert.equal(shown.status, 2, file);
        assert.match(shown.verdict, /検証できないファイルです/);
      }
    });
  });

  test('shows success, a failure and a run not protected readably at desktop and phone width', async () => {
    for (const [width, options] of [['desktop', kDesktop], ['phone', kPhone]]) {
      await withPage(env, options, async ({page}) => {
        await panel(page, join(dir, 'honest.json'), key);
        const verdict = page.locator('#verify-verdict');
        assert.equal(await verdict.getAttribute('role'), 'status');
        assert.equal(await verdict.getAttribute('aria-live'), 'polite');
        await screenshot(page, `verify-success-${width}`);
        await panel(page, join(dir, 'face-changed-resealed.json'), key);
        // The differing bytes, each labelled, in the failed run's row.
        const row = page.locator('#verify-runs tr[data-verdict="failed"]');
        assert.match(await row.textContent(), /イベント 10/);
        const detail = page.locator('#verify-runs tr[data-detail-of="1"]');
        assert.equal(await detail.locator('.verify-diff dt').count(), 2);
        // Nothing wider than the screen.
        const overflow = await page.evaluate(() =>
          document.getElementById('verify').scrollWidth >
            document.getElementById('verify').clientWidth);
        assert.equal(overflow, false, width);
        await screenshot(page, `verify-failure-${width}`);
        // A run not protected: what it means for the player, then the
        // command's reason, within the screen too.
        await panel(page, join(dir, 'ground-seed-no-client-seed.json'), key);
        const unprotected = page.locator('#verify-runs tr[data-detail-of="1"]');
        assert.match(await unprotected.textContent(), /出目を都合よく選べた可能性があります/);
        assert.equal(await page.evaluate(() =>
          document.getElementById('verify').scrollWidth >
            document.getElementById('verify').clientWidth), false, width);
        await screenshot(page, `verify-not-protected-${width}`);
        // Escape closes the panel.
        await page.keyboard.press('Escape');
        assert.equal(await page.locator('#verify').evaluate((d) => d.open), false);
      });
    }
  });
});
