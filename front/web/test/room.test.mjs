// The page in a room of the real nuruka-table, in Debian's headless
// Chromium: the game master creates the room through the page, two players
// join through the invitation, each in a browser context of their own, and
// a bot speaks the documented API (HTTP and the WebSocket, with `ws`).
// Rolls reach all three pages with names and colours; a secret roll is
// whole for its sender and the game master only, until revealed; the server
// is killed (-9) in the middle of a script and restarted, and every page
// comes back by itself to the same events, no gap and no repeat; a removed
// player's page says so and their token is refused; screenshots of the room
// at desktop and phone width.  Fair dice: the page answers each of its
// member's commitments with one client seed (typed, for the first seed or
// a new one, or one the page made), and each run rolls with the client
// seed given after its seed's commitment, a pasted script's runs too; a
// new seed asked for from the members panel reveals the old one and
// commits a new one; a secret roll rolls on a seed of its own, shown only
// with the roll; closing the room shows the secret rolls not yet revealed
// only if the game master chose so; and the game master's export verifies
// with nuruka-verify under the key that the server shows.  Identities: no
// page shows a member's token or leaves one in the address bar, the game
// master's own link is on their page only, and a link with another's token
// asks which to keep.
//
// Run by tools/web_test.sh, which builds nuruka-table (NURUKA_TABLE_BINARY).
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {createHash, randomBytes} from 'node:crypto';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import WebSocket from 'ws';

import {installTap, kDesktop, kPhone, launchBrowser, paths, screenshot} from './harness.mjs';

// How long a page may take for what it waits for: the machine that runs
// this may be busy with builds, and each page compiles nuruka first.
const kWait = 60000;

// ---- the server

// A port free now, for the server and its restart to share: the pages
// must find the restarted server where the first one was.
function freePort() {
  return new Promise((done, failed) => {
    const probe = createServer();
    probe.once('error', failed);
    probe.listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => done(port));
    });
  });
}

// Starts nuruka-table and resolves once it listens.
function startTable(port, data) {
  const child = spawn(paths.tableBinary,
    ['--listen', `127.0.0.1:${port}`, '--data', data, '--page', paths.page],
    {stdio: ['ignore', 'pipe', 'pipe']});
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  return new Promise((done, failed) => {
    let stdout = '';
    child.stdout.on('data', (d) => {
      stdout += d;
      if (stdout.includes('listening on')) done(child);
    });
    child.once('exit', (code) => failed(new Error(`nuruka-table exited (${code}): ${stderr}`)));
  });
}

function killHard(child) {
  return new Promise((done) => {
    child.once('exit', () => done());
    child.kill('SIGKILL');
  });
}

// ---- pages

// A page in a context of its own (its own localStorage), failing the test
// on any script error or policy violation.
async function openRoomPage(browser, url, options = kDesktop) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(kWait);
  await context.addInitScript(installTap);
  const page = await context.newPage();
  // Every address the browser asked for, the WebSocket's too.
  page.urls = [];
  context.on('request', (request) => page.urls.push(request.url()));
  page.on('websocket', (socket) => page.urls.push(socket.url()));
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(error.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy|Refused to/.test(m.text())) {
      page.problems.push(m.text());
    }
  });
  page.on('dialog', (dialog) => dialog.accept());  // the confirms of remove and close
  await page.goto(url);
  return {context, page};
}

// The seq of every entry the page's room transcript shows, in order.
function shownSeqs(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#room-log .entry'),
    (e) => Number(e.dataset.seq)));
}

function entry(page, seq) {
  return page.locator(`#room-log .entry[data-seq="${seq}"]`);
}

// What a page shows, for a failure's message.
async function snapshot(page) {
  const shown = await page.evaluate(() => ({
    url: location.href,
    status: document.getElementById('status').textContent,
    notice: document.getElementById('notice').textContent,
    table: document.documentElement.dataset.table,
    last: document.querySelector('#room-log .entry:last-child')?.dataset.seq,
  })).catch((e) => ({error: e.message}));
  return JSON.stringify({...shown, problems: page.problems});
}

// Waits for `fn(arg)` in the page; a failure says what the page showed.
async function waitInPage(page, fn, arg, timeout = kWait) {
  try {
    await page.waitForFunction(fn, arg, {timeout});
  } catch (e) {
    throw new Error(`${e.message.split('\n')[0]}; the page: ${await snapshot(page)}`);
  }
}

async function waitForSeq(page, seq, timeout = kWait) {
  await waitInPage(page, (n) => {
    const last = document.querySelector('#room-log .entry:last-child');
    return last && Number(last.dataset.seq) >= n;
  }, seq, timeout);
}

function status(page) {
  return page.textContent('#status');
}

async function waitForStatus(page, text, timeout = kWait) {
  await waitInPage(page, (t) => document.getElementById('status').textContent === t,
    text, timeout);
}

async function typeLine(page, text, {secret = false} = {}) {
  await page.setChecked('#secret-box', secret);
  await page.fill('#line', text);
  await page.press('#line', 'Enter');
}

// Pastes `lines` into the input line at once, as a script is pasted.
async function pasteLines(page, lines) {
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text', text);
    document.getElementById('line').dispatchEvent(
      new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
  }, `${lines.join('\n')}\n`);
}

// ---- the API, as a bot sees it

const sha256 = (hex) => createHash('sha256').update(Buffer.from(hex, 'hex')).digest('hex');

function api(base, method, path, {token, body} = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body) headers['Content-Type'] = 'application/json';
  return fetch(base + path, {method, headers, body: body && JSON.stringify(body)});
}

// A bot: joins with the invitation, says hello, and keeps every message.
class Bot {
  static async join(base, room, invite, name) {
    const response = await api(base, 'POST', `api/rooms/${room}/members`,
      {body: {invite_token: invite, name}});
    assert.equal(response.status, 201);
    const {member, token} = await response.json();
    const bot = new Bot(base, room, member, token);
    await bot.connect(0);
    return bot;
  }

  constructor(base, room, member, token) {
    Object.assign(this, {base, room, member, token, messages: [], waiters: []});
  }

  connect(after) {
    const url = `${this.base.replace(/^http/, 'ws')}api/rooms/${this.room}/socket`;
    this.socket = new WebSocket(url, {origin: this.base.replace(/\/$/, '')});
    this.socket.on('message', (data) => {
      this.messages.push(JSON.parse(String(data)));
      for (const w of this.waiters.splice(0)) w();
    });
    this.socket.on('open', () => {
      this.socket.send(JSON.stringify({type: 'hello', token: this.token, after}));
    });
    return this.waitFor((m) => m.type === 'welcome' || m.type === 'error');
  }

  send(message) {
    this.socket.send(JSON.stringify(message));
  }

  // The first message kept that passes `test`, once there is one.
  async waitFor(test, timeout = kWait) {
    const end = Date.now() + timeout;
    for (;;) {
      const found = this.messages.find(test);
      if (found) return found;
      if (Date.now() > end) throw new Error('the bot waited in vain');
      await new Promise((wake) => {
        this.waiters.push(wake);
        setTimeout(wake, 200);
      });
    }
  }

  close() {
    this.socket.close();
  }
}

// ---- colours

function luminance(rgb) {
  const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((c) => {
    const s = Number(c) / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

// ---- the page's own units, run in a page of the room server

describe('room links and entries', () => {
  let browser;
  let server;
  let page;
  before(async () => {
    const data = mkdtempSync(join(tmpdir(), 'nuruka-room-units-'));
    const port = await freePort();
    server = {data, child: await startTable(port, data)};
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/`);
  });
  after(async () => {
    await browser.close();
    server.child.kill('SIGKILL');
    rmSync(server.data, {recursive: true, force: true});
  });

  test('a link\'s fragment: the room and its token or invitation, or no room', async () => {
    const kCases = [
      ['#room=abc_-9&token=T0k', {room: 'abc_-9', token: 'T0k', invite: ''}],
      ['#room=abc&invite=I-1', {room: 'abc', token: '', invite: 'I-1'}],
      ['#room=abc', {room: 'abc', token: '', invite: ''}],
      ['#invite=I-1&room=abc', {room: 'abc', token: '', invite: 'I-1'}],
      ['', null],
      ['#token=T0k', null],
      ['#room=', null],
      ['#room=a/b', null],        // not an id: it would change the API's path
      ['#room=..&token=x', null],
      [`#room=${'a'.repeat(65)}`, null],
    ];
    const got = await page.evaluate(async (hashes) => {
      const {parseRoomLink} = await import('./room_link.js');
      return hashes.map((h) => parseRoomLink(h));
    }, kCases.map(([hash]) => hash));
    kCases.forEach(([hash, want], i) => assert.deepEqual(got[i], want, hash));
  });

  test('each kind of event as the transcript shows it', async () => {
    const kHash = '1a2b3c4d'.repeat(8);
    const kSeed = '9f8e7d6c'.repeat(8);
    const ev = (seq, kind, more) => ({seq, kind, member: 'm1', name: 'アリス', line: '',
      output: '', output_cut: false, secret: false, ref: 0, text: '', ...more});
    // The event, and the entry's text and classes for a player and for the GM.
    const kCases = [
      [ev(1, 'join'), 'アリス さんが参加しました'],
      [ev(2, 'run_start', {text: '20401213203000.txt'}),
        'アリス さんの新しい実行（プレイログ 20401213203000.txt）'],
      [ev(3, 'line', {line: '2d6', output: '(3,4)=7\n'}), 'アリス> 2d6(3,4)=7'],
      // As a player who may not see it gets it: its seal, never shown.
      [ev(4, 'line', {secret: true, sealed: kHash, salt: ''}), '秘密 アリス さんが秘密のロールをしました'],
      // Revealed by seq 7, below.
      [ev(5, 'line', {secret: true, line: '2d6', output: '(1,1)=2\n'}),
        '秘密 公開済み アリス> 2d6(1,1)=2'],
      [ev(14, 'line', {secret: true, sealed: kHash}), '秘密 公開済み アリス さんが秘密のロールをしました'],
      [ev(6, 'line', {line: 'g9', output: 'x\n', output_cut: true}),
        'アリス> g9x（ここまで。続きはプレイログにあります）'],
      [ev(7, 'reveal', {ref: 5, line: '2d6', output: '(1,1)=2\n'}),
        '公開 ゲームマスターが アリス さんの秘密のロールを公開しましたアリス> 2d6(1,1)=2'],
      [ev(15, 'reveal', {ref: 14, line: '1d6', output: '(2)=2\n'}),
        '公開 ゲームマスターが アリス さんの秘密のロールを公開しましたアリス> 1d6(2)=2'],
      [ev(8, 'line', {secret: true, line: '1d6', output: '(6)=6\n', sealed: kHash, salt: kSeed}),
        '秘密 アリス> 1d6(6)=6', '秘密 公開する アリス> 1d6(6)=6'],
      [ev(9, 'remove'), 'アリス さんはゲームマスターに外されました'],
      [ev(10, 'close', {member: '', name: ''}), 'ゲームマスターが部屋を閉じました。これからは読むだけです。'],
      [ev(11, 'seed_commit', {commitment: kHash}),
        `アリス さんの次のシードを約束: サーバーシードのハッシュ ${kHash}`],
      [ev(12, 'seed_client', {ref: 11, client_seed: 'xyz'}), 'アリス さんのクライアントシード "xyz"'],
      [ev(13, 'seed_reveal', {run: 2, commitment: kHash, server_seed: kSeed}),
        `アリス さんのサーバーシードを公開: ${kSeed}`],
    ];
    for (const gameMaster of [false, true]) {
      const shown = await page.evaluate(async ([events, gm]) => {
        const {Roster, RoomTranscript} = await import('./room_view.js');
        const box = document.createElement('div');
        const transcript = new RoomTranscript(box, new Roster(), () => {});
        transcript.setGameMaster(gm);
        for (const e of events) transcript.add(e);
        return Array.from(box.children, (e) => [Number(e.dataset.seq), e.textContent]);
      }, [kCases.map(([e]) => e), gameMaster]);
      assert.deepEqual(shown, kCases.map(([e, player, gm]) =>
        [e.seq, gameMaster && gm ? gm : player]), gameMaster ? 'GM' : 'player');
    }
  });

  test('a typed client seed as the server takes it, or a random one when none is typed',
    async () => {
      // What is typed, and what comes of it: the seed, or refused.
      const kCases = [
        ['xyz', 'xyz'],
        ['  spaced out  ', 'spaced out'],
        ['a'.repeat(64), 'a'.repeat(64)],
        ['a'.repeat(65), null],
        ['あ'.repeat(21), 'あ'.repeat(21)],  // 63 bytes of UTF-8
        ['あ'.repeat(22), null],             // 66
        ['種🎲', '種🎲'],
        ['tab\there', null],
        ['del\u007f', null],
        ['c1\u0085', null],
      ];
      const got = await page.evaluate(async (typed) => {
        const {chosenClientSeed} = await import('./room_fair.js');
        return typed.map((t) => chosenClientSeed(t));
      }, kCases.map(([typed]) => typed));
      kCases.forEach(([typed, want], i) => {
        if (want === null) {
          assert.ok(got[i].problem && !got[i].seed, JSON.stringify(typed));
        } else {
          assert.deepEqual(got[i], {seed: want, typed: true}, JSON.stringify(typed));
        }
      });
      const random = await page.evaluate(async () => {
        const {chosenClientSeed} = await import('./room_fair.js');
        return [chosenClientSeed('').seed, chosenClientSeed('   ').seed];
      });
      for (const seed of random) assert.match(seed, /^[0-9a-f]{32}$/);
      assert.notEqual(random[0], random[1]);
    });

  // A member's seed events as the server sends them, with hashes of one
  // digit repeated.
  const commit = (digit, more) => ({kind: 'seed_commit', member: 'm1', run: 0,
    commitment: digit.repeat(64), ...more});
  const given = (ref, seed, more) => ({kind: 'seed_client', member: 'm1', ref, client_seed: seed,
    ...more});
  const rolled = (kind, digit, seed, more) => ({kind, member: 'm1', run: 1,
    commitment: digit.repeat(64), client_seed: seed, ...more});

  // Runs `steps` on a fresh panel of member m1's in the page: the room's
  // events, or 'line' (a line about to go), 'offline' and 'online' (whether
  // a message can go), 'refused' (the server turned the last client seed
  // down).  `kept` is what is kept beside the token before it.  Gives, for
  // each step, the client seeds the page sent then and what the panel shows.
  function runPanel(steps, kept, online = true) {
    return page.evaluate(async ([steps, kept, online]) => {
      const {FairPanel} = await import('./room_fair.js');
      const {storeRoom} = await import('./room_link.js');
      const room = `fair-unit-${Math.random().toString(36).slice(2)}`;
      storeRoom(room, {token: 't', ...kept});
      const root = document.getElementById('fair');
      let sent = [];
      const panel = new FairPanel(root, room, {
        send: () => false,
        post: (m) => {
          if (online && m.type === 'client_seed') sent.push(m.client_seed);
          return online;
        },
        notice() {},
        status() {},
        saveExport() {},
      });
      panel.welcome('m1', false);
      const text = (part) => root.querySelector(`[data-fair="${part}"]`).textContent;
      return steps.map(([, what], seq) => {
        sent = [];
        if (what === 'line') panel.beforeLine();
        else if (what === 'offline' || what === 'online') online = what === 'online';
        else if (what === 'refused') panel.refused('rate_limited');
        else panel.event({seq: seq + 1, ...what});
        const current = root.querySelector('[data-fair="current-seed"]').hidden ? null :
          text('current-client-seed');
        return {sent, shown: [text('commitment'), current, text('next'), text('client-seed')]};
      });
    }, [steps, kept, online]);
  }

  test('the page answers its member\'s new commitment with a client seed at once, once, ' +
    'and before a line when that answer could not go', async () => {
    // A script for one member's panel (see runPanel); what is kept before
    // it; the steps at which a client seed went ("mine" when the one typed
    // at joining).
    const kScripts = [
      ['a new member', {}, [
        ['C1', commit('a')], ['C1 answered', given(1, 'y')],
        ['another member\'s', commit('b', {member: 'm2'})],
        ['a run starts on C1', rolled('run_start', 'a', 'y')], ['C2', commit('b')],
        ['line', 'line'], ['a secret line takes C2', commit('c')],
        ['the secret line', rolled('line', 'b', 'z', {secret: true})],
      ], ['C1', 'C2', 'a secret line takes C2']],
      // A reload reads the room from its first event.
      ['C2 answered before a reload', {answered: 'b'.repeat(64)}, [
        ['C1', commit('a')], ['C1 answered', given(1, 'x')], ['C2', commit('b')],
        ['C2 answered', given(3, 'y')], ['line', 'line'], ['C3', commit('c')],
      ], ['C3']],
      ['an answer that could not go', {}, [
        ['offline', 'offline'], ['C1', commit('a')], ['online', 'online'],
        ['line 1', 'line'], ['refused', 'refused'], ['line 2', 'line'], ['line 3', 'line'],
      ], ['line 1', 'line 2']],
      ['a seed typed at joining: the first commitment\'s', {typedSeed: 'mine'}, [
        ['C1', commit('a')], ['line', 'line'], ['C2', commit('b')],
      ], ['C1 mine', 'C2']],
      // Another page of the member's answered C1 while this one could not:
      // the room's answer stands, a typed one above all.
      ['answered in the room, not by this page', {}, [
        ['offline', 'offline'], ['C1', commit('a')], ['C1 answered', given(2, 'typed')],
        ['online', 'online'], ['line', 'line'], ['C2', commit('b')],
      ], ['C2']],
    ];
    for (const [name, kept, steps, want] of kScripts) {
      const got = await runPanel(steps, kept);
      const went = got.flatMap(({sent}, i) => sent.map((seed) =>
        (seed === 'mine' ? `${steps[i][0]} mine` : steps[i][0])));
      assert.deepEqual(went, want, name);
      for (const {sent} of got) {
        for (const seed of sent) assert.match(seed, /^mine$|^[0-9a-f]{32}$/, name);
      }
    }
  });

  test('the seed rolling now: a run\'s start or public line names it, a rotation takes the ' +
    'next; a secret line\'s seed is its own; each revealed by its own seed_reveal', async () => {
    const kRevealed = '公開済み。次の行から次のシードで振ります';
    const kNone = '（まだありません）';
    // A step, then what the panel shows: the seed rolling now (its hash,
    // and its client seed, or null when that row is hidden), and the next
    // seed (its hash and client seed).  Hashes are shown by their digit.
    const kSteps = [
      ['C1 at joining', commit('a'),
        ['まだありません。最初の行から次のシードで振ります', null, 'a', kNone]],
      ['C1 answered', given(1, 'k1'), ['まだありません。最初の行から次のシードで振ります', null, 'a', 'k1']],
      ['a run starts on C1', rolled('run_start', 'a', 'k1'), ['a', 'k1', 'a', 'k1']],
      ['C2', commit('b'), ['a', 'k1', 'b', kNone]],
      ['a line on C1', rolled('line', 'a', 'k1'), ['a', 'k1', 'b', kNone]],
      ['C2 answered', given(4, 'k2'), ['a', 'k1', 'b', 'k2']],
      ['another\'s answer', given(4, 'other', {member: 'm2'}), ['a', 'k1', 'b', 'k2']],
      ['a secret line takes C2: C3', commit('c'), ['a', 'k1', 'c', kNone]],
      ['the secret line', rolled('line', 'b', 'k2', {secret: true}), ['a', 'k1', 'c', kNone]],
      ['its seed shown by the GM', {kind: 'seed_reveal', member: 'm1', run: 1,
        commitment: 'b'.repeat(64), server_seed: '0'.repeat(64)}, ['a', 'k1', 'c', kNone]],
      ['C3 answered', given(8, 'k3'), ['a', 'k1', 'c', 'k3']],
      ['a new seed: C1 shown', {kind: 'seed_reveal', member: 'm1', run: 1,
        commitment: 'a'.repeat(64), server_seed: '1'.repeat(64)}, [kRevealed, null, 'c', 'k3']],
      ['C4: the run takes C3', commit('d'), ['c', 'k3', 'd', kNone]],
      ['a line on C3', rolled('line', 'c', 'k3'), ['c', 'k3', 'd', kNone]],
      ['the run ends: C3 shown', {kind: 'seed_reveal', member: 'm1', run: 1,
        commitment: 'c'.repeat(64), server_seed: '2'.repeat(64)}, [kRevealed, null, 'd', kNone]],
      ['a run on C4, not answered', rolled('run_start', 'd', ''),
        ['d', 'なし（サーバーだけで決まったシードです）', 'd', kNone]],
    ];
    // Offline: the page's own answers would not go, so only the events
    // above give client seeds.
    const got = await runPanel(kSteps.map(([name, what]) => [name, what]), {}, false);
    const digit = (t) => (t !== null && /^([0-9a-f])\1{63}$/.test(t) ? t[0] : t);
    kSteps.forEach(([name, , want], i) => assert.deepEqual(got[i].shown.map(digit), want, name));
  });
});

// ---- the room

describe('a room', () => {
  let browser;
  let port;
  let data;
  let table;
  let base;
  const pages = {};  // gm, alice, bob: {context, page}
  let room;
  let gmToken;
  let invite;
  const kAliceSeed = 'アリスの種 42';

  before(async () => {
    data = mkdtempSync(join(tmpdir(), 'nuruka-room-test-'));
    port = await freePort();
    table = await startTable(port, data);
    base = `http://127.0.0.1:${port}/`;
    browser = await launchBrowser();
  });

  after(async () => {
    for (const {context} of Object.values(pages)) await context.close().catch(() => {});
    if (browser) await browser.close();
    if (table) table.kill('SIGKILL');
    rmSync(data, {recursive: true, force: true});
  });

  const all = () => [pages.gm.page, pages.alice.page, pages.bob.page];

  async function serverEvents() {
    const response = await api(base, 'GET', `api/rooms/${room}/transcript.json`, {token: gmToken});
    return (await response.json()).events;
  }

  // The server's events once `test(events)` holds of them.
  async function eventsWhen(test) {
    const end = Date.now() + kWait;
    for (;;) {
      const events = await serverEvents();
      if (test(events)) return events;
      if (Date.now() > end) throw new Error(`waited in vain; last: ${JSON.stringify(events.at(-1))}`);
      await new Promise((wake) => setTimeout(wake, 100));
    }
  }

  // What a page's 公正 section shows of one of its parts.
  function fairShown(page, part) {
    return page.textContent(`#fair [data-fair="${part}"]`);
  }

  async function waitForFair(page, part, text) {
    await waitInPage(page, ([p, t]) =>
      document.querySelector(`#fair [data-fair="${p}"]`).textContent === t, [part, text]);
  }

  // Waits until every page shows the server's last event.
  async function settleAll(list = all()) {
    const events = await serverEvents();
    const last = events[events.length - 1].seq;
    for (const page of list) await waitForSeq(page, last);
    return events;
  }

  // The server's events once the page of the member named `name` has
  // answered their latest commitment, and every page shows them.
  async function answered(name) {
    await eventsWhen((list) => {
      const last = list.filter((e) => e.name === name && e.kind === 'seed_commit').at(-1);
      return list.some((e) => e.kind === 'seed_client' && e.ref === last.seq);
    });
    return settleAll();
  }

  test('the game master creates the room through the page; two players join', async () => {
    pages.gm = await openRoomPage(browser, base);
    const gm = pages.gm.page;
    await waitInPage(gm, () => !document.getElementById('room-create').hidden);
    await gm.fill('#room-create-name', '土曜の卓');
    await screenshot(gm, 'room-create-desktop');
    await Promise.all([
      gm.waitForURL(/#room=[A-Za-z0-9_-]+$/),
      gm.getByRole('button', {name: '部屋を作る'}).click(),
    ]);
    room = new URL(gm.url()).hash.slice('#room='.length);
    await waitForStatus(gm, '部屋に接続しました');
    await gm.waitForSelector('#gm-controls:not([hidden])');
    invite = await gm.inputValue('#invite-link');
    assert.match(invite, new RegExp(`^${base}#room=${room}&invite=`));
    gmToken = await gm.evaluate((r) => JSON.parse(localStorage.getItem(`nuruka-room:${r}`)).token,
      room);
    // The game master types for the odds and the read-back only.
    assert.equal(await gm.isEnabled('#line'), true);
    assert.equal(await gm.isEnabled('#send'), false);

    for (const [who, name, options] of [['alice', 'アリス', kDesktop], ['bob', 'Bob', kPhone]]) {
      pages[who] = await openRoomPage(browser, invite, options);
      const page = pages[who].page;
      await waitInPage(page, () => !document.getElementById('room-join').hidden);
      await page.fill('#room-join-name', name);
      if (who === 'alice') {
        await page.getByText('詳細').click();
        await page.fill('#room-join-seed', kAliceSeed);
      }
      await screenshot(page, `room-join-${who}`);
      const [joined] = await Promise.all([
        page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/members')),
        page.getByRole('button', {name: '参加する'}).click(),
      ]);
      // No client seed goes with the join: one the server knew before
      // committing to the member's first seed would not count.
      assert.deepEqual(Object.keys(JSON.parse(joined.postData())).sort(), ['invite_token', 'name']);
      await waitInPage(page, () => !document.getElementById('line').disabled);
      // The token left the address bar for the browser's storage.
      assert.equal(page.url(), `${base}#room=${room}`);
      const kept = await page.evaluate((r) => JSON.parse(localStorage.getItem(`nuruka-room:${r}`)),
        room);
      assert.equal(kept.gameMaster, false);
      assert.match(kept.token, /^[A-Za-z0-9_-]{20,}$/);
    }
    await settleAll();
    // Everyone sees both names in the members panel, online, and the GM.
    for (const page of all()) {
      await waitInPage(page, () => document.querySelectorAll('#members .dot.online').length === 3);
      const names = await page.locator('#members .who').allTextContents();
      assert.deepEqual(names, ['ゲームマスター', 'アリス', 'Bob']);
      // Everyone sees the room's name.
      assert.equal(await page.textContent('#room-title'), '「土曜の卓」のメンバー');
      assert.equal(await page.title(), '土曜の卓 - nuruka');
    }
  });

  test('no member\'s token in a link a page shows or in its address bar; the game master\'s ' +
    'own link on the game master\'s page only, folded away with a warning', async () => {
    const memberTokens = [];
    for (const who of ['alice', 'bob']) {
      memberTokens.push(await pages[who].page.evaluate((r) =>
        JSON.parse(localStorage.getItem(`nuruka-room:${r}`)).token, room));
    }
    const gmLink = `${base}#room=${room}&token=${gmToken}`;
    for (const [who, {page}] of Object.entries(pages)) {
      assert.equal(page.url(), `${base}#room=${room}`, who);
      const shown = await page.evaluate(() => [
        document.body.innerText,
        ...Array.from(document.querySelectorAll('input, textarea'), (e) => e.value),
        ...Array.from(document.querySelectorAll('[href], [title]'),
          (e) => `${e.getAttribute('href') || ''} ${e.getAttribute('title') || ''}`),
      ]);
      for (const token of memberTokens) {
        assert.deepEqual(shown.filter((s) => s.includes(token)), [], who);
      }
      assert.deepEqual(shown.filter((s) => s.includes(gmToken)), who === 'gm' ? [gmLink] : [],
        who);
    }
    const gm = pages.gm.page;
    assert.equal(await gm.isVisible('#gm-link'), false);
    await gm.click('#gm-link-row summary');
    assert.equal(await gm.isVisible('#gm-link'), true);
    assert.equal(await gm.textContent('#gm-link-row .warning'),
      'あなた専用です。開いた人はだれでもゲームマスターになれるので、人に渡さないでください。');
    for (const [name, size] of [['room-gm-link-desktop', kDesktop], ['room-gm-link-phone', kPhone]]) {
      await gm.setViewportSize(size.viewport);
      await gm.locator('#gm-controls').screenshot({path: join(paths.artifacts, `${name}.png`)});
    }
    await gm.setViewportSize(kDesktop.viewport);
    await gm.click('#gm-link-row summary');
  });

  test('rolls reach every page with the roller\'s name, in colours of their own', async () => {
    const {alice, bob} = {alice: pages.alice.page, bob: pages.bob.page};
    await typeLine(alice, '2d6+3');
    await typeLine(bob, 'ｒ２０＠１０ｃ２＋３');  // folded as the page folds it for nuruka
    // Pressing Enter sends; the server may not have run the lines yet.
    await eventsWhen((list) => list.filter((e) => e.kind === 'line').length >= 2);
    const events = await settleAll();
    const lines = events.filter((e) => e.kind === 'line');
    assert.deepEqual(lines.map((e) => [e.name, e.line]),
      [['アリス', '2d6+3'], ['Bob', 'r20@10c2+3']]);
    for (const page of all()) {
      for (const e of lines) {
        const shown = await entry(page, e.seq).textContent();
        assert.ok(shown.includes(e.name) && shown.includes(`> ${e.line}`), shown);
        assert.ok(shown.includes(e.output.trim().split('\n')[0]), shown);
      }
      const [background, a, b] = await page.evaluate(([s1, s2]) => [
        getComputedStyle(document.getElementById('console')).backgroundColor,
        ...[s1, s2].map((s) => getComputedStyle(document.querySelector(
          `#room-log .entry[data-seq="${s}"] .who`)).color),
      ], lines.map((e) => e.seq));
      assert.notEqual(a, b, 'each member a colour of their own');
      for (const c of [a, b]) assert.ok(contrast(c, background) >= 4.5, `${c} on ${background}`);
    }
  });

  test('each member\'s seed is committed before its client seed is given, and before it ' +
    'rolls; the page answers each commitment once', async () => {
    const events = await settleAll();
    for (const [who, name] of [['alice', 'アリス'], ['bob', 'Bob']]) {
      const own = (list, kind) => list.filter((e) => e.kind === kind && e.name === name);
      const commits = own(events, 'seed_commit');
      const first = commits[0];
      const start = own(events, 'run_start')[0];
      const line = own(events, 'line')[0];
      assert.equal(first.run, 0);
      assert.match(first.commitment, /^[0-9a-f]{64}$/);
      // The page answered the first commitment once it saw it: Alice's with
      // the seed she typed at joining, Bob's with a random one.
      const answers = own(events, 'seed_client').filter((e) => e.ref === first.seq);
      assert.equal(answers.length, 1, name);
      const [answer] = answers;
      if (who === 'alice') assert.equal(answer.client_seed, kAliceSeed);
      else assert.match(answer.client_seed, /^[0-9a-f]{32}$/);
      assert.ok(first.seq < answer.seq && answer.seq < start.seq && start.seq < line.seq, name);
      // The run took that seed, and its start and lines say so.
      for (const e of [start, line]) {
        assert.deepEqual([e.commitment, e.client_seed], [first.commitment, answer.client_seed], name);
      }
      // The next seed, committed in its place, is answered with a fresh
      // random seed (a typed one keys one seed): perhaps after the events
      // above were read, so wait for it.
      const next = commits.at(-1);
      assert.notEqual(next.commitment, first.commitment);
      const later = own(await eventsWhen((list) => own(list, 'seed_client').some((e) =>
        e.ref === next.seq)), 'seed_client').filter((e) => e.ref === next.seq);
      assert.equal(later.length, 1, name);
      assert.match(later[0].client_seed, /^[0-9a-f]{32}$/);
      assert.notEqual(later[0].client_seed, answer.client_seed);
      const page = pages[who].page;
      await waitForFair(page, 'commitment', first.commitment);
      await waitForFair(page, 'current-client-seed', answer.client_seed);
      await waitForFair(page, 'next', next.commitment);
      await waitForFair(page, 'client-seed', later[0].client_seed);
      // Everyone's transcript: quiet lines, the commitment whole in its title.
      for (const p of all()) {
        await waitForSeq(p, later[0].seq);
        const shown = entry(p, first.seq);
        assert.equal(await shown.textContent(),
          `${name} さんの次のシードを約束: サーバーシードのハッシュ ${first.commitment}`);
        assert.equal(await shown.locator('.hex').getAttribute('title'), first.commitment);
        assert.equal(await entry(p, answer.seq).textContent(),
          `${name} さんのクライアントシード "${answer.client_seed}"`);
      }
    }
    // The game master has no run: no seed of their own to show.
    assert.equal(await pages.gm.page.isVisible('#fair [data-fair="member"]'), false);
    assert.equal(await pages.gm.page.isVisible('#fair [data-fair="export"]'), true);
  });

  test('a script pasted at once: each commitment answered once, and each run rolls with a ' +
    'client seed given after its seed was committed', async () => {
    const from = (await answered('Bob')).at(-1).seq;
    // Each e ends a run, and the line after it starts one, which takes the
    // seed that the run before committed only a moment earlier.
    await pasteLines(pages.bob.page, ['1d6', 'e', '1d6', 'e', '1d6']);
    const bobs = (list, kind) => list.filter((e) => e.name === 'Bob' && e.kind === kind);
    await eventsWhen((list) => bobs(list, 'line').filter((e) => e.seq > from).length === 5);
    const events = await answered('Bob');
    assert.equal(bobs(events, 'run_start').filter((e) => e.seq > from).length, 2);
    const answers = bobs(events, 'seed_client');
    for (const commit of bobs(events, 'seed_commit')) {
      assert.equal(answers.filter((e) => e.ref === commit.seq).length, 1,
        `the commitment at ${commit.seq}`);
    }
    assert.equal(new Set(answers.map((e) => e.client_seed)).size, answers.length,
      'a fresh seed for each');
    // Every run start and line of Bob's in the room: the last client seed
    // given for its seed's commitment before it.
    for (const e of [...bobs(events, 'run_start'), ...bobs(events, 'line')]) {
      const commit = bobs(events, 'seed_commit').find((c) => c.commitment === e.commitment);
      const last = answers.filter((a) => a.ref === commit.seq && a.seq < e.seq).at(-1);
      assert.ok(last, `${e.kind} at ${e.seq}: no client seed given after its commitment`);
      assert.equal(e.client_seed, last.client_seed, `${e.kind} at ${e.seq}`);
    }
  });

  test('the read-back follows the member\'s run: an empty line repeats their last', async () => {
    const alice = pages.alice.page;
    // Alice's last line was 2d6+3; the page's own run has followed it.
    await alice.fill('#line', '');
    await alice.waitForFunction(() => {
      const text = document.getElementById('read-back-text').textContent;
      return text !== '' && !text.startsWith('0 を出します');
    }, null, {timeout: kWait});
    assert.match(await alice.textContent('#read-back-text'), /2d6 \+ 3/);
    // After an end, the room's next line starts a new run: so does the page's.
    await typeLine(alice, 'e');
    await typeLine(alice, '1d6+1');
    await settleAll();
    await alice.fill('#line', '');
    await alice.waitForFunction(() =>
      /1d6 \+ 1/.test(document.getElementById('read-back-text').textContent), null,
    {timeout: kWait});
  });

  test('a new seed from the panel reveals the run\'s seed and goes on with the next, ' +
    'with the client seed typed or a random one', async () => {
    const alice = pages.alice.page;
    const mine = (list) => list.filter((e) => e.name === 'アリス' && e.kind.startsWith('seed_'));
    let before = await answered('アリス');
    for (const typed of ['二つ目の種', '']) {
      const rolling = await fairShown(alice, 'commitment');
      const next = mine(before).filter((e) => e.kind === 'seed_commit').at(-1);
      const from = before.at(-1).seq;
      await alice.fill('#fair-seed', typed);
      await alice.getByRole('button', {name: '新しいシード'}).click();
      // The client seed for the next seed; the seed rolling shown; the
      // next seed taken, and the one after it committed and answered.
      const events = await eventsWhen((list) => mine(list.filter((e) => e.seq > from)).length >= 4);
      const [chosen, reveal, ahead, answer] = mine(events.filter((e) => e.seq > from));
      assert.deepEqual([chosen.kind, chosen.ref], ['seed_client', next.seq]);
      if (typed) {
        assert.equal(chosen.client_seed, typed);
      } else {
        assert.match(chosen.client_seed, /^[0-9a-f]{32}$/);
      }
      assert.deepEqual([reveal.kind, reveal.commitment], ['seed_reveal', rolling]);
      assert.equal(sha256(reveal.server_seed), rolling, 'the seed committed to');
      assert.equal(ahead.kind, 'seed_commit');
      assert.notEqual(ahead.commitment, next.commitment);
      assert.deepEqual([answer.kind, answer.ref], ['seed_client', ahead.seq]);
      assert.notEqual(answer.client_seed, chosen.client_seed);
      await waitForSeq(alice, answer.seq);
      await waitForFair(alice, 'commitment', next.commitment);
      await waitForFair(alice, 'current-client-seed', chosen.client_seed);
      await waitForFair(alice, 'next', ahead.commitment);
      await waitForFair(alice, 'client-seed', answer.client_seed);
      const reveals = entry(pages.bob.page, reveal.seq);
      await waitForSeq(pages.bob.page, answer.seq);
      assert.equal(await reveals.textContent(), `アリス さんのサーバーシードを公開: ${reveal.server_seed}`);
      before = await settleAll();
    }
    // With no run, a client seed waits for the next run: nothing revealed.
    await typeLine(alice, 'e');
    const ended = await eventsWhen((list) => list.at(-1).kind === 'seed_reveal' &&
      list.at(-1).seq > before.at(-1).seq);
    await waitForSeq(alice, ended.at(-1).seq);
    await waitForFair(alice, 'commitment', '公開済み。次の行から次のシードで振ります');
    const waiting = mine(ended).filter((e) => e.kind === 'seed_commit').at(-1);
    await alice.fill('#fair-seed', '三つ目');
    await alice.getByRole('button', {name: '新しいシード'}).click();
    const set = await eventsWhen((list) => list.at(-1).seq > ended.at(-1).seq);
    assert.deepEqual([set.at(-1).kind, set.at(-1).ref, set.at(-1).client_seed],
      ['seed_client', waiting.seq, '三つ目']);
    await waitForFair(alice, 'client-seed', '三つ目');
    // A reload shows what the server holds, and answers nothing again.
    await alice.reload();
    await waitForStatus(alice, '部屋に接続しました');
    await waitForSeq(alice, set.at(-1).seq);
    assert.equal(await fairShown(alice, 'client-seed'), '三つ目');
    await typeLine(alice, '1d6+1');
    const next = await eventsWhen((list) => list.at(-1).kind === 'line' &&
      list.at(-1).seq > set.at(-1).seq);
    // The run took the seed committed before, with 三つ目; the seed
    // committed after it gets a random one from the page.
    const start = next.filter((e) => e.kind === 'run_start').at(-1);
    assert.deepEqual([start.seq > set.at(-1).seq, start.commitment, start.client_seed],
      [true, waiting.commitment, '三つ目']);
    await waitForFair(alice, 'commitment', waiting.commitment);
    await waitForFair(alice, 'current-client-seed', '三つ目');
    const after = await answered('アリス');
    const ahead = mine(after).filter((e) => e.kind === 'seed_commit').at(-1);
    assert.ok(ahead.seq > start.seq);
    assert.match(after.find((e) => e.kind === 'seed_client' && e.ref === ahead.seq).client_seed,
      /^[0-9a-f]{32}$/);
  });

  test('the name colours all read on the console', async () => {
    const colours = await pages.gm.page.evaluate(async () =>
      (await import('./room_view.js')).kNameColours);
    for (const c of colours) {
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
      assert.ok(contrast(`rgb(${r}, ${g}, ${b})`, 'rgb(16, 16, 16)') >= 4.5, c);
    }
  });

  test('a secret roll is whole for its sender and the game master, marked for the rest; ' +
    'revealed, all see it', async () => {
    const {gm, alice, bob} = {gm: pages.gm.page, alice: pages.alice.page, bob: pages.bob.page};
    const from = (await answered('アリス')).at(-1).seq;
    const rolling = await fairShown(alice, 'commitment');
    await typeLine(alice, '2d6+10', {secret: true});
    // Her page may answer the new commitment after it.
    await eventsWhen((list) => list.some((e) => e.seq > from && e.kind === 'line'));
    const events = await settleAll();
    const secret = events.findLast((e) => e.kind === 'line');
    assert.equal(secret.secret, true);
    // It rolled on Alice's next seed, a seed of its own, with the client
    // seed her page gave for it; a new next seed was committed before it.
    const commits = events.filter((e) => e.name === 'アリス' && e.kind === 'seed_commit');
    const [taken, ahead] = commits.slice(-2);
    assert.equal(secret.commitment, taken.commitment);
    assert.equal(secret.client_seed,
      events.filter((e) => e.kind === 'seed_client' && e.ref === taken.seq).at(-1).client_seed);
    assert.equal(events[events.indexOf(secret) - 1].seq, ahead.seq);
    // The run's seed rolls on.
    assert.equal(await fairShown(alice, 'commitment'), rolling);
    for (const page of [gm, alice]) {
      const shown = await entry(page, secret.seq).textContent();
      assert.match(shown, /秘密/);
      assert.ok(shown.includes('> 2d6+10'), shown);
    }
    // The toggle went off with the line it sent.
    assert.equal(await alice.isChecked('#secret-box'), false);
    const hidden = await entry(bob, secret.seq).textContent();
    assert.equal(hidden, '秘密 アリス さんが秘密のロールをしました');
    // Only the game master's page has the button.
    assert.equal(await alice.locator('button.reveal').count(), 0);
    await gm.getByRole('button', {name: 'アリス さんの秘密のロールを公開する'}).click();
    await eventsWhen((list) => list.at(-1).kind === 'seed_reveal' && list.at(-1).seq > secret.seq);
    const later = await settleAll();
    // The line, then its own seed: the run's seed stays hidden.
    const [reveal, shown] = later.slice(-2);
    assert.deepEqual([reveal.kind, reveal.ref], ['reveal', secret.seq]);
    assert.deepEqual([shown.kind, shown.commitment], ['seed_reveal', secret.commitment]);
    assert.equal(sha256(shown.server_seed), secret.commitment);
    assert.equal(await fairShown(alice, 'commitment'), rolling);
    for (const page of all()) {
      const shown = await entry(page, reveal.seq).textContent();
      assert.ok(shown.includes('> 2d6+10') && shown.includes(secret.output.trim()), shown);
    }
    assert.equal(await entry(gm, secret.seq).locator('.revealed-tag').textContent(), '公開済み');
  });

  test('a bot joins over the API, rolls, and sees the others\' events', async () => {
    const bot = await Bot.join(base, room, new URL(invite).hash.split('invite=')[1], 'bot');
    try {
      assert.equal((await bot.waitFor((m) => m.type === 'welcome')).game_master, false);
      // Everything so far, secret lines as the others see them.
      const alices = await bot.waitFor((m) => m.type === 'event' && m.kind === 'line' &&
        m.name === 'アリス' && m.secret);
      assert.deepEqual([alices.line, alices.output, alices.salt], ['', '', '']);
      assert.match(alices.sealed, /^[0-9a-f]{64}$/);
      // As doc/table-api.md asks of bots: a fresh client seed for the seed
      // its join committed, before its first line.
      bot.send({type: 'client_seed', client_seed: randomBytes(16).toString('hex')});
      bot.send({type: 'line', text: '3d6', secret: false});
      const own = await bot.waitFor((m) => m.type === 'event' && m.kind === 'line' &&
        m.member === bot.member);
      for (const page of all()) {
        await waitForSeq(page, own.seq);
        assert.match(await entry(page, own.seq).textContent(), /^bot> 3d6/);
      }
      await typeLine(pages.bob.page, '1d6');
      const bobs = await bot.waitFor((m) => m.type === 'event' && m.line === '1d6');
      assert.equal(bobs.name, 'Bob');
      // A refusal in a player's words, with its code.
      bot.send({type: 'reveal', seq: 1});
      assert.equal((await bot.waitFor((m) => m.type === 'error')).code, 'not_game_master');
    } finally {
      bot.close();
    }
  });

  test('another\'s link in a browser that is someone in the room: asked, keeping the one ' +
    'held unless told; the same token, or a link the room refuses, asks nothing', async () => {
    const inviteToken = new URL(invite).hash.split('invite=')[1];
    const joined = {};  // Carol, Dave: {member, token}
    for (const name of ['Carol', 'Dave']) {
      const response = await api(base, 'POST', `api/rooms/${room}/members`,
        {body: {invite_token: inviteToken, name}});
      joined[name] = await response.json();
    }
    const link = (token) => `${base}#room=${room}&token=${token}`;
    const {context, page} = await openRoomPage(browser, link(joined.Carol.token));
    const kept = () => page.evaluate((r) => {
      const {token, member, gameMaster} = JSON.parse(localStorage.getItem(`nuruka-room:${r}`));
      return {token, member, gameMaster};
    }, room);
    const asked = () => page.evaluate(() => Array.from(
      document.querySelectorAll('#room-identity dd, #room-identity button, #room-identity .note'),
      (e) => e.textContent));
    // Goes to `token`'s link from elsewhere, and waits until the page has
    // either asked or entered the room.
    const open = async (token) => {
      await page.goto('about:blank');
      await page.goto(link(token));
      await waitInPage(page, () => !document.getElementById('room-identity').hidden ||
        document.getElementById('status').textContent === '部屋に接続しました');
      assert.equal(page.url(), `${base}#room=${room}`, 'the token left the address bar');
    };
    const connectedAs = async (name) => {
      await waitForStatus(page, '部屋に接続しました');
      await waitInPage(page, (n) =>
        document.querySelector('#members li:has(.you) .who')?.textContent === n, name);
    };
    try {
      await connectedAs('Carol');
      assert.deepEqual(await kept(),
        {token: joined.Carol.token, member: joined.Carol.member, gameMaster: false});
      // Dave's link typed into the open page's address bar: the page starts
      // again from it, and asks; keeping Carol is the focused choice.
      await Promise.all([page.waitForEvent('load'),
        page.evaluate((hash) => {
          location.hash = hash;
        }, new URL(link(joined.Dave.token)).hash)]);
      await page.waitForSelector('#room-identity:not([hidden])');
      assert.equal(page.url(), `${base}#room=${room}`);
      assert.deepEqual(await asked(), ['Carol さん（プレイヤー）', 'Dave さん（プレイヤー）',
        'Carol さんのまま続ける', 'Dave さんに切り替える',
        '切り替えると、このブラウザーからは Carol さんとして戻れなくなります。']);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'room-identity-keep');
      assert.equal(await page.isDisabled('#line'), true);
      await screenshot(page, 'room-identity-desktop');
      await page.setViewportSize(kPhone.viewport);
      await screenshot(page, 'room-identity-phone');
      await page.setViewportSize(kDesktop.viewport);
      await page.keyboard.press('Enter');
      await connectedAs('Carol');
      assert.equal(await page.isVisible('#room-identity'), false);
      assert.equal((await kept()).token, joined.Carol.token);

      // Asked again, Dave chosen: Carol is gone from this browser.
      await open(joined.Dave.token);
      await page.click('#room-identity-switch');
      await connectedAs('Dave');
      assert.deepEqual(await kept(),
        {token: joined.Dave.token, member: joined.Dave.member, gameMaster: false});

      // Dave's link again: nothing asked.
      await open(joined.Dave.token);
      await connectedAs('Dave');
      assert.equal(await page.isVisible('#room-identity'), false);

      // The game master's link: asked, and said whose it is.
      await open(gmToken);
      assert.deepEqual(await asked(), ['Dave さん（プレイヤー）', 'ゲームマスター',
        'Dave さんのまま続ける', 'ゲームマスターに切り替える',
        '切り替えると、このブラウザーからは Dave さんとして戻れなくなります。']);
      await page.keyboard.press('Enter');
      await connectedAs('Dave');
      assert.equal((await kept()).token, joined.Dave.token);

      // A link the room refuses: nothing to choose, and it says so.
      await open('not-a-token');
      await connectedAs('Dave');
      assert.equal(await page.isVisible('#room-identity'), false);
      assert.equal(await page.textContent('#notice .code'), 'bad_token');
      assert.equal((await kept()).token, joined.Dave.token);
      assert.deepEqual(page.problems, []);
    } finally {
      await context.close();
    }
  });

  test('screenshots of the room at desktop and phone width', async () => {
    await pages.gm.page.getByRole('button', {name: 'アリス さんのファイル'}).click();
    await pages.gm.page.waitForSelector('#members .member-files button');
    await screenshot(pages.gm.page, 'room-gm-desktop');
    await screenshot(pages.alice.page, 'room-player-desktop');
    await screenshot(pages.bob.page, 'room-player-phone');
    await pages.bob.page.locator('#room-panel').scrollIntoViewIfNeeded();
    await screenshot(pages.bob.page, 'room-members-phone', {fullPage: true});
    // The members panel with its 公正 section, for a player and the GM.
    for (const [page, name] of [[pages.alice.page, 'room-fair-desktop'],
      [pages.bob.page, 'room-fair-phone'], [pages.gm.page, 'room-fair-gm-desktop']]) {
      await page.locator('#room-panel').screenshot({path: join(paths.artifacts, `${name}.png`)});
    }
    await pages.gm.page.setViewportSize(kPhone.viewport);
    await screenshot(pages.gm.page, 'room-gm-phone', {fullPage: true});
    for (const page of all()) {
      assert.equal(await page.evaluate(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth), 0,
      'no sideways scrolling');
    }
    await pages.gm.page.setViewportSize(kDesktop.viewport);
  });

  test('a reload finds the stored token and the whole room again', async () => {
    const alice = pages.alice.page;
    const before = await shownSeqs(alice);
    await alice.reload();
    await waitForStatus(alice, '部屋に接続しました');
    await waitForSeq(alice, before[before.length - 1]);
    assert.deepEqual(await shownSeqs(alice), before);
    assert.equal(await alice.isVisible('#room-join'), false);
  });

  test('kill -9 in the middle of a script: the pages come back by themselves, ' +
    'no gap and no repeat', async () => {
    const {alice, bob} = {alice: pages.alice.page, bob: pages.bob.page};
    const script = ['2d6', 'r10@10', '1d6+1', 'k20@9', '2d6+2', 'r30@10'];
    for (const text of script.slice(0, 3)) {
      await typeLine(alice, text);
      await typeLine(bob, text);
    }
    await killHard(table);
    for (const page of all()) await waitForStatus(page, '接続が切れました。再接続しています…');
    table = await startTable(port, data);
    for (const page of all()) await waitForStatus(page, '再接続しました');
    for (const text of script.slice(3)) {
      await typeLine(alice, text);
      await typeLine(bob, text);
    }
    const events = await settleAll();
    const seqs = events.map((e) => e.seq);
    assert.deepEqual(seqs, seqs.map((_, i) => i + 1), 'the server\'s events: 1, 2, 3, ...');
    // Bob's last line, at least, came after the restart.
    assert.equal(events.filter((e) => e.name === 'Bob' && e.line === 'r30@10').length, 1);
    for (const page of all()) assert.deepEqual(await shownSeqs(page), seqs);
  });

  test('the game master downloads the transcript and a member\'s files', async () => {
    const gm = pages.gm.page;
    const [text] = await Promise.all([
      gm.waitForEvent('download'),
      gm.getByRole('button', {name: '記録を保存（テキスト）'}).click(),
    ]);
    assert.equal(text.suggestedFilename(), 'transcript.txt');
    const transcript = readFileSync(await text.path(), 'utf8');
    assert.match(transcript, /アリス/);
    assert.match(transcript, /r20@10c2\+3/);
    const names = await gm.locator('#members .member-files button').allTextContents();
    const log = names.find((n) => /^\d{14}.*\.txt/.test(n));
    assert.ok(log, names.join(', '));
    const file = log.replace(/（.*$/, '');
    const [saved] = await Promise.all([
      gm.waitForEvent('download'),
      gm.getByRole('button', {name: `アリス さんの ${file} を保存`}).click(),
    ]);
    assert.equal(saved.suggestedFilename(), file);
    const response = await api(base, 'GET', `api/rooms/${room}/files/${await memberId('アリス')}/${file}`,
      {token: gmToken});
    assert.deepEqual(readFileSync(await saved.path()), Buffer.from(await response.arrayBuffer()));
  });

  async function memberId(name) {
    const response = await api(base, 'GET', `api/rooms/${room}/members`, {token: gmToken});
    return (await response.json()).members.find((m) => m.name === name).member;
  }

  test('too many lines at once: the server\'s refusal in words, with its code', async () => {
    const bob = pages.bob.page;
    // A pasted script of 25 lines: past 20 in 10 seconds, the server refuses.
    await pasteLines(bob, Array(25).fill('1d6'));
    await bob.waitForFunction(() => document.querySelector('#notice .code')?.textContent ===
      'rate_limited');
    assert.match(await bob.textContent('#notice'), /^行を送るのが速すぎます/);
  });

  test('the game master removes a player: their page says so, their token is refused',
    async () => {
      const {gm, bob} = {gm: pages.gm.page, bob: pages.bob.page};
      const bobToken = await bob.evaluate((r) =>
        JSON.parse(localStorage.getItem(`nuruka-room:${r}`)).token, room);
      await gm.getByRole('button', {name: 'Bob さんを外す'}).click();
      await waitForStatus(bob, 'この部屋から外されました');
      assert.equal(await bob.isDisabled('#line'), true);
      assert.match(await bob.textContent('#notice'), /外しました/);
      const refused = await api(base, 'GET', `api/rooms/${room}/members`, {token: bobToken});
      assert.equal((await refused.json()).code, 'bad_token');
      const again = new Bot(base, room, '', bobToken);
      assert.equal((await again.connect(0)).code, 'bad_token');
      again.close();
      // The others see it; the panel crosses the name out.
      await settleAll([gm, pages.alice.page]);
      await pages.alice.page.waitForSelector('#members li.removed');
      // A reload of the removed page: it asks no name and says why.
      await bob.reload();
      await waitForStatus(bob, 'この部屋の招待リンクか、ゲームマスターのリンクで開いてください。');
    });

  test('a token the server refuses at hello: the page says so and stops trying', async () => {
    const {context, page} = await openRoomPage(browser, `${base}#room=${room}&token=not-a-token`);
    try {
      const sockets = [];
      page.on('websocket', (socket) => sockets.push(socket.url()));
      await waitForStatus(page, '部屋に入れません');
      assert.equal(await page.textContent('#notice .code'), 'bad_token');
      assert.equal(page.url(), `${base}#room=${room}`);
      sockets.length = 0;
      await page.waitForTimeout(1500);  // past the first pauses before a retry
      assert.deepEqual(sockets, []);
      assert.equal(await page.evaluate((r) => localStorage.getItem(`nuruka-room:${r}`), room),
        null);
    } finally {
      await context.close();
    }
  });

  test('the game master closes the room: read-only for everyone', async () => {
    const {gm, alice} = {gm: pages.gm.page, alice: pages.alice.page};
    await gm.getByRole('button', {name: '部屋を閉じる'}).click();
    await settleAll([gm, alice]);
    await alice.waitForFunction(() => document.getElementById('line').disabled);
    assert.equal(await gm.isDisabled('#close-room'), true);
    assert.equal(await alice.isDisabled('#fair [data-fair="new-seed"] button'), true);
    for (const page of all()) assert.deepEqual(page.problems, []);
  });

  test('the game master saves the room\'s export: nuruka-verify accepts it under the key ' +
    'that the server shows', async () => {
    const gm = pages.gm.page;
    const key = (await (await api(base, 'GET', 'api/server')).json()).server_key;
    assert.match(key, /^[0-9a-f]{64}$/);
    for (const page of [gm, pages.alice.page]) assert.equal(await fairShown(page, 'key'), key);
    // Shown short, copied whole.
    await gm.locator('#fair [data-fair="copy-key"]').click();
    await waitInPage(gm, () => /^サーバーの公開鍵を(コピーしました|選びました)/.test(
      document.getElementById('status').textContent));
    assert.equal(await gm.evaluate(() => getSelection().toString()), key);
    const [saved] = await Promise.all([
      gm.waitForEvent('download'),
      gm.getByRole('button', {name: '検証用の記録を保存'}).click(),
    ]);
    assert.equal(saved.suggestedFilename(), `room-${room}-export.json`);
    const file = await saved.path();
    const exported = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(exported.server_key, key);
    assert.equal(exported.events.length, (await serverEvents()).length);
    const verify = spawnSync(paths.verifyBinary, ['--key', key, file], {encoding: 'utf8'});
    if (verify.error) throw verify.error;
    assert.equal(verify.status, 0, verify.stdout + verify.stderr);
    // The page's 検証 panel says the same of it, offline, word for word.
    await gm.click('#verify-toggle');
    await gm.fill('#verify-key', key);
    await gm.setInputFiles('#verify-file', file);
    await gm.waitForSelector('#verify-verdict[data-status]', {timeout: 60000});
    assert.equal(await gm.evaluate(() =>
      Number(document.getElementById('verify-verdict').dataset.status)), 0);
    assert.equal(await gm.textContent('#verify-text'), verify.stdout);
    const verdicts = await gm.evaluate(() => Array.from(
      document.querySelectorAll('#verify-runs tr[data-run]'), (tr) => tr.dataset.verdict));
    assert.ok(verdicts.length >= 2 && verdicts.includes('verified'), verdicts.join(' '));
    await screenshot(gm, 'room-verify-desktop');
    await gm.keyboard.press('Escape');
  });

  test('no token ever went into an address the server saw', async () => {
    const tokens = [gmToken, new URL(invite).hash.split('invite=')[1]];
    for (const page of [pages.alice.page, pages.bob.page]) {
      tokens.push(await page.evaluate(() => JSON.stringify({...localStorage})));
    }
    const secrets = tokens.flatMap((t) => t.match(/[A-Za-z0-9_-]{40,}/g) || []);
    assert.ok(secrets.length >= 3, secrets.join(' '));
    for (const page of all()) {
      assert.ok(page.urls.some((u) => u.includes('/socket')), 'the page opened the room');
      for (const url of page.urls) {
        for (const secret of secrets) assert.ok(!url.includes(secret), url);
      }
    }
  });
});

// ---- closing

describe('closing a room', () => {
  let browser;
  let data;
  let table;
  let base;

  before(async () => {
    data = mkdtempSync(join(tmpdir(), 'nuruka-room-close-'));
    const port = await freePort();
    table = await startTable(port, data);
    base = `http://127.0.0.1:${port}/`;
    browser = await launchBrowser();
  });

  after(async () => {
    if (browser) await browser.close();
    if (table) table.kill('SIGKILL');
    rmSync(data, {recursive: true, force: true});
  });

  test('the game master closes the room showing the secret rolls not yet revealed, or ' +
    'leaving them secret, as they chose', async () => {
    for (const reveal of [false, true]) {
      const label = reveal ? 'revealing' : 'not revealing';
      const created = await (await api(base, 'POST', 'api/rooms', {body: {name: '閉じる卓'}})).json();
      const {room, gm_token: gmToken, invite_token: invite} = created;
      const watcher = await (await api(base, 'POST', `api/rooms/${room}/members`,
        {body: {invite_token: invite, name: '見る人'}})).json();
      const roller = await Bot.join(base, room, invite, '振る人');
      const opened = [];
      try {
        roller.send({type: 'line', text: '2d6', secret: true});
        const secret = await roller.waitFor((m) => m.type === 'event' && m.kind === 'line');
        const link = (token) => `${base}#room=${room}&token=${token}`;
        opened.push(await openRoomPage(browser, link(gmToken)), await openRoomPage(browser,
          link(watcher.token), kPhone));
        const [gm, player] = opened.map((o) => o.page);
        for (const page of [gm, player]) await waitForSeq(page, secret.seq);
        const hidden = '秘密 振る人 さんが秘密のロールをしました';
        assert.equal(await entry(player, secret.seq).textContent(), hidden, label);
        const asked = [];
        gm.on('dialog', (dialog) => asked.push(dialog.message()));
        await gm.setChecked('#close-reveal', reveal);
        if (reveal) await screenshot(gm, 'room-close-reveal-desktop');
        await gm.getByRole('button', {name: '部屋を閉じる'}).click();
        const closed = await roller.waitFor((m) => m.type === 'event' && m.kind === 'close');
        await waitForSeq(player, closed.seq);
        assert.equal(asked.length, 1, label);
        assert.match(asked[0], reveal ? /秘密のロールは、全員に公開されます。$/ :
          /秘密のロールは、秘密のままです。$/, label);
        const reveals = await player.locator('#room-log .entry.reveal').allTextContents();
        const seedShown = roller.messages.some((m) => m.kind === 'seed_reveal' &&
          m.commitment === secret.commitment);
        if (reveal) {
          assert.equal(await entry(player, secret.seq).textContent(),
            '秘密 公開済み 振る人 さんが秘密のロールをしました');
          assert.deepEqual(reveals, ['公開 ゲームマスターが 振る人 さんの秘密のロールを公開しました' +
            `振る人> 2d6${secret.output.replace(/\n$/, '')}`]);
          assert.ok(seedShown, 'the secret\'s own seed is shown with it');
          await screenshot(player, 'room-closed-revealed-phone');
        } else {
          assert.equal(await entry(player, secret.seq).textContent(), hidden, label);
          assert.deepEqual(reveals, [], label);
          assert.ok(!seedShown, 'the secret\'s seed stays hidden');
        }
        for (const page of [gm, player]) assert.deepEqual(page.problems, [], label);
      } finally {
        roller.close();
        for (const {context} of opened) await context.close();
      }
    }
  });
});
