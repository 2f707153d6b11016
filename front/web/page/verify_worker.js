// The verify panel's worker: checks a room's export with nuruka_verify.js,
// nuruka-verify's own checks compiled to WebAssembly
// (front/web/wasm/verify_exports.cc), so that the page and the command
// agree by construction.  It is a worker of its own, so that replaying a
// long room never holds up the page or nuruka's own worker.
//
// The module's SHA-256 and Ed25519 check (fair/crypto.h) come from
// here, self.nurukaCrypto, on the npm packages @noble/hashes and
// @noble/ed25519 that the build copies into noble/ beside this script.
// Ed25519 is checked in the packages' strict mode (no ZIP-215), which
// refuses what libsodium refuses: non-canonical encodings, keys of small
// order.
//
// workers.js starts it as it starts worker.js, from a blob: URL under the
// page's Content-Security-Policy, with self.nurukaScripts naming this
// folder's scripts and self.nurukaBase the page's folder.
//
// Messages from the page:
//   {type: 'start'}
//                 load the verifier now (the panel has opened), so that it
//                 is ready when a file comes
//   {type: 'verify', id, bytes, key}
//                 the export file's bytes (a Uint8Array) and the server key
//                 as typed (hex, '' for none)
// Messages to the page:
//   {type: 'verified', id, report}
//                 the report (verify_exports.cc says its fields)
//   {type: 'verify-failed', id, text}
//                 the verifier cannot run in this page
//
// Tested by front/web/test/verify.test.mjs.
'use strict';

importScripts(self.nurukaScripts.createScriptURL('nuruka_verify.js'));

let ready = null;  // a promise of the Emscripten module

function start() {
  if (ready !== null) return ready;
  ready = Promise.all([
    import(self.nurukaBase + 'noble/hashes/sha2.js'),
    import(self.nurukaBase + 'noble/ed25519/index.js'),
    createNurukaVerify(),
  ]).then(([sha2, ed, module]) => {
    ed.hashes.sha512 = sha2.sha512;
    self.nurukaCrypto = {
      sha256: (bytes) => sha2.sha256(bytes),
      verify: (signature, message, key) => {
        try {
          return ed.verify(signature, message, key, {zip215: false});
        } catch (e) {
          return false;  // not a point, or not a key: no signature of it
        }
      },
    };
    return module;
  });
  return ready;
}

function verify(module, bytes, key) {
  const at = module._malloc(bytes.length + 1);
  const keyBytes = new TextEncoder().encode(key);
  const keyAt = module._malloc(keyBytes.length + 1);
  try {
    module.HEAPU8.set(bytes, at);
    module.HEAPU8.set(keyBytes, keyAt);
    module.HEAPU8[keyAt + keyBytes.length] = 0;
    return JSON.parse(module.UTF8ToString(
      module._nuruka_verify(at, bytes.length, keyAt)));
  } finally {
    module._free(at);
    module._free(keyAt);
  }
}

self.onmessage = (event) => {
  const message = event.data;
  if (message && message.type === 'start') {
    start().catch(() => {});  // said when a file is checked
    return;
  }
  if (!message || message.type !== 'verify' ||
      !(message.bytes instanceof Uint8Array) || typeof message.key !== 'string') {
    return;
  }
  const {id, bytes, key} = message;
  start().then((module) => {
    self.postMessage({type: 'verified', id, report: verify(module, bytes, key)});
  }).catch((e) => {
    self.postMessage({type: 'verify-failed', id, text: String(e && e.message || e)});
  });
};
