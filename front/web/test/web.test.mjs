// The browser page in Debian's headless Chromium: the same bytes as the
// console program, files that survive a reload, a page that stays usable
// during a long roll, uploads of any bytes, the odds panel's charts as
// nuruka-odds draws them, no request after load, and screenshots at
// desktop and phone width (saved for someone to look at).
//
// Run by tools/web_test.sh (which builds the pages and the console program
// and installs what this needs): node --test front/web/test/
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {describe, test} from 'node:test';

import {serve} from '../../../tools/web_serve.mjs';
import {
  browserForTests, download, kDesktop, kFixedLogName, kFixedLogName2, kPhone, listedFiles,
  oddsChart, oddsFor, openPage, paths, runConsole, scriptBytes, screenshot, settle, shownBytes,
  transcriptText, typeLines, upload, waitStarted, withPage,
} from './harness.mjs';

const env = browserForTests(paths.testPage);

// CP932 bytes, written as escapes with their text beside them.
const kNuruka = Buffer.from([0x83, 0x6b, 0x83, 0x8b, 0x83, 0x4a]);  // ヌルカ


describe('the same bytes as the console program', () => {
  // What is typed into the page, and what the console program reads for it
  // (its CP932 bytes, full-width forms made ASCII).
  const kScript = [
    ['2d6+3', '2d6+3'],
    ['', ''],                          // repeats 2d6+3
    ['ｒ２０＠１０ｃ２＋３', 'r20@10c2+3'],  // full-width, as an input method types
    ['k20@11', 'k20@11'],
    ['c20d7', 'c20d7'],
    ['make el15', 'make el15'],
    ['g3', 'g3'],
    ['co', 'co'],                      // the scrambled log from here on
    ['ld1', 'ld1'],
    ['ld6', 'ld6'],
    ['ldc466', 'ldc466'],
    ['set m1', 'set m1'],
    ['2d6', '2d6'],
    ['r30@10', 'r30@10'],
    ['end', 'end'],
    ['m1', 'm1'],
    ['', ''],                          // repeats what m1 ran last
    ['n', 'n'],
    ['l', 'l'],
    ['3d6+d', '3d6+d'],
    ['2d6 ヌルカ', Buffer.concat([Buffer.from('2d6 '), kNuruka])],
    // Longer than a console line: cut at 255 bytes, the rest a line of its own.
    ['1d6' + '+1'.repeat(150), '1d6' + '+1'.repeat(150)],
    ['lr', 'lr'],                      // with the scrambled log on: luck stock
    ['na', 'na'],
    ['10d6', '10d6'],
    ['e', 'e'],
  ];

  test('transcript, play log, Locked.dat and memory file', async () => {
    await withPage(env, {}, async ({page}) => {
      await typeLines(page, kScript.map(([typed]) => typed));
      const console = runConsole(scriptBytes(kScript.map(([, read]) => read)));
      assert.equal(console.status, 0);
      assert.deepEqual(Object.keys(console.files).sort(),
        [kFixedLogName, 'Locked.dat', 'M1.txt']);

      // Every byte nuruka showed in the page, as the worker handed it over.
      const shown = await shownBytes(page);
      assert.equal(shown.toString('hex'), console.shown.toString('hex'));
      // The transcript shows them decoded, and each line as typed.
      assert.equal(await transcriptText(page, 'shown'),
        new TextDecoder('shift_jis').decode(console.shown));
      assert.equal(await transcriptText(page, 'typed'),
        kScript.map(([, read]) => Buffer.from(read).toString('latin1'))
          .map((s) => new TextDecoder('shift_jis').decode(Buffer.from(s, 'latin1')) + '\n')
          .join(''));
      // The run has ended with the console program's status.
      assert.equal(await page.evaluate(() => window.nurukaTap.ended), 0);
      assert.equal(await page.isVisible('#new-run'), true);
      assert.equal(await page.isDisabled('#line'), true);

      // Each file, downloaded through the files panel.
      assert.deepEqual((await listedFiles(page)).sort(), Object.keys(console.files).sort());
      for (const name of Object.keys(console.files)) {
        assert.equal((await download(page, name)).toString('hex'),
          console.files[name].toString('hex'), name);
      }
    });
  });

  test('a long roll, and what is typed meanwhile, as on the console', async () => {
    await withPage(env, {}, async ({page}) => {
      // The page keeps answering while the worker rolls: every animation
      // frame is recorded, and the longest gap between two must stay short.
      await page.evaluate(() => {
        window.frameGaps = [];
        let last = performance.now();
        const frame = (now) => {
          window.frameGaps.push(now - last);
          last = now;
          if (!window.stopFrames) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
      await page.fill('#line', '1000000d6');
      await page.press('#line', 'Enter');
      await page.fill('#line', 'g1000000');
      await page.press('#line', 'Enter');
      // Typed while the worker rolls: taken and answered after the rolls.
      await page.fill('#line', '2d6');
      assert.equal(await page.inputValue('#line'), '2d6');
      assert.equal(await page.evaluate(() => window.nurukaTap.echoed < 3), true,
        'the rolls were still running when 2d6 was typed');
      await page.press('#line', 'Enter');
      await settle(page, 120000);
      const gaps = await page.evaluate(() => {
        window.stopFrames = true;
        return window.frameGaps;
      });
      const console = runConsole(scriptBytes(['1000000d6', 'g1000000', '2d6', 'e']));
      const shown = await shownBytes(page);
      assert.equal(shown.length, console.shown.length);
      assert.ok(shown.equals(console.shown), 'the bytes differ from the console program\'s');
      // A busy shared machine may miss a frame now and then; a page held up
      // by the rolls would miss dozens in a row.
      const longest = Math.max(...gaps);
      assert.ok(longest < 500, `the page stood still for ${longest.toFixed(0)} ms`);
      // The transcript keeps the last lines, as a console window does.
      const lines = await page.evaluate(() =>
        document.getElementById('transcript').textContent.split('\n').length);
      assert.ok(lines <= 5002, `${lines} lines in the transcript`);
    });
  });
});

describe('files', () => {
  test('memory files and logs survive a reload; the next run takes the next log name', async () => {
    await withPage(env, {}, async ({page}) => {
      await typeLines(page, ['set m2', '2d6+1', 'ld1', 'end', '2d6']);
      await page.reload();
      await waitStarted(page);
      assert.deepEqual((await listedFiles(page)).sort(),
        [kFixedLogName2, kFixedLogName, 'M2.txt']);
      assert.equal((await download(page, 'M2.txt')).toString(), '2d6+1\nld1\n');
      const before = await download(page, kFixedLogName);
      // The memory file made before the reload replays in the new run.
      await typeLines(page, ['m2', 'e']);
      const console = runConsole(scriptBytes(['m2', 'e']),
        {'M2.txt': '2d6+1\nld1\n', [kFixedLogName]: before});
      assert.ok((await shownBytes(page)).equals(console.shown));
      assert.ok((await download(page, kFixedLogName2))
        .equals(console.files[kFixedLogName2]));
    });
  });

  test('an uploaded Locked.dat is shown by lr', async () => {
    // A player's scrambled log, made by the console program.
    const player = runConsole(scriptBytes(['co', 'make hu113', 'ld3', 'g2', 'e']));
    const locked = player.files['Locked.dat'];
    assert.ok(locked.length > 0);
    await withPage(env, {}, async ({page}) => {
      await upload(page, [{name: 'Locked.dat', bytes: locked}]);
      await page.waitForFunction(() => document.getElementById('file-count').textContent === '(2)');
      await typeLines(page, ['lr', 'e']);
      const master = runConsole(scriptBytes(['lr', 'e']), {'Locked.dat': locked});
      assert.ok((await shownBytes(page)).equals(master.shown));
      assert.ok((await download(page, 'Locked.dat')).equals(locked));
    });
  });

  test('uploads of any bytes; one too large gets its message and changes nothing', async () => {
    await withPage(env, {}, async ({page}) => {
      await typeLines(page, ['set m3', '2d6', 'end']);
      const every = Buffer.from(Array.from({length: 512}, (_, i) => i % 256));
      await upload(page, [{name: 'M4.txt', bytes: every}]);
      await page.waitForFunction(() => document.getElementById('file-count').textContent === '(3)');
      // Replaying arbitrary bytes is nuruka's business, as on the console.
      await typeLines(page, ['m4']);
      assert.ok((await download(page, 'M4.txt')).equals(every));

      const filesBefore = await listedFiles(page);
      const m3 = await download(page, 'M3.txt');
      page.once('dialog', (dialog) => dialog.accept());  // "replace M3.txt?"
      // From a file on disk: handing 16 MB to the browser as bytes is slow.
      const dir = mkdtempSync(join(tmpdir(), 'nuruka-upload-'));
      writeFileSync(join(dir, 'M3.txt'), Buffer.alloc(16 * 1024 * 1024 + 1, 0x41));
      await page.setInputFiles('#upload', join(dir, 'M3.txt'));
      rmSync(dir, {recursive: true});
      await page.waitForSelector('#notice:not([hidden])');
      assert.match(await page.textContent('#notice'), /M3\.txt.*超えています/);
      assert.deepEqual(await listedFiles(page), filesBefore);
      assert.ok((await download(page, 'M3.txt')).equals(m3));
      await typeLines(page, ['m3']);
      assert.equal(await page.evaluate(() => window.nurukaTap.ended), null);
    });
  });

  test('a file deleted in the panel is gone after a reload too', async () => {
    await withPage(env, {}, async ({page}) => {
      await typeLines(page, ['set m5', '2d6', 'end']);
      page.once('dialog', (dialog) => dialog.accept());
      await page.getByRole('button', {name: 'M5.txt を削除', exact: true}).click();
      await page.waitForFunction(() => document.getElementById('file-count').textContent === '(1)');
      await settle(page);
      await page.reload();
      await waitStarted(page);
      assert.deepEqual((await listedFiles(page)).sort(), [kFixedLogName2, kFixedLogName]);
    });
  });

  test('a second tab waits until the first has closed', async () => {
    const {context, page} = await openPage(env);
    const second = await context.newPage();
    try {
      await second.goto(env.url);
      await second.waitForFunction(() =>
        document.getElementById('status').textContent.includes('別のタブ'));
      assert.equal(await second.isDisabled('#line'), true);
      await page.close();
      await waitStarted(second);
      assert.deepEqual((await listedFiles(second)).sort(), [kFixedLogName2, kFixedLogName]);
    } finally {
      await context.close();
    }
  });
});

describe('typing', () => {
  test('a character that CP932 cannot hold is not sent', async () => {
    await withPage(env, {}, async ({page}) => {
      const before = (await shownBytes(page)).length;
      await page.fill('#line', '2d6 😀');
      await page.press('#line', 'Enter');
      await page.waitForSelector('#notice:not([hidden])');
      assert.match(await page.textContent('#notice'), /「😀」は CP932/);
      assert.equal(await page.inputValue('#line'), '2d6 😀', 'kept for correcting');
      assert.equal(await page.evaluate(() => window.nurukaTap.sent), 0);
      await typeLines(page, ['2d6']);
      assert.equal(await page.isHidden('#notice'), true);
      assert.ok((await shownBytes(page)).length > before);
    });
  });

  test('up and down walk the lines typed before', async () => {
    await withPage(env, {}, async ({page}) => {
      await typeLines(page, ['2d6', 'c20d7', 'g2']);
      await page.fill('#line', 'dra');
      for (const expected of ['g2', 'c20d7', '2d6', '2d6']) {
        await page.press('#line', 'ArrowUp');
        assert.equal(await page.inputValue('#line'), expected);
      }
      for (const expected of ['c20d7', 'g2', 'dra']) {
        await page.press('#line', 'ArrowDown');
        assert.equal(await page.inputValue('#line'), expected);
      }
    });
  });

  test('a pasted script runs line by line; the unfinished last line stays', async () => {
    await withPage(env, {}, async ({page}) => {
      await page.focus('#line');
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData('text/plain', '2d6\r\nｃ２０ｄ７\nset m6\ng2\nend\nr20');
        document.getElementById('line').dispatchEvent(
          new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
      });
      await settle(page);
      assert.equal(await page.inputValue('#line'), 'r20');
      const console = runConsole(scriptBytes(['2d6', 'c20d7', 'set m6', 'g2', 'end']));
      assert.ok((await shownBytes(page)).equals(console.shown));
    });
  });

  test('after e the page offers a new run with a new play log', async () => {
    await withPage(env, {}, async ({page}) => {
      await typeLines(page, ['2d6', 'e']);
      await page.click('#new-run');
      await waitStarted(page, 2);
      await typeLines(page, ['2d6']);
      assert.deepEqual((await listedFiles(page)).sort(), [kFixedLogName2, kFixedLogName]);
      assert.match(await page.textContent('#transcript'), /新しい実行/);
    });
  });
});

describe('the odds panel', () => {
  test('a roll being typed: the chart that nuruka-odds --svg draws for it', async () => {
    // What is typed, and the line nuruka-odds is given for it.
    const kRolls = [
      ['ｒ２０＠１０ｃ２＋３', 'r20@10c2+3'],  // full-width: read as nuruka reads it
      ['k0@3', 'k0@3'],                        // the longest chain
      ['3d6+2d6-1d10+4', '3d6+2d6-1d10+4'],
      ['1d1000', '1d1000'],                    // several totals a bar
    ];
    await withPage(env, {}, async ({page}) => {
      // On a wide screen it stands beside the transcript, with no toggle.
      assert.equal(await page.isHidden('#odds-toggle'), true);
      const [transcript, panel] = await Promise.all(['#transcript', '#odds'].map(
        (selector) => page.locator(selector).boundingBox()));
      assert.ok(panel.x >= transcript.x + transcript.width, 'beside the transcript');
      for (const [typed, line] of kRolls) {
        const {state, svg} = await oddsFor(page, typed, line);
        assert.equal(state, 'chart', typed);
        assert.equal(svg, oddsChart(line), typed);
      }
      // The odds of the bytes nuruka reads: in CP932, ツ (83 63) holds a
      // "c", so 2d6+1ツ is 2d6 and a rating term off the table, whose
      // expected total is 7; in UTF-8 it would be 2d6+1.
      const {svg} = await oddsFor(page, '2d6+1ツ');
      assert.match(svg, /<title>2d6\+1ツ<\/title>/);
      assert.match(svg, /2d6\+1ツ　期待値 7\.00</);
      // A line recalled with the up arrow is charted too.
      await typeLines(page, ['r30@10']);
      await page.press('#line', 'ArrowUp');
      await page.waitForSelector('#odds[data-line="r30@10"][data-state="chart"]');
    });
  });

  test('other lines: quiet, and a roll too large says so', async () => {
    await withPage(env, {}, async ({page}) => {
      await oddsFor(page, '2d6');
      // What is typed, the line as read ('' when there is none), the
      // state and the panel's text.
      const kLines = [
        ['co', 'co', 'quiet', /ロールを入力すると/],
        ['make hu', 'make hu', 'quiet', /ロールを入力すると/],
        ['1001d6', '1001d6', 'message', /「1001d6」はダイスが 1001 個/],
        ['c20d7', 'c20d7', 'quiet', /ロールを入力すると/],
        ['2d6', '2d6', 'chart', null],
        ['2d6 😀', '', 'quiet', /ロールを入力すると/],  // not sent to nuruka
        ['r20', 'r20', 'chart', null],
        ['', '', 'quiet', /ロールを入力すると/],         // repeats the line before
      ];
      for (const [typed, line, state, text] of kLines) {
        assert.equal((await oddsFor(page, typed, line)).state, state, typed);
        assert.equal(await page.isVisible('#odds-chart'), state === 'chart', typed);
        if (text) assert.match(await page.textContent('#odds-message'), text, typed);
      }
    });
  });

  test('at phone width it is hidden until the toggle is pressed', async () => {
    await withPage(env, kPhone, async ({page}) => {
      await page.fill('#line', 'r20@10c2+3');
      await page.waitForTimeout(500);  // longer than the panel waits for typing
      assert.equal(await page.isHidden('#odds'), true);
      assert.equal(await page.evaluate(() => window.nurukaTap.messages.chart), undefined,
        'nothing drawn while hidden');
      assert.equal(await page.getAttribute('#odds-toggle', 'aria-expanded'), 'false');

      await page.click('#odds-toggle');
      await page.waitForSelector('#odds[data-line="r20@10c2+3"][data-state="chart"]');
      assert.equal(await page.getAttribute('#odds-toggle', 'aria-expanded'), 'true');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'line',
        'the input line keeps the focus');
      // Above the input line, inside the screen, and no sideways scrolling.
      const [panel, input] = await Promise.all(['#odds', '#input-row'].map(
        (selector) => page.locator(selector).boundingBox()));
      assert.ok(panel.y >= 0 && panel.y + panel.height <= input.y, 'above the input line');
      assert.equal(await page.evaluate(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth), 0);
      const {svg} = await oddsFor(page, '2d6+3');
      assert.equal(svg, oddsChart('2d6+3'));

      await page.click('#odds-toggle');
      assert.equal(await page.isHidden('#odds'), true);
      assert.equal(await page.getAttribute('#odds-toggle', 'aria-expanded'), 'false');
    });
  });

  test('the chart comes while a long roll runs', async () => {
    await withPage(env, {}, async ({page}) => {
      await page.fill('#line', '1000000d6');
      await page.press('#line', 'Enter');
      await page.fill('#line', 'g1000000');
      await page.press('#line', 'Enter');
      const {svg} = await oddsFor(page, 'r20@10c2+3');
      assert.equal(await page.evaluate(() => window.nurukaTap.echoed < 2 ||
        !window.nurukaTap.idleSinceEcho), true, 'the rolls were still running');
      assert.equal(svg, oddsChart('r20@10c2+3'));
      await settle(page, 120000);
    });
  });
});

describe('safety', () => {
  test('nothing typed or read from a file becomes HTML', async () => {
    await withPage(env, {}, async ({page}) => {
      const markup = '<img src=x onerror="window.injected=1">';
      await typeLines(page, [markup, `set m7`, markup, 'end']);
      await upload(page, [{name: '<b onclick=x>M8<b>.txt', bytes: Buffer.from(markup)}]);
      await page.waitForFunction(() => document.getElementById('file-count').textContent === '(3)');
      assert.equal(await page.locator('#transcript img, #file-table img, #file-table b').count(), 0);
      // A roll with markup in it is charted with the markup as text, in an
      // image, which runs no script.
      assert.match((await oddsFor(page, '2d6' + markup)).svg,
        /<title>2d6&lt;img src=x onerror=&quot;window.injected=1&quot;&gt;<\/title>/);
      assert.equal(await page.locator('#odds img').count(), 1);
      assert.ok((await transcriptText(page, 'typed')).includes(markup));
      assert.ok((await listedFiles(page)).includes('<b onclick=x>M8<b>.txt'));
      // And the policy refuses HTML from strings outright.
      const refused = await page.evaluate(() => {
        try {
          document.body.insertAdjacentHTML('beforeend', '<i>x</i>');
          return false;
        } catch (e) {
          return e instanceof TypeError;
        }
      });
      assert.equal(refused, true);
      assert.equal(await page.evaluate(() => window.injected), undefined);
    });
  });

  test('no request leaves the page after it has loaded', async () => {
    const context = await env.browser.newContext();
    const requests = [];
    context.on('request', (request) => requests.push(request.url()));
    const other = await serve(paths.testPage);  // another origin: another port
    const otherServed = [];
    other.server.on('request', (request) => otherServed.push(request.url));
    try {
      const servedBefore = env.served.length;
      const {page} = await openPage(env, {context});
      const servedAtLoad = env.served.length;
      // At load, the one question to its own server that is not a file of
      // the page: whether a room server serves it (a plain one does not,
      // so there is no room to create).
      assert.deepEqual(env.served.slice(servedBefore, servedAtLoad)
        .filter((u) => u.startsWith('/api/')), ['/api/rooms']);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.table), 'no');
      assert.equal(await page.isVisible('#room-create'), false);
      requests.length = 0;
      await typeLines(page, ['2d6', 'co', 'set m1', 'ld1', 'end', 'm1', 'make dr7']);
      await download(page, kFixedLogName);
      await upload(page, [{name: 'M9.txt', bytes: Buffer.from('2d6\n')}]);
      await typeLines(page, ['m9']);
      assert.equal((await oddsFor(page, 'r20@10c2+3')).state, 'chart');
      // The page and its workers (nuruka's, the odds panel's) cannot
      // connect to another origin even when they try.
      const url = other.url + 'probe';
      const tryFetch = (u) => fetch(u).then(() => 'fetched', () => 'refused');
      assert.equal(await page.evaluate(tryFetch, url), 'refused');
      assert.equal(page.workers().length, 2);
      for (const worker of page.workers()) {
        assert.equal(await worker.evaluate(tryFetch, url), 'refused');
      }
      assert.deepEqual(otherServed, []);
      assert.deepEqual(requests.filter((u) => !u.startsWith('blob:') && u !== url), []);
      assert.deepEqual(env.served.slice(servedAtLoad), []);
    } finally {
      await context.close();
      other.server.close();
    }
  });
});

describe('the page that ships', () => {
  test('takes the browser clock for the dice and the play log', async () => {
    const {server, url} = await serve(paths.page);
    const context = await env.browser.newContext();
    try {
      const page = await context.newPage();
      const start = Date.now();
      await page.goto(url);
      await waitStartedUntapped(page);
      const [name] = await listedFiles(page);
      // The play log is named after the local time (Tokyo) of the start.
      const stamps = [start - 1000, Date.now() + 1000].map((ms) => {
        const tokyo = new Date(ms + 9 * 3600 * 1000).toISOString();
        return tokyo.replace(/[-T:]/g, '').slice(0, 14);
      });
      assert.match(name, /^\d{14}\.txt$/);
      assert.ok(name.slice(0, 14) >= stamps[0] && name.slice(0, 14) <= stamps[1],
        `${name} is not between ${stamps[0]} and ${stamps[1]}`);
    } finally {
      await context.close();
      server.close();
    }
  });
});

async function waitStartedUntapped(page) {
  await page.waitForFunction(() =>
    !document.getElementById('line').disabled &&
    document.querySelectorAll('#file-table tbody tr').length > 0, null, {timeout: 20000});
}

describe('screenshots', () => {
  // Saved in NURUKA_WEB_ARTIFACTS for a person to look at; the test checks
  // only that the layout fits the screen.
  const kSession = ['make el15', 'r20@10c2+3', 'ld6', 'g3', 'set m1', '2d6+3', 'end', 'ｍ１'];
  const noSidewaysScrolling = async (page) => assert.equal(await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth), 0,
    'no sideways scrolling');
  for (const [name, options] of [
    ['desktop', kDesktop],
    ['phone', kPhone],
  ]) {
    test(`at ${name} width`, async () => {
      await withPage(env, options, async ({page}) => {
        await typeLines(page, kSession);
        await page.fill('#line', 'r30@10');
        if (name === 'desktop') await oddsFor(page, 'r30@10');
        await screenshot(page, name);
        await noSidewaysScrolling(page);
        if (name === 'phone') {
          await page.click('#odds-toggle');
          await oddsFor(page, 'r30@10');
          await screenshot(page, `${name}-odds`);
          await noSidewaysScrolling(page);
          await page.click('#odds-toggle');
          await page.click('#files summary');
          await page.locator('#files').scrollIntoViewIfNeeded();
          await screenshot(page, `${name}-files`, {fullPage: true});
        }
      });
    });
  }
});
