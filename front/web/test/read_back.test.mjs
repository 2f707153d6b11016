// The page's own words around the console, in Debian's headless Chromium:
// the read-back under the input line, the help panel (and the verify panel
// in its place), the play log saved as UTF-8, and screenshots of them at
// desktop and phone width.
//
// Run by tools/web_test.sh: node --test front/web/test/
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {describe, test} from 'node:test';

import {
  browserForTests, download, kDesktop, kFixedLogName, kPhone, paths, screenshot, typeLines,
  withPage,
} from './harness.mjs';

const env = browserForTests(paths.testPage);


// Types `text` into the input line and waits for the read-back of it:
// {state, mark, text, id}, where mark is whether the warning mark shows and
// id the number of the request answered.
async function readBackFor(page, text) {
  const before = await lastReadBackId(page);
  await page.fill('#line', text);
  return readBackAfter(page, before, text);
}

function lastReadBackId(page) {
  return page.evaluate(() => window.nurukaTap.lastSent['read-back']?.id ?? 0);
}

// Waits for the read-back of `text`, the line now in the input, asked for
// after the request `before`.
async function readBackAfter(page, before, text) {
  await page.waitForFunction(([b, l]) => {
    const t = window.nurukaTap;
    const sent = t.lastSent['read-back'];
    return sent && sent.id > b && t.last['read-back'] && t.last['read-back'].id === sent.id &&
      document.getElementById('read-back').dataset.line === l;
  }, [before, text], {timeout: 20000});
  return shownReadBack(page);
}

function shownReadBack(page) {
  return page.evaluate(() => ({
    state: document.getElementById('read-back').dataset.state,
    mark: !document.getElementById('read-back-mark').hidden,
    text: document.getElementById('read-back-text').textContent,
    id: window.nurukaTap.lastSent['read-back']?.id,
  }));
}

// Hands the page an answer as if nuruka's worker had sent it.
function answer(page, message) {
  return page.evaluate((m) => {
    window.nurukaTap.nuruka.dispatchEvent(new MessageEvent('message', {data: m}));
  }, message);
}

describe('the read-back', () => {
  test('follows the typed line; the answer\'s flag makes the warning', async () => {
    await withPage(env, {}, async ({page}) => {
      assert.equal(await page.getAttribute('#line', 'aria-describedby'), 'read-back');
      // nuruka's own words, quiet: the worker's answer, as it came.
      const quiet = await readBackFor(page, '2d6+3');
      const said = await page.evaluate(() => window.nurukaTap.last['read-back']);
      assert.equal(said.warn, false);
      assert.deepEqual([quiet.state, quiet.mark, quiet.text], ['quiet', false, said.text]);
      assert.notEqual(quiet.text, '');

      // An answer flagged as a warning shows the mark, in words, not only
      // in colour; the next quiet one takes it away.
      await answer(page, {type: 'read-back', id: quiet.id, warn: true, text: '2d6 + 3d6 を振ります'});
      const warned = await shownReadBack(page);
      assert.deepEqual([warned.state, warned.mark, warned.text],
        ['warn', true, '2d6 + 3d6 を振ります']);
      assert.match(await page.textContent('#read-back'), /⚠ 注意:/);
      const colours = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('read-back'));
        return [style.color, style.backgroundColor];
      });
      assert.notDeepEqual(colours, ['rgb(163, 163, 163)', 'rgb(24, 24, 24)'],
        'the warning has colours of its own');
      await answer(page, {type: 'read-back', id: quiet.id, warn: false, text: 'quiet again'});
      assert.deepEqual(Object.values(await shownReadBack(page)).slice(0, 3),
        ['quiet', false, 'quiet again']);

      // An answer for a line no longer typed is dropped: an older request's,
      // and the last request's once the line has changed again.
      await answer(page, {type: 'read-back', id: quiet.id - 1, warn: true, text: 'stale'});
      assert.equal((await shownReadBack(page)).text, 'quiet again');
      // In one task: the page's own request for the new line goes 80 ms
      // later, and its answer must not come between.
      const shown = await page.evaluate((m) => {
        const line = document.getElementById('line');
        line.value = '2d6+4';
        line.dispatchEvent(new Event('input', {bubbles: true}));
        window.nurukaTap.nuruka.dispatchEvent(new MessageEvent('message', {data: m}));
        return document.getElementById('read-back-text').textContent;
      }, {type: 'read-back', id: quiet.id, warn: true, text: 'stale'});
      assert.equal(shown, 'quiet again');
      assert.equal((await readBackFor(page, '2d6+4')).state, 'quiet');
    });
  });

  test('nuruka\'s words: quiet for a line that does what it looks like, else a warning',
    async () => {
      // What is typed, whether it warns, and the words (the page's own
      // decoder quotes the Japanese that nuruka skips).
      const kLines = [
        ['2d6+3', false, '2d6 + 3 を振ります'],
        ['ｒ２０＠１０ｃ２＋３', false,
          'レーティング 20、クリティカル値 10、1回目の出目に +2（12 まで）、修正 +3 で振ります'],
        ['', false, '0 を出します（空の式）'],  // no line before yet
        ['2d6+3 damage', true, '2d6 + 3d6 を振ります（「damage」の d を読みます）'],
        ['2d6>=7', true, '2d67 を振ります（「>=」は読みません）'],
        ['2d6 攻撃', true, '2d6 を振ります（「攻撃」は読みません）'],
        ['exit', true, '終了します（「exit」の e を読みます。e で始まる行はすべて終了です）'],
        ['lr', true, 'Locked.dat がないので終了します'],
      ];
      await withPage(env, {}, async ({page}) => {
        for (const [typed, warn, text] of kLines) {
          const got = await readBackFor(page, typed);
          assert.deepEqual([got.state, got.mark, got.text],
            [warn ? 'warn' : 'quiet', warn, text], typed);
        }
      });
    });

  test('what nuruka reads is asked: CP932 bytes, full-width forms made ASCII', async () => {
    await withPage(env, {}, async ({page}) => {
      // The real texts name the line in their own words; the bytes sent
      // are what the console program would read (7 for "ｒ２０＠１０ｃ",
      // 4 for "2d6 ", 2 for each of ヌルカ).
      const kLines = [['ｒ２０＠１０ｃ', 7], ['2d6 ヌルカ', 10], ['', 0]];
      for (const [typed, size] of kLines) {
        await readBackFor(page, typed);
        assert.equal(await page.evaluate(() => window.nurukaTap.lastSent['read-back'].size),
          size, typed);
      }
      // A line that CP932 cannot hold is never sent; the page says so.
      const sent = await page.evaluate(() => window.nurukaTap.lastSent['read-back'].id);
      await page.fill('#line', '2d6 😀');
      await page.waitForSelector('#read-back[data-state="warn"]');
      assert.match(await page.textContent('#read-back'), /⚠ 注意:.*「😀」は CP932/);
      assert.equal(await page.evaluate(() => window.nurukaTap.lastSent['read-back'].id), sent);
    });
  });

  test('asked again once a line has run, for the line now in the input', async () => {
    await withPage(env, {}, async ({page}) => {
      await readBackFor(page, '2d6');
      const before = await lastReadBackId(page);
      await typeLines(page, ['2d6']);
      const shown = await readBackAfter(page, before, '');
      assert.equal(await page.evaluate(() => window.nurukaTap.lastSent['read-back'].size), 0);
      assert.equal(shown.text, '空行は前の行「2d6」を繰り返します: 2d6 を振ります');
      // The read-back is the page's own: the transcript has only the run.
      assert.ok(!(await page.textContent('#transcript')).includes(shown.text));
      // co turns lr, which would end the run, into the luck stock.
      assert.equal((await readBackFor(page, 'lr')).state, 'warn');
      await typeLines(page, ['co']);
      assert.deepEqual(Object.values(await readBackFor(page, 'lr')).slice(0, 3),
        ['quiet', false, 'ラックストックを切り替えます']);
      // After the run has ended there is nothing to read back.
      await typeLines(page, ['e']);
      await page.waitForSelector('#read-back[data-state="empty"]');
    });
  });

  test('a screen reader hears it once typing pauses, not at every keystroke', async () => {
    await withPage(env, {}, async ({page}) => {
      await page.evaluate(() => {
        window.liveChanges = 0;
        new MutationObserver(() => ++window.liveChanges).observe(
          document.getElementById('read-back-live'),
          {childList: true, characterData: true, subtree: true});
      });
      await page.type('#line', 'r20@10c2+3', {delay: 40});
      await page.waitForFunction(() => document.getElementById('read-back-live').textContent !== '');
      await page.waitForTimeout(1500);
      assert.equal(await page.evaluate(() => window.liveChanges), 1);
      assert.equal(await page.textContent('#read-back-live'),
        await page.textContent('#read-back-text'));
    });
  });
});

describe('the help panel', () => {
  test('opens with F1, with ? on an empty line and with its button; Escape closes it',
    async () => {
      await withPage(env, {}, async ({page}) => {
        const isOpen = () => page.evaluate(() => document.getElementById('help').open);
        const kOpeners = [
          ['F1', () => page.press('#line', 'F1')],
          ['? on an empty line', () => page.press('#line', '?')],
          ['the button', () => page.click('#help-toggle')],
        ];
        const kClosers = [
          ['Escape', () => page.keyboard.press('Escape')],
          ['閉じる', () => page.click('#help-close')],
          ['F1 again', () => page.keyboard.press('F1')],
        ];
        for (const [how, open] of kOpeners) {
          for (const [closing, close] of kClosers) {
            await open();
            assert.equal(await isOpen(), true, how);
            assert.equal(await page.getAttribute('#help-toggle', 'aria-expanded'), 'true', how);
            await close();
            assert.equal(await isOpen(), false, `${how}, then ${closing}`);
            assert.equal(await page.evaluate(() => document.activeElement.id), 'line',
              `${how}, then ${closing}: the input line has the focus again`);
          }
        }
        // ? in a line being written is typed.
        await page.fill('#line', '2d6');
        await page.press('#line', '?');
        assert.equal(await isOpen(), false);
        assert.equal(await page.inputValue('#line'), '2d6?');
      });
    });

  test('it and the verify panel take one place: opening one closes the other, however it opens',
    async () => {
      await withPage(env, {}, async ({page}) => {
        const shown = () => page.evaluate(() => ['help', 'verify'].filter((id) =>
          document.getElementById(id).open));
        const kSteps = [
          ['the verify button', () => page.click('#verify-toggle'), ['verify']],
          ['F1', () => page.keyboard.press('F1'), ['help']],
          ['the verify button', () => page.click('#verify-toggle'), ['verify']],
          ['? on an empty line', () => page.press('#line', '?'), ['help']],
          ['the verify button', () => page.click('#verify-toggle'), ['verify']],
          ['the help button', () => page.click('#help-toggle'), ['help']],
        ];
        for (const [how, step, open] of kSteps) {
          await step();
          assert.deepEqual(await shown(), open, how);
        }
      });
    });

  test('shows nuruka\'s reference as a table, and the surprises below it', async () => {
    await withPage(env, kPhone, async ({page}) => {
      await page.click('#help-toggle');
      await page.waitForSelector('#help[data-state="loaded"]');
      const text = await page.evaluate(() => window.nurukaTap.last.help.text);
      const [commands, surprises] = text.split('\n\n');
      // An empty line's example shows as the key that sends one.
      const rows = commands.split('\n').map((l) => l.split('\t'))
        .map(([example, what]) => [example || 'Enter', what]);
      assert.ok(rows.length > 1);
      assert.deepEqual(await page.evaluate(() => Array.from(
        document.querySelectorAll('#help-table tbody tr'),
        (row) => Array.from(row.cells, (c) => c.textContent))), rows);
      assert.deepEqual(await page.evaluate(() => Array.from(
        document.querySelectorAll('#help-surprises li'), (li) => li.textContent)),
      surprises.split('\n').filter((l) => l !== ''));
      // On a phone it fits the screen, and the page does not scroll sideways.
      const box = await page.locator('#help').boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= 390, `${box.x} + ${box.width}`);
      assert.equal(await page.evaluate(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth), 0);
    });
  });
});

describe('files as UTF-8', () => {
  test('the play log and a memory file in UTF-8; Locked.dat only as it is', async () => {
    await withPage(env, {}, async ({page}) => {
      // CP932's NEC and IBM extensions too (Ⅰ 87 54, ① 87 40, 髙 FB FC),
      // in the play log before co (which scrambles the rest into
      // Locked.dat) and in a memory file.
      const kLine = '2d6 ヌルカ Ⅰ① 髙';
      await typeLines(page, [kLine, 'make hu113', 'set m1', kLine, 'end', 'co', '2d6']);
      for (const name of [kFixedLogName, 'M1.txt']) {
        const exact = await download(page, name);
        const [file] = await Promise.all([
          page.waitForEvent('download'),
          page.getByRole('button', {name: `${name} を UTF-8 で保存`, exact: true}).click(),
        ]);
        assert.equal(file.suggestedFilename(), name.replace(/\.txt$/, '-utf8.txt'));
        const utf8 = readFileSync(await file.path());
        // The same text as another decoder makes of the exact bytes.
        assert.equal(utf8.toString('hex'),
          execFileSync('iconv', ['-f', 'CP932', '-t', 'UTF-8'], {input: exact}).toString('hex'),
          name);
        assert.ok(utf8.toString('utf8').includes(kLine), name);
      }
      assert.equal(await page.getByRole('button', {name: 'Locked.dat を保存', exact: true})
        .count(), 1);
      assert.equal(await page.getByRole('button', {name: /Locked\.dat を UTF-8/}).count(), 0);
    });
  });
});

describe('screenshots', () => {
  // Saved in NURUKA_WEB_ARTIFACTS for a person to look at: the read-back,
  // quiet and warning, the help panel and the files panel.
  for (const [name, options] of [
    ['desktop', kDesktop],
    ['phone', kPhone],
  ]) {
    test(`at ${name} width`, async () => {
      const shot = (page, what, more = {}) => screenshot(page, `${name}-${what}`, more);
      // web.test.mjs takes ${name}.png, ${name}-odds.png and ${name}-files.png.
      await withPage(env, options, async ({page}) => {
        await typeLines(page, ['make el15', 'r20@10c2+3', 'set m1', '2d6+3', 'end']);
        await readBackFor(page, '2d6+3');
        await shot(page, 'read-back');
        assert.equal((await readBackFor(page, '2d6+3 damage')).state, 'warn');
        await shot(page, 'read-back-warn');
        await page.click('#help-toggle');
        await page.waitForSelector('#help[data-state="loaded"]');
        await shot(page, 'help');
        await page.evaluate(() => {
          const body = document.getElementById('help-body');
          body.scrollTop = body.scrollHeight;
        });
        await shot(page, 'help-surprises');
        await page.keyboard.press('Escape');
        if (name === 'phone') await page.click('#files summary');
        await page.locator('#files').scrollIntoViewIfNeeded();
        await shot(page, 'files-utf8', {fullPage: name === 'phone'});
        assert.equal(await page.evaluate(() =>
          document.documentElement.scrollWidth - document.documentElement.clientWidth), 0,
        'no sideways scrolling');
      });
    });
  }
});
