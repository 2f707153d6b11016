// The odds panel's worker: draws the chart of the line being typed with
// nuruka_odds.js, the odds of nuruka-odds compiled to WebAssembly
// (front/web/wasm/odds_exports.cc).  It is a worker of its own, beside the
// one that runs nuruka, so that a long roll there (1000000d6) never holds
// up the chart and a long chain here (k0@3) never holds up the roll.
//
// workers.js starts it as it starts worker.js, from a blob: URL under the
// page's Content-Security-Policy, with self.nurukaScripts naming this
// folder's scripts.
//
// Messages from the page:
//   {type: 'start'}               make the odds ready: the page sends it once
//                                 nuruka has started, so that the page's
//                                 start-up goes to nuruka first
//   {type: 'chart', typed, bytes, target}
//                                 the line as the player typed it, its CP932
//                                 bytes as the page encodes them, and the
//                                 target field as typed ('' for none); both
//                                 are read in the module, full-width forms
//                                 folded as every front end folds them
//                                 (makes the odds ready too, if need be)
// Messages to the page:
//   {type: 'odds-ready'}          the odds are ready to be asked
//   {type: 'chart', typed, target, line, text, chances}
//                                 for that line and target: the line as
//                                 read (folded), the SVG document, '' for a
//                                 line that is no roll, or why a roll has no
//                                 chart (it never begins with '<'); and the
//                                 chances at the target, or ''
//                                 (nuruka_odds_chances)
//   {type: 'odds-failed', text}   the odds cannot be drawn in this page
//
// Tested by front/web/test/web.test.mjs.
'use strict';

importScripts(self.nurukaScripts.createScriptURL('nuruka_odds.js'));

let odds = null;  // the Emscripten module
const early = [];  // requests that came before it was ready, in order

function post(message) {
  self.postMessage(message);
}

// A copy of `bytes` in the module's memory, with a NUL after it; freed by
// the caller.
function copyIn(bytes) {
  const pointer = odds._malloc(bytes.length + 1);
  odds.HEAPU8.set(bytes, pointer);
  odds.HEAPU8[pointer + bytes.length] = 0;
  return pointer;
}

function chart({typed, bytes, target}) {
  if (typeof typed !== 'string' || !(bytes instanceof Uint8Array) ||
      typeof target !== 'string') {
    return;
  }
  const utf8 = new TextEncoder();
  const typedAt = copyIn(utf8.encode(typed));
  const bytesAt = copyIn(bytes);
  const targetAt = copyIn(utf8.encode(target));
  try {
    const text = odds.UTF8ToString(
      odds._nuruka_odds_chart(typedAt, bytesAt, bytes.length, targetAt));
    post({
      type: 'chart', typed, target, text,
      line: odds.UTF8ToString(odds._nuruka_odds_line()),
      chances: odds.UTF8ToString(odds._nuruka_odds_chances()),
    });
  } finally {
    odds._free(typedAt);
    odds._free(bytesAt);
    odds._free(targetAt);
  }
}

function handle(message) {
  if (!message || message.type !== 'chart') return;
  try {
    chart(message);
  } catch (e) {
    post({type: 'odds-failed', text: String(e && e.message || e)});
  }
}

// Compiles the module, once.
let starting = false;
function start() {
  if (starting) return;
  starting = true;
  createNurukaOdds().then((module) => {
    odds = module;
    post({type: 'odds-ready'});
    while (early.length > 0) handle(early.shift());
  }, (e) => {
    post({type: 'odds-failed', text: String(e && e.message || e)});
  });
}

self.onmessage = (event) => {
  start();
  if (odds === null) {
    early.push(event.data);
  } else {
    handle(event.data);
  }
};
