// The page's event chain (front/web/page/fair_chain.js) against the room
// server's (front/fair/chain.h): the same pinned bytes as
// front/fair/fair_test.cc, and the chain of an export that the C++ build
// wrote (front/fair/testdata/small_room.json, checked by
// front/verify/verify_test.cc).  Plain node: no browser needed.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

import {checkChain, encodeEvent, headMessage, toHex} from '../page/fair_chain.js';

const kFixture = new URL('../../fair/testdata/small_room.json', import.meta.url);

function load() {
  return JSON.parse(readFileSync(kFixture, 'utf8'));
}

test('encoding and hash match the pinned bytes', async () => {
  const e = {seq: 7, kind: 'line', member: 'm1', secret: false, line: '2d6',
    output: '(3,4)=7\n', output_cut: false, text: '', ref: 0, time: 1767323052,
    run: 0, commitment: '', client_seed: '', server_seed: ''};
  assert.equal(toHex(encodeEvent(e)),
      '0000000e6e7572756b612d6576656e742d310000000137000000046c696e6500000002' +
      '6d310000000130000000033264360000000828332c34293d370a000000013000000000' +
      '00000001300000000a313736373332333035320000000130000000000000000000000000');
  const result = await checkChain([{...e, seq: 1, prev: '0'.repeat(64), hash: ''}]);
  assert.equal(result.ok, false);
});

test('the C++ export chains alike, head included', async () => {
  const x = load();
  const result = await checkChain(x.events);
  assert.deepEqual(result, {ok: true, head: x.head.hash});
  // Non-ASCII texts (the prompt in the outputs) are hashed as UTF-8.
  assert.ok(x.events.some((e) => /[^\x00-\x7f]/.test(e.output)));
  assert.equal(toHex(headMessage(x.room.id, x.head.seq, x.head.hash)).length > 0, true);
});

test('tampering is caught at its event', async () => {
  const cases = [
    ['a face changed', (ev) => { ev[4].output = ev[4].output.replace(/[1-6]/, (d) => (d === '1' ? '2' : '1')); }, 5],
    ['an event dropped', (ev) => { ev.splice(3, 1); }, 4],
    ['two swapped', (ev) => { [ev[4], ev[5]] = [ev[5], ev[4]]; }, 5],
    ['a seed changed', (ev) => { ev[ev.length - 1].server_seed = 'ff'.repeat(32); }, 0],
  ];
  for (const [name, tamper, seq] of cases) {
    const events = load().events;
    tamper(events);
    const result = await checkChain(events);
    assert.equal(result.ok, false, name);
    assert.equal(result.seq, seq || events.length, name);
  }
});
