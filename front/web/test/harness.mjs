// What the page's tests and benchmark share: a static server for the page,
// Debian's headless Chromium driven by playwright-core (which downloads no
// browser of its own), a tap on the page's worker, and the console program
// run on the same script at the same time.
//
// Settings, from the environment (tools/web_test.sh sets them):
//   NURUKA_WEB_TEST_PAGE  the page with the fixed clock (build-wasm/test-page)
//   NURUKA_WEB_PAGE       the page that ships (build-web)
//   NURUKA_BINARY         the console program (build-release/nuruka)
//   NURUKA_ODDS_BINARY    nuruka-odds (beside NURUKA_BINARY unless given)
//   NURUKA_TABLE_BINARY   nuruka-table, the room server (beside it too)
//   NURUKA_VERIFY_BINARY  nuruka-verify, which checks a room's export (beside it too)
//   NURUKA_WEB_ARTIFACTS  where screenshots go (build-wasm/artifacts)
//   CHROMIUM              the browser (/usr/bin/chromium)
import {spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

import {serve} from '../../../tools/web_serve.mjs';

const repo = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const paths = {
  testPage: process.env.NURUKA_WEB_TEST_PAGE || join(repo, 'build-wasm/test-page'),
  page: process.env.NURUKA_WEB_PAGE || join(repo, 'build-web'),
  binary: resolve(process.env.NURUKA_BINARY || join(repo, 'build-release/nuruka')),
  get oddsBinary() {
    return resolve(process.env.NURUKA_ODDS_BINARY || join(dirname(this.binary), 'nuruka-odds'));
  },
  get tableBinary() {
    return resolve(process.env.NURUKA_TABLE_BINARY || join(dirname(this.binary), 'nuruka-table'));
  },
  get verifyBinary() {
    return resolve(process.env.NURUKA_VERIFY_BINARY ||
      join(dirname(this.binary), 'nuruka-verify'));
  },
  artifacts: process.env.NURUKA_WEB_ARTIFACTS || join(repo, 'build-wasm/artifacts'),
  chromium: process.env.CHROMIUM || '/usr/bin/chromium',
};

// The test page's clock (front/web/wasm/fixed_clock.cc): 2040-12-13
// 20:30:00 in Tokyo, the time zone the browser and the console program run
// in here; past the end of a 32-bit time_t.
export const kTimeZone = 'Asia/Tokyo';
export const kFixedTime = '2040-12-13 20:30:00';
export const kFixedLogName = '20401213203000.txt';
export const kFixedLogName2 = '20401213203000-2.txt';

// Chromium as root on a machine whose network is closed: without the
// background-networking switches its own connections are refused and it
// stalls.
const kChromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
  '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

// Debian's Chromium, headless, with a new, empty profile (as playwright
// gives every launch), in the time zone of the test page's clock.
export function launchBrowser() {
  return chromium.launch({
    executablePath: paths.chromium,
    args: kChromiumArgs,
    env: {...process.env, TZ: kTimeZone},
  });
}

// A phone, as the tests of the layout hold it.
export const kPhone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true,
  hasTouch: true};
export const kDesktop = {viewport: {width: 1280, height: 800}};

// Starts a server on `folder` and the browser.  `served` lists what the
// server was asked for.
export async function startBrowser(folder) {
  const {server, url} = await serve(folder);
  const served = [];
  server.on('request', (request) => served.push(request.url));
  const browser = await launchBrowser();
  return {
    browser, url, served,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// The set-up of a test file: a server on `folder` and the browser, started
// before its tests and closed after them.  The object returned is filled in
// once they have started ({browser, url, served, close}).
export function browserForTests(folder) {
  const env = {};
  before(async () => {
    Object.assign(env, await startBrowser(folder));
  });
  after(async () => {
    await env.close();
  });
  return env;
}

// Saves a screenshot of `page` as NAME.png in the artifacts folder, for a
// person to look at.
export async function screenshot(page, name, options = {}) {
  mkdirSync(paths.artifacts, {recursive: true});
  await page.screenshot({path: join(paths.artifacts, `${name}.png`), ...options});
}

// Runs in the page before its own scripts: wraps Worker so that the test
// sees every message between the page and its workers, unchanged.  `at`
// holds when each kind of message last came, and `sentAt` when each kind
// was last sent (performance.now()); `last` the last message of each kind
// that came, and `lastSent` the id and byte count of each kind last sent.
// `nuruka` is nuruka's worker (the one that starts runs).
export function installTap() {
  const tap = {shown: [], sent: 0, echoed: 0, idleSinceEcho: true, ended: null,
    started: 0, saving: false, messages: {}, at: {}, sentAt: {}, last: {}, lastSent: {},
    nuruka: null};
  window.nurukaTap = tap;
  const Original = window.Worker;
  window.Worker = class extends Original {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        const m = event.data;
        tap.messages[m.type] = (tap.messages[m.type] || 0) + 1;
        tap.at[m.type] = performance.now();
        tap.last[m.type] = m;
        if (m.type === 'out') {
          tap.shown.push(m.bytes);
          tap.echoed += m.typed.length;
          if (m.typed.length > 0) tap.idleSinceEcho = false;
        } else if (m.type === 'idle') {
          tap.idleSinceEcho = true;
        } else if (m.type === 'ended') {
          tap.ended = m.status;
        } else if (m.type === 'saving' || m.type === 'saved') {
          tap.saving = m.type === 'saving';
        } else if (m.type === 'started') {
          tap.nuruka = this;
          ++tap.started;
          tap.ended = null;
        }
      });
    }
    postMessage(message, transfer) {
      if (message && message.type === 'lines') tap.sent += message.texts.length;
      if (message) {
        tap.sentAt[message.type] = performance.now();
        tap.lastSent[message.type] = {id: message.id, size: message.bytes && message.bytes.length};
      }
      super.postMessage(message, transfer);
    }
  };
}

// A new context (its own IndexedDB) and page at `url`, tapped, with the
// banner shown.
export async function openPage(env, {viewport = {width: 1280, height: 800},
  context = null, ...options} = {}) {
  const ctx = context || await env.browser.newContext({viewport, ...options});
  await ctx.addInitScript(installTap);
  const page = await ctx.newPage();
  page.on('pageerror', (error) => {
    throw new Error(`the page failed: ${error.message}`);
  });
  await page.goto(env.url);
  await waitStarted(page);
  return {context: ctx, page};
}

// Runs `fn({page, context})` on a page opened as openPage opens it, then
// closes the context, whatever happened.
export async function withPage(env, options, fn) {
  const {context, page} = await openPage(env, options);
  try {
    return await fn({page, context});
  } finally {
    await context.close();
  }
}

// Waits until the run has started (the count-th time), the odds panel's
// worker is ready and the page knows whether a room server serves it: from
// then on the page loads nothing.
export async function waitStarted(page, count = 1) {
  await page.waitForFunction(
    (n) => window.nurukaTap.started >= n && !document.getElementById('line').disabled &&
      (window.nurukaTap.messages['odds-ready'] || 0) > 0 &&
      document.documentElement.dataset.table !== undefined,
    count, {timeout: 20000});
  await settle(page);
}

// Waits until every line sent so far has been run (or the run has ended)
// and its files are saved.
export async function settle(page, timeout = 60000) {
  await page.waitForFunction(() => {
    const t = window.nurukaTap;
    return (t.ended !== null || (t.echoed >= t.sent && t.idleSinceEcho)) &&
      (t.messages.saved || 0) > 0 && !t.saving;
  }, null, {timeout});
  await nextFrame(page);
}

// Waits for the page's next animation frame, by which the transcript shows
// all that has arrived (transcript.js).
export function nextFrame(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
}

// Types each line into the input and presses Enter, then waits for them.
export async function typeLines(page, lines) {
  for (const text of lines) {
    await page.fill('#line', text);
    await page.press('#line', 'Enter');
  }
  await settle(page);
}

// Every byte the worker handed the page so far, as a Buffer.
export async function shownBytes(page) {
  const base64 = await page.evaluate(() => {
    let binary = '';
    for (const part of window.nurukaTap.shown) {
      for (let i = 0; i < part.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
      }
    }
    return btoa(binary);
  });
  return Buffer.from(base64, 'base64');
}

// The text of the transcript's spans of one kind ('shown' or 'typed').
export function transcriptText(page, kind) {
  return page.evaluate((k) => Array.from(
    document.querySelectorAll(`#transcript .${k}`), (e) => e.textContent).join(''), kind);
}

// The names in the files panel.
export function listedFiles(page) {
  return page.evaluate(() => Array.from(
    document.querySelectorAll('#file-table tbody tr'),
    (row) => row.cells[0].textContent));
}

// Downloads `name` through its button in the files panel.
export async function download(page, name) {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', {name: `${name} を保存`, exact: true}).click(),
  ]);
  return readFileSync(await file.path());
}

// Uploads files given as {name, bytes}.
export async function upload(page, files) {
  await page.setInputFiles('#upload', files.map((f) => ({
    name: f.name, mimeType: 'application/octet-stream', buffer: Buffer.from(f.bytes),
  })));
}

// The console program on `input` (bytes), in a new directory holding
// `files` ({name: bytes}), at the test page's time and time zone.
// Returns {shown, status, files: {name: Buffer}}.
export function runConsole(input, files = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'nuruka-web-test-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
    const run = spawnSync('faketime', ['-f', kFixedTime, paths.binary], {
      cwd: dir, input, env: {...process.env, TZ: kTimeZone}, maxBuffer: 1 << 30,
    });
    if (run.error) throw run.error;
    const left = {};
    for (const name of readdirSync(dir)) left[name] = readFileSync(join(dir, name));
    return {shown: run.stdout, status: run.status, files: left};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The bytes of lines given as strings (ASCII) or Buffers, each followed by
// a newline.
export function scriptBytes(lines) {
  return Buffer.concat(lines.flatMap((l) => [Buffer.from(l, 'latin1'), Buffer.from('\n')]));
}

// Types `text` into the input line and waits until the odds panel shows
// its answer for `line` (the text as nuruka reads it): {state, svg}, the
// SVG document of the chart as the page shows it, decoded, or null.
export async function oddsFor(page, text, line = text) {
  await page.fill('#line', text);
  await page.waitForFunction((l) => {
    const panel = document.getElementById('odds');
    return panel.dataset.line === l && !panel.hidden;
  }, line, {timeout: 20000});
  return page.evaluate(async () => {
    const state = document.getElementById('odds').dataset.state;
    const image = document.getElementById('odds-chart');
    if (state !== 'chart') return {state, svg: null};
    await image.decode();  // throws if the image does not decode
    const prefix = 'data:image/svg+xml;charset=utf-8,';
    if (!image.src.startsWith(prefix) || image.naturalWidth !== 400) return {state, svg: null};
    return {state, svg: decodeURIComponent(image.src.slice(prefix.length))};
  });
}

// The chart that nuruka-odds --svg draws for `line`.
export function oddsChart(line) {
  const dir = mkdtempSync(join(tmpdir(), 'nuruka-web-odds-'));
  try {
    const file = join(dir, 'chart.svg');
    const run = spawnSync(paths.oddsBinary, ['--svg', file, '--', line]);
    if (run.error) throw run.error;
    if (run.status !== 0) throw new Error(`nuruka-odds ${line}: ${run.stderr}`);
    return readFileSync(file, 'utf8');
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}
