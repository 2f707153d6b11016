// The page's CP932 encoder (front/web/page/cp932.js), in the browser whose
// decoder it is built from, and against the room server's encoder of typed
// lines (text/typed_line.h), which must read every character as the page
// does: a line the page sends is one the server converts.
//
// Settings besides harness.mjs's: NURUKA_TYPED_LINE_CHARS_BINARY
// (nuruka_typed_line_chars, the server's encoder on every character),
// beside NURUKA_BINARY unless given.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {dirname, join, resolve} from 'node:path';
import {after, before, test} from 'node:test';

import {openPage, paths, startBrowser} from './harness.mjs';

const charsBinary = resolve(process.env.NURUKA_TYPED_LINE_CHARS_BINARY ||
  join(dirname(paths.binary), 'nuruka_typed_line_chars'));

let env;
let page;
before(async () => {
  env = await startBrowser(paths.testPage);
  ({page} = await openPage(env));
});
after(async () => {
  await env.close();
});

// Runs `encodeTyped` in the page on each text; gives hex bytes, or "!" and
// the character that CP932 cannot hold.
function encode(texts) {
  return page.evaluate(async (all) => {
    const {encodeTyped} = await import('./cp932.js');
    return all.map((text) => {
      const r = encodeTyped(text);
      if (r.unencodable !== undefined) return '!' + r.unencodable;
      return Array.from(r.bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');
    });
  }, texts);
}

test('typed text becomes the CP932 bytes a Japanese console reads', async () => {
  const kCases = [
    // Full-width forms and the ideographic space become ASCII first.
    ['ｒ２０＠１０ｃ２＋３', '72 32 30 40 31 30 63 32 2b 33'],
    ['ｍａｋｅ\u3000ｅｌ１５', '6d 61 6b 65 20 65 6c 31 35'],
    ['～＼！｝', '7e 5c 21 7d'],
    ['2d6\t+1', '32 64 36 09 2b 31'],
    ['ｱﾞ', 'b1 de'],                               // half-width katakana
    ['ヌルカ', '83 6b 83 8b 83 4a'],
    ['クリティカル×2', '83 4e 83 8a 83 65 83 42 83 4a 83 8b 81 7e 32'],
    // Characters that CP932 holds twice or three times: Windows' choice.
    ['Ⅰ', '87 54'],     // NEC row 13, not the IBM FA 4A
    ['≒', '81 e0'],     // JIS X 0208, not NEC 87 90
    ['∵', '81 e6'],     // JIS X 0208, not NEC 87 9A or IBM FA 5B
    ['￢', '81 ca'],     // JIS X 0208, not NEC-selected EE F9 or IBM FA 54
    ['ⅰ', 'fa 40'],     // IBM, not NEC-selected EE EF
    ['髙', 'fb fc'],     // IBM extension kanji
    ['\uE000', 'f0 40'], // user-defined area
    ['', ''],
    // JIS's characters where the decoder gives Microsoft's forms of them,
    // as the room server takes them.
    ['〜', '81 60'],     // U+301C, the wave dash: the decoder's is ～ (U+FF5E)
    ['¥100', '5c 31 30 30'],
    // Characters that CP932 cannot hold.
    ['2d6 😀', '!😀'],
    ['ā', '!ā'],
  ];
  const got = await encode(kCases.map(([text]) => text));
  kCases.forEach(([text, want], i) => assert.equal(got[i], want, text));
});

test('every character the decoder gives encodes back to it', async () => {
  const result = await page.evaluate(async () => {
    const {encodeTyped} = await import('./cp932.js');
    const decoder = new TextDecoder('shift_jis');
    const wrong = [];
    let characters = 0;
    for (let lead = 0x81; lead <= 0xfc; ++lead) {
      if (lead >= 0xa0 && lead <= 0xdf) continue;
      for (let trail = 0x40; trail <= 0xfc; ++trail) {
        const c = decoder.decode(new Uint8Array([lead, trail]));
        if (c.length !== 1 || c === '\uFFFD') continue;
        ++characters;
        const r = encodeTyped(c);
        const back = r.bytes ? decoder.decode(r.bytes) : null;
        // Full-width ASCII forms and the ideographic space come back as
        // ASCII, as they are typed.
        const code = c.charCodeAt(0);
        const want = code >= 0xff01 && code <= 0xff5e ?
          String.fromCharCode(code - 0xfee0) : code === 0x3000 ? ' ' : c;
        if (back !== want) wrong.push(`${lead.toString(16)}${trail.toString(16)}`);
      }
    }
    return {characters, wrong};
  });
  assert.deepEqual(result.wrong, []);
  // The two-byte codes that decode: JIS X 0208 and the NEC and IBM
  // extensions (with their repeats) and the user-defined area.
  assert.ok(result.characters > 9000, `${result.characters} characters`);
});

test('takes every character as the room server does, into the same bytes', async () => {
  // The server's: "CODE BYTES" in hex for each character it takes.
  const run = spawnSync(charsBinary, {encoding: 'utf8', maxBuffer: 1 << 24});
  if (run.error) throw run.error;
  assert.equal(run.status, 0, run.stderr);
  const server = new Map(run.stdout.trim().split('\n').map((l) => l.split(' ')));
  // The page's, on every Unicode scalar value alike.
  const taken = await page.evaluate(async () => {
    const {encodeTyped} = await import('./cp932.js');
    const hex = (n, digits) => n.toString(16).padStart(digits, '0');
    const all = {};
    for (let u = 0; u <= 0x10ffff; ++u) {
      if (u >= 0xd800 && u <= 0xdfff) continue;  // surrogates: no characters
      const r = encodeTyped(String.fromCodePoint(u));
      if (r.unencodable === undefined) all[hex(u, 4)] = Array.from(r.bytes, (b) => hex(b, 2)).join('');
    }
    return all;
  });
  const differ = [];
  for (const code of new Set([...server.keys(), ...Object.keys(taken)])) {
    if (server.get(code) !== taken[code]) {
      differ.push(`U+${code}: server ${server.get(code) ?? 'refuses'}, page ${taken[code] ?? 'refuses'}`);
    }
  }
  assert.deepEqual(differ, []);
});
