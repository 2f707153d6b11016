// The chain of a room's events, as the room server hashes it
// (front/fair/chain.h, which says why): the same bytes, so that the page
// can check an export's chain itself, offline.
//
//   hash_0 = 32 zero bytes
//   hash_n = SHA-256(hash_{n-1} || encodeEvent(event_n))
//
// encodeEvent: the tag "nuruka-event-1", then the event's fields in
// kEventFields' order, each as its UTF-8 bytes preceded by their length as
// four bytes, big-endian; numbers in decimal, booleans as "0" or "1",
// absent texts as "".  Events are as an export holds them (doc/fair-dice.md).
//
// Runs wherever WebCrypto does (a page, a worker, node 20).
// Tested by front/web/test/fair_chain.test.mjs.

// ORDER MATTERS: the order of ChainEvent's fields in front/fair/chain.h.
export const kEventFields = [
  'seq', 'kind', 'member', 'secret', 'line', 'output', 'output_cut', 'text',
  'ref', 'time', 'run', 'commitment', 'client_seed', 'server_seed',
];

const kEventTag = 'nuruka-event-1';
const kHeadTag = 'nuruka-head-1';

function fieldText(value) {
  if (value === true) return '1';
  if (value === false) return '0';
  if (value === undefined || value === null) return '';
  return String(value);
}

function encodeFields(texts) {
  const utf8 = new TextEncoder();
  const parts = texts.map((t) => utf8.encode(t));
  const out = new Uint8Array(parts.reduce((n, p) => n + 4 + p.length, 0));
  const view = new DataView(out.buffer);
  let at = 0;
  for (const p of parts) {
    view.setUint32(at, p.length, false);
    out.set(p, at + 4);
    at += 4 + p.length;
  }
  return out;
}

// The bytes that the chain hashes for `event`.
export function encodeEvent(event) {
  return encodeFields([kEventTag, ...kEventFields.map((f) => fieldText(event[f]))]);
}

// What the server signs of the chain's head.
export function headMessage(room, seq, hashHex) {
  return encodeFields([kHeadTag, room, String(seq), hashHex]);
}

export function toHex(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function sha256(bytes) {
  return new Uint8Array(await globalThis.crypto.subtle.digest('SHA-256', bytes));
}

// hash_n (hex) from hash_{n-1} (hex; '' or 64 zeros for the first event).
export async function chainHash(prevHex, event) {
  const prev = new Uint8Array(32);
  for (let i = 0; i < 32 && prevHex; ++i) {
    prev[i] = parseInt(prevHex.substr(2 * i, 2), 16);
  }
  const body = encodeEvent(event);
  const all = new Uint8Array(32 + body.length);
  all.set(prev);
  all.set(body, 32);
  return toHex(await sha256(all));
}

// Checks an export's events as the verifier does: seq 1, 2, ... in order,
// each `prev` the hash before it, each `hash` its own.  Returns
// {ok: true, head} with the last hash, or {ok: false, seq, why} at the
// first event that does not hold.
export async function checkChain(events) {
  let prev = '0'.repeat(64);
  for (let i = 0; i < events.length; ++i) {
    const e = events[i];
    if (e.seq !== i + 1) {
      return {ok: false, seq: i + 1, why: `expected event ${i + 1} here, found event ${e.seq}`};
    }
    if (e.prev !== prev) return {ok: false, seq: i + 1, why: 'prev is not the hash before it'};
    const hash = await chainHash(prev, e);
    if (e.hash !== hash) return {ok: false, seq: i + 1, why: 'hash is not that of its content'};
    prev = hash;
  }
  return {ok: true, head: prev};
}
