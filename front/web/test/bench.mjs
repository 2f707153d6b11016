// Measures the browser page against its performance goals and prints a
// table (bench/RESULTS.md shows one and says what each figure means):
//   1. size: the page's JavaScript and WebAssembly, compressed;
//   2. start-up: from opening the page to the banner shown;
//   3. command throughput: the 100,000 lines of bench/make_script.sh pasted
//      into the page, against the console program on the same script in
//      the same run;
//   4. answer time: from Enter to the answer in the page, and to the frame
//      that shows it, for ordinary command lines;
//   5. the odds panel: from its request to the chart's answer, for an
//      ordinary line and the longest ones;
//   and, for the record, the bulk commands g1000000 and 1000000d6.
// Not a test: it passes or fails nothing.  Run by tools/web_bench.sh, which
// builds what it needs; NURUKA_BENCH_ROUNDS sets the rounds (default 3).
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {cpus, loadavg, tmpdir} from 'node:os';
import {join} from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

import {serve} from '../../../tools/web_serve.mjs';
import {installTap, launchBrowser, paths} from './harness.mjs';

const rounds = Number(process.env.NURUKA_BENCH_ROUNDS || 3);
const repo = new URL('../../..', import.meta.url).pathname;

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
};
const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor(q * v.length))];
};
const log = (text) => process.stderr.write(`  ${text}\n`);

// ---- 1. size

function sizes() {
  const rows = [];
  for (const name of readdirSync(paths.page).sort()) {
    const bytes = readFileSync(join(paths.page, name));
    rows.push({
      name, raw: bytes.length,
      gzip: gzipSync(bytes, {level: 9}).length,
      brotli: brotliCompressSync(bytes, {
        params: {[constants.BROTLI_PARAM_QUALITY]: 11}}).length,
    });
  }
  return rows;
}

// ---- in the page

// Runs in the page before its scripts, after the tap (harness.mjs): notes
// when Enter was pressed, when the banner and each answer entered the
// document, and the time of the frame that put the answer there (the
// transcript adds text in animation frames, transcript.js), all on the
// page's clock (milliseconds since it began to load).
function instrument() {
  const marks = {banner: null, enter: null, shown: null};
  window.nurukaMarks = marks;
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      marks.enter = performance.now();
      marks.shown = null;
    }
  }, true);
  document.addEventListener('DOMContentLoaded', () => {
    const text = document.getElementById('transcript-text');
    new MutationObserver(() => {
      if (marks.banner === null && text.textContent.includes('ヌルカ')) {
        marks.banner = performance.now();
      }
      if (marks.enter !== null && marks.shown === null) {
        marks.shown = document.timeline.currentTime;
      }
    }).observe(text, {childList: true, subtree: true, characterData: true});
  });
}

async function openFresh(browser, url) {
  const context = await browser.newContext({viewport: {width: 1280, height: 800}});
  await context.addInitScript(installTap);
  await context.addInitScript(instrument);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.nurukaMarks.banner !== null &&
    !document.getElementById('line').disabled, null, {timeout: 30000});
  return {context, page};
}

// ---- the console program

function runConsole(script) {
  const dir = mkdtempSync(join(tmpdir(), 'nuruka-web-bench-'));
  try {
    const start = process.hrtime.bigint();
    const run = spawnSync(paths.binary, [], {
      cwd: dir, input: script, stdio: ['pipe', 'ignore', 'ignore']});
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (run.status !== 0) throw new Error(`nuruka exited with ${run.status}`);
    return seconds;
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// Pastes `script` into the page's input and waits until the run has ended;
// seconds from the paste to the end.
async function runInPage(page, script) {
  return page.evaluate((text) => new Promise((done) => {
    const tap = window.nurukaTap;
    const start = performance.now();
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.getElementById('line').dispatchEvent(
      new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    const wait = () => (tap.ended !== null ? done((tap.at.ended - start) / 1000) :
      setTimeout(wait, 20));
    wait();
  }), script);
}

async function main() {
  const script = spawnSync('bash', [join(repo, 'bench/make_script.sh'), '100000']).stdout;
  const lines = script.toString().split('\n').filter((l) => l !== '').length;
  const {server, url} = await serve(paths.page);
  const browser = await launchBrowser();

  log('size');
  const size = sizes();

  log('start-up');
  const startups = [];
  for (let i = 0; i < 5 * rounds; ++i) {
    const {context, page} = await openFresh(browser, url);
    startups.push(await page.evaluate(() => window.nurukaMarks.banner));
    await context.close();
  }

  log('command throughput');
  const throughput = [];
  for (let round = 0; round < rounds; ++round) {
    const {context, page} = await openFresh(browser, url);
    const consoleFirst = round % 2 === 0;
    const consoleSeconds1 = consoleFirst ? runConsole(script) : null;
    const pageSeconds = await runInPage(page, script.toString());
    const consoleSeconds = consoleFirst ? consoleSeconds1 : runConsole(script);
    throughput.push({pageSeconds, consoleSeconds});
    log(`  round ${round + 1}: page ${pageSeconds.toFixed(2)} s, console ${consoleSeconds.toFixed(2)} s`);
    await context.close();
  }

  log('answer time');
  const answers = [];
  const ordinary = script.toString().split('\n').filter((l) => l !== '' && l !== 'e' &&
    !/^g\d/.test(l)).slice(0, 40 * rounds);
  {
    const {context, page} = await openFresh(browser, url);
    // A few lines first, not counted: the first runs of the engine's code
    // are slower while the browser compiles it further.
    for (const line of ['2d6', 'make el15', 'ld1', 'r20@10', 'c20d7']) {
      await page.fill('#line', line);
      await page.press('#line', 'Enter');
    }
    // Enter goes down, and comes up only once the answer is there, as a
    // finger lifts tens of milliseconds later: a key-up sent at once would
    // be taken before the answer and hold it up.
    for (const line of ordinary) {
      await page.fill('#line', line);
      await page.keyboard.down('Enter');
      await page.waitForFunction(() => window.nurukaMarks.shown !== null &&
        window.nurukaTap.at.idle > window.nurukaMarks.enter);
      answers.push(await page.evaluate(() => {
        const m = window.nurukaMarks;
        return {answer: window.nurukaTap.at.out - m.enter, shown: m.shown - m.enter};
      }));
      await page.keyboard.up('Enter');
    }
    await context.close();
  }

  log('odds charts');
  // Each line typed in turn, so that every one is drawn anew: the time from
  // the panel's request to the worker's answer.
  const kOddsLines = ['r20@10c2+3', '3d6+2d6-1d10+4', 'k0@3', '1000d100'];
  const odds = Object.fromEntries(kOddsLines.map((line) => [line, []]));
  {
    const {context, page} = await openFresh(browser, url);
    await page.waitForFunction(() => window.nurukaTap.messages['odds-ready'] > 0);
    for (let i = -1; i < 5 * rounds; ++i) {  // the first turn not counted
      for (const line of kOddsLines) {
        await page.fill('#line', line);
        await page.waitForFunction((l) => document.getElementById('odds').dataset.line === l,
          line, {timeout: 30000});
        const ms = await page.evaluate(() => window.nurukaTap.at.chart -
          window.nurukaTap.sentAt.chart);
        if (i >= 0) odds[line].push(ms);
      }
    }
    await context.close();
  }

  log('bulk commands');
  const bulk = {};
  for (const command of ['g1000000', '1000000d6']) {
    const input = Buffer.from(`${command}\ne\n`);
    const pageTimes = [];
    const consoleTimes = [];
    for (let round = 0; round < rounds; ++round) {
      const {context, page} = await openFresh(browser, url);
      pageTimes.push(await runInPage(page, input.toString()));
      consoleTimes.push(runConsole(input));
      await context.close();
    }
    bulk[command] = {page: median(pageTimes), console: median(consoleTimes)};
  }

  await browser.close();
  server.close();

  // ---- the table
  const js = size.filter((r) => r.name.endsWith('.js'));
  const jsGzip = js.reduce((n, r) => n + r.gzip, 0);
  const jsBrotli = js.reduce((n, r) => n + r.brotli, 0);
  const ratios = throughput.map((t) => t.consoleSeconds / t.pageSeconds);
  const pageRate = lines / median(throughput.map((t) => t.pageSeconds));
  const consoleRate = lines / median(throughput.map((t) => t.consoleSeconds));
  const version = spawnSync(paths.chromium, ['--version']).stdout.toString().trim();
  const out = [];
  out.push(`nuruka web benchmark: ${cpus().length} cores, ${cpus()[0].model.trim()}, ` +
    `${version}, load average ${loadavg()[0].toFixed(1)}, ${new Date().toISOString().slice(0, 16)} UTC`);
  out.push(`${rounds} rounds; a page served from 127.0.0.1 (tools/web_serve.mjs), headless`);
  out.push('');
  out.push('| file | bytes | gzip -9 | brotli -11 |');
  out.push('| --- | ---: | ---: | ---: |');
  for (const r of size) out.push(`| ${r.name} | ${r.raw} | ${r.gzip} | ${r.brotli} |`);
  out.push('');
  const met = (ok) => (ok ? 'met' : 'MISSED');
  out.push('| figure | page | console | ratio | goal | result |');
  out.push('| --- | ---: | ---: | ---: | --- | --- |');
  out.push(`| JavaScript and WebAssembly, gzip | ${(jsGzip / 1024).toFixed(1)} KB | | | <= 300 KB | ${met(jsGzip <= 300 * 1024)} |`);
  out.push(`| JavaScript and WebAssembly, brotli | ${(jsBrotli / 1024).toFixed(1)} KB | | | | |`);
  out.push(`| banner shown, median of ${startups.length} loads | ${median(startups).toFixed(0)} ms | | | <= 1000 ms | ${met(median(startups) <= 1000)} |`);
  out.push(`| banner shown, slowest load | ${Math.max(...startups).toFixed(0)} ms | | | | |`);
  out.push(`| commands, ${lines} lines | ${pageRate.toFixed(0)}/s | ${consoleRate.toFixed(0)}/s | ${median(ratios).toFixed(2)} | >= 0.3 | ${met(median(ratios) >= 0.3)} |`);
  const answer = answers.map((a) => a.answer);
  const shown = answers.map((a) => a.shown);
  out.push(`| answer in the page, median of ${answers.length} lines | ${median(answer).toFixed(1)} ms | | | <= 16 ms | ${met(median(answer) <= 16)} |`);
  out.push(`| answer in the page, 95th percentile | ${quantile(answer, 0.95).toFixed(1)} ms | | | <= 16 ms | ${met(quantile(answer, 0.95) <= 16)} |`);
  out.push(`| answer in the page, slowest | ${Math.max(...answer).toFixed(1)} ms | | | | |`);
  out.push(`| answer shown (its frame), median | ${median(shown).toFixed(1)} ms | | | | |`);
  out.push(`| answer shown (its frame), 95th percentile | ${quantile(shown, 0.95).toFixed(1)} ms | | | | |`);
  for (const [line, times] of Object.entries(odds)) {
    out.push(`| odds chart of ${line}, median of ${times.length} | ${median(times).toFixed(1)} ms | | | | |`);
  }
  for (const [command, t] of Object.entries(bulk)) {
    out.push(`| bulk ${command} | ${t.page.toFixed(2)} s | ${t.console.toFixed(2)} s | ${(t.page / t.console).toFixed(1)}x | | |`);
  }
  console.log(out.join('\n'));
}

await main();
