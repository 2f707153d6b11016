// The odds panel's target: a total typed beside the chart, which the chart
// marks as nuruka-odds --at N --svg marks it, with the chances of it or
// more and of exactly it as nuruka-odds --at N reports them; full-width
// digits and lines read as every front end reads them; and the chart's
// text no smaller than 11 pixels at phone width.
//
// Run by tools/web_test.sh with the other tests in this folder.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {describe, test} from 'node:test';

import {
  browserForTests, kPhone, oddsChart, oddsFor, paths, screenshot, withPage,
} from './harness.mjs';

const env = browserForTests(paths.testPage);


// What nuruka-odds --at `target` says of `line`: the chances line of its
// report (after the line's own lines), and its chart.
function oddsAt(line, target) {
  const dir = mkdtempSync(join(tmpdir(), 'nuruka-web-odds-at-'));
  try {
    const file = join(dir, 'chart.svg');
    const run = spawnSync(paths.oddsBinary, ['--at', target, '--svg', file, '--', line],
      {encoding: 'utf8'});
    if (run.error) throw run.error;
    if (run.status !== 0) throw new Error(`nuruka-odds --at ${target} ${line}: ${run.stderr}`);
    const chances = run.stdout.split('\n').find((l) => l.startsWith('    合計 ') &&
      l.includes(' 以上: '));
    return {chances: chances.trim(), svg: readFileSync(file, 'utf8')};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// Types `target` into the target field and waits for the answer to it;
// {chances, state, svg}.
async function targetFor(page, target, line) {
  await page.fill('#odds-target', target);
  await page.waitForFunction(([l, t]) => {
    const panel = document.getElementById('odds');
    return panel.dataset.line === l && panel.dataset.target === t;
  }, [line, target], {timeout: 20000});
  const {state, svg} = await oddsFor(page, await page.inputValue('#line'), line);
  return {chances: await page.textContent('#odds-chances'), state, svg};
}

describe('the odds panel\'s target', () => {
  test('marked on the chart, its chances beside it, as nuruka-odds --at gives them', async () => {
    // Typed line and target, the line and target nuruka-odds is given.
    const kCases = [
      ['2d6', '7', '2d6', '7'],
      ['r20@10c2+3', '15', 'r20@10c2+3', '15'],
      ['ｒ２０＠１０ｃ２＋３', '１５', 'r20@10c2+3', '15'],  // full-width, both
      ['k0@3', '-2', 'k0@3', '-2'],                          // below every total
      ['2d6', '40', '2d6', '40'],                            // above them all
    ];
    await withPage(env, {}, async ({page}) => {
      for (const [typed, target, line, n] of kCases) {
        await oddsFor(page, typed, line);
        const got = await targetFor(page, target, line);
        const want = oddsAt(line, n);
        const what = `${typed} at ${target}`;
        assert.equal(got.state, 'chart', what);
        assert.equal(got.chances, want.chances, what);
        assert.equal(got.svg, want.svg, what);
      }
      // Counted by hand: 2d6 shows 7 in 6 of 36 throws, 7 or more in 21.
      await oddsFor(page, '2d6');
      assert.equal((await targetFor(page, '7', '2d6')).chances,
        '合計 7 以上: 58.33%　ちょうど 7: 16.67%');
    });
  });

  test('no target, or one that is no whole number: the chart as it was', async () => {
    await withPage(env, {}, async ({page}) => {
      await oddsFor(page, '2d6+3');
      let got = await targetFor(page, '8', '2d6+3');
      assert.match(got.svg, /class="target"/);
      got = await targetFor(page, '', '2d6+3');
      assert.equal(got.chances, '');
      assert.equal(got.svg, oddsChart('2d6+3'));
      got = await targetFor(page, '1.5', '2d6+3');
      assert.equal(got.chances, '目標は整数で入力してください');
      assert.equal(got.svg, oddsChart('2d6+3'));
      // A line that is no roll: quiet, and no chances.
      await page.fill('#odds-target', '7');
      const quiet = await oddsFor(page, 'make hu');
      assert.equal(quiet.state, 'quiet');
      assert.equal(await page.textContent('#odds-chances'), '');
    });
  });

  test('at phone width: the field in the panel, the chart\'s text 11 pixels or more', async () => {
    await withPage(env, kPhone, async ({page}) => {
      await page.click('#odds-toggle');
      await oddsFor(page, 'r20@10c2+3');
      const {chances, svg} = await targetFor(page, '15', 'r20@10c2+3');
      assert.equal(chances, oddsAt('r20@10c2+3', '15').chances);
      // The chart as drawn: contained in its box, so the smaller of the two
      // ratios is its scale.
      const box = await page.evaluate(() => {
        const r = document.getElementById('odds-chart').getBoundingClientRect();
        return {width: r.width, height: r.height};
      });
      const [, width, height] = /viewBox="0 0 (\d+) (\d+)"/.exec(svg).map(Number);
      const scale = Math.min(box.width / width, box.height / height);
      const sizes = [...svg.matchAll(/font-size="([\d.]+)"/g)].map((m) => Number(m[1]));
      assert.ok(sizes.length > 0);
      assert.ok(Math.min(...sizes) * scale >= 11,
        `text ${Math.min(...sizes)} units at ${scale.toFixed(3)} pixels a unit`);
      // The field and its chances inside the screen, above the input line.
      const [field, output, input] = await Promise.all(
        ['#odds-target', '#odds-chances', '#input-row'].map(
          (selector) => page.locator(selector).boundingBox()));
      for (const b of [field, output]) {
        assert.ok(b.x >= 0 && b.x + b.width <= 390 && b.y + b.height <= input.y);
      }
      assert.equal(await page.evaluate(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth), 0);
      await screenshot(page, 'phone-odds-target');
    });
    await withPage(env, {}, async ({page}) => {
      await oddsFor(page, 'r20@10c2+3');
      await targetFor(page, '15', 'r20@10c2+3');
      await screenshot(page, 'desktop-odds-target');
    });
  });
});
