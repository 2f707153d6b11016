// The page's worker: runs nuruka (nuruka.js, the command engine compiled to
// WebAssembly, front/web/wasm/exports.cc) and keeps the run's working
// directory in the browser, so that a long roll never holds up the page.
//
// workers.js starts it from a blob: URL, so that it takes the page's
// Content-Security-Policy (no connections), with self.nurukaScripts, the
// Trusted Types policy that names this folder's scripts.
//
// Messages from the page:
//   {type: 'lines', texts, bytes}  typed lines, in order: the texts to show
//       as typed, and their CP932 bytes, each line with its newline
//   {type: 'new-run'}                        a new run, once one has ended
//   {type: 'download', name, utf8} / {type: 'delete', name}
//   {type: 'upload', name, bytes}
//   {type: 'read-back', id, bytes}  what the run would do with a line being
//       typed (its CP932 bytes, without a newline)
//   {type: 'help'}                  nuruka's command reference
// Messages to the page:
//   {type: 'waiting'}       another tab has the files; waiting for it to end
//   {type: 'started'}       a run has started
//   {type: 'out', bytes, typed}  the transcript: bytes nuruka showed, and
//                           the typed lines among them, [offset, text]
//                           for a line shown before bytes[offset]
//   {type: 'idle'}          every typed line has been run
//   {type: 'ended', status} the run has ended with this exit status
//   {type: 'files', files: [{name, size, mtime}]}
//   {type: 'saving'} / {type: 'saved', error}
//   {type: 'file', name, bytes, utf8}       a download (utf8 as asked)
//   {type: 'read-back', id, warn, text}  the answer to the request `id`:
//                           whether the line does something other than it
//                           looks, and the words to show
//   {type: 'help', text}    the command reference (nuruka_help)
//   {type: 'notice', text}  a message for the player
//   {type: 'failed', text}  nuruka cannot go on in this page
//
// The working directory is an Emscripten IDBFS mount: files in memory,
// copied to IndexedDB after every command, and back when the page loads.
// One tab at a time holds it (a Web Lock), as two runs writing one
// directory from two copies of it would undo each other's files.
//
// A scratch worker (self.nurukaScratch, a page in a room, whose runs are on
// the server) keeps its directory in memory only: it neither loads nor
// saves the page's files, nor waits for their lock.
'use strict';

importScripts(self.nurukaScripts.createScriptURL('nuruka.js'));

const kDirectory = '/nuruka';
const kUploadLimit = 16 * 1024 * 1024;  // bytes; files_panel.js says so first
// A batch of typed lines (a pasted script) runs in slices of this many
// milliseconds, with the page's other requests between them.
const kSliceMs = 50;
// Files are saved after every slice, but while a batch runs at most this
// often: a save copies every changed file whole, the growing play log too.
const kSaveEveryMs = 1000;
// Output is sent at once when this much has gathered (a long roll).
const kSendBytes = 256 * 1024;

let nuruka = null;     // the Emscripten module
let running = false;   // whether a run goes on
// Typed lines not yet fed: {texts, bytes, next, at, pointer}, the batches
// as they came, with the next line's index and byte offset, and the bytes'
// copy in the WebAssembly memory.
const batches = [];
// The transcript not yet sent: bytes shown in out[0, outSize), and the
// typed lines among them (see the 'out' message).
let out = new Uint8Array(kSendBytes);
let outSize = 0;
let typed = [];

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

function sendOutput() {
  if (outSize === 0 && typed.length === 0) return;
  const bytes = out.slice(0, outSize);
  post({type: 'out', bytes, typed}, [bytes.buffer]);
  outSize = 0;
  typed = [];
}

// What nuruka shows, as a view of its memory: copied at once.
function onOutput(bytes) {
  if (outSize + bytes.length > out.length) {
    const bigger = new Uint8Array(Math.max(out.length * 2, outSize + bytes.length));
    bigger.set(out.subarray(0, outSize));
    out = bigger;
  }
  out.set(bytes, outSize);
  outSize += bytes.length;
  if (outSize >= kSendBytes) sendOutput();
}

// ---- files

function pathOf(name) {
  return kDirectory + '/' + name;
}

// A name the working directory can hold: one plain file name.
function plainName(name) {
  return typeof name === 'string' && name.length > 0 && name.length <= 255 &&
    name !== '.' && name !== '..' && !/[/\\\0]/.test(name);
}

function listFiles() {
  const files = [];
  for (const name of nuruka.FS.readdir(kDirectory)) {
    if (name === '.' || name === '..') continue;
    const stat = nuruka.FS.stat(pathOf(name));
    if (nuruka.FS.isFile(stat.mode)) {
      files.push({name, size: stat.size, mtime: stat.mtime.getTime()});
    }
  }
  files.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  post({type: 'files', files});
}

// IndexedDB is written after every command; a save asked for while one is
// under way follows it, so the last state always reaches it.
let saving = false;
let saveAgain = false;
let lastSave = 0;
function save() {
  if (self.nurukaScratch) return;
  if (saving) {
    saveAgain = true;
    return;
  }
  saving = true;
  saveAgain = false;
  lastSave = performance.now();
  post({type: 'saving'});
  nuruka.FS.syncfs(false, (error) => {
    saving = false;
    if (saveAgain) {
      save();
    } else {
      post({type: 'saved', error: error ? String(error) : ''});
    }
  });
}

function afterFileChange() {
  listFiles();
  save();
}

// ---- the run

function dropBatches() {
  for (const batch of batches) {
    if (batch.pointer) nuruka._free(batch.pointer);
  }
  batches.length = 0;
}

function startRun() {
  const size = nuruka.lengthBytesUTF8(kDirectory) + 1;
  const directory = nuruka._malloc(size);
  nuruka.stringToUTF8(kDirectory, directory, size);
  running = nuruka._nuruka_start(directory) === 1;
  nuruka._free(directory);
  post({type: 'started'});
  finishSlice();
}

function finishSlice() {
  sendOutput();
  if (!running) {
    dropBatches();  // as a console program that has exited reads no more
    post({type: 'ended', status: nuruka._nuruka_status()});
  }
  listFiles();
  if (batches.length === 0 || performance.now() - lastSave >= kSaveEveryMs) save();
}

// Feeds typed lines for a slice of time.
function pump() {
  const start = performance.now();
  slice: while (running && batches.length > 0) {
    const batch = batches[0];
    if (!batch.pointer) {
      batch.pointer = nuruka._malloc(batch.bytes.length);
      nuruka.HEAPU8.set(batch.bytes, batch.pointer);
    }
    while (running && batch.next < batch.texts.length) {
      const end = batch.bytes.indexOf(0x0a, batch.at) + 1;
      if (end === 0) {  // no line left: page.js sends none such
        batch.next = batch.texts.length;
        break;
      }
      typed.push([outSize, batch.texts[batch.next++]]);
      running = nuruka._nuruka_feed(batch.pointer + batch.at, end - batch.at) === 1;
      batch.at = end;
      if (performance.now() - start >= kSliceMs) break slice;
    }
    if (batch.next === batch.texts.length) {
      nuruka._free(batch.pointer);
      batches.shift();
    }
  }
  finishSlice();
  if (running && batches.length > 0) {
    yieldThen(pump);
  } else {
    post({type: 'idle'});
  }
}

// Lets the worker take its other messages, then goes on (a MessageChannel
// message is not held back as a nested timeout would be).
const yieldChannel = new MessageChannel();
let afterYield = null;
yieldChannel.port1.onmessage = () => afterYield();
function yieldThen(next) {
  afterYield = next;
  yieldChannel.port2.postMessage(null);
}

// ---- requests from the page

const handlers = {
  'lines': (message) => {
    // A scratch run follows a room's, where the line after an end starts
    // a new run.
    if (!running && self.nurukaScratch && batches.length === 0) startRun();
    if (!running || !(message.bytes instanceof Uint8Array) ||
        !Array.isArray(message.texts)) {
      return;
    }
    const idle = batches.length === 0;
    batches.push({texts: message.texts, bytes: message.bytes, next: 0, at: 0, pointer: 0});
    if (idle) pump();
  },
  'new-run': () => {
    if (running) return;
    startRun();
  },
  'download': (message) => {
    if (!plainName(message.name)) return;
    let bytes;
    try {
      bytes = nuruka.FS.readFile(pathOf(message.name));
    } catch (e) {
      post({type: 'notice', text: `「${message.name}」はもうありません。`});
      listFiles();
      return;
    }
    post({type: 'file', name: message.name, bytes, utf8: Boolean(message.utf8)},
      [bytes.buffer]);
  },
  'delete': (message) => {
    if (!plainName(message.name)) return;
    try {
      nuruka.FS.unlink(pathOf(message.name));
    } catch (e) {
      // already gone: the list below shows it
    }
    afterFileChange();
  },
  // Between two slices of a long roll too: the state it reads is the run's
  // as it stands, and the read-back is asked again once the run is idle.
  'read-back': (message) => {
    const bytes = message.bytes;
    if (!(bytes instanceof Uint8Array)) return;
    if (!running) {  // nothing will read the line
      post({type: 'read-back', id: message.id, warn: false, text: ''});
      return;
    }
    const pointer = nuruka._malloc(Math.max(1, bytes.length));
    nuruka.HEAPU8.set(bytes, pointer);
    const answer = nuruka.UTF8ToString(nuruka._nuruka_read_back(pointer, bytes.length));
    nuruka._free(pointer);
    post({type: 'read-back', id: message.id, warn: answer[0] === '!', text: answer.slice(1)});
  },
  'help': () => {
    post({type: 'help', text: nuruka.UTF8ToString(nuruka._nuruka_help())});
  },
  'upload': (message) => {
    const bytes = message.bytes;
    if (!plainName(message.name) || !(bytes instanceof Uint8Array)) {
      post({type: 'notice', text: 'このファイル名は使えません。'});
      return;
    }
    if (bytes.length > kUploadLimit) {
      post({type: 'notice', text: `「${message.name}」は大きすぎます。`});
      return;
    }
    nuruka.FS.writeFile(pathOf(message.name), bytes);
    afterFileChange();
  },
};

// Requests that arrive before nuruka is ready wait for it, in order.
const early = [];
function onRequest(event) {
  if (nuruka === null) {
    early.push(event.data);
    return;
  }
  handle(event.data);
}

function handle(message) {
  const handler = handlers[message && message.type];
  if (!handler) return;
  try {
    handler(message);
  } catch (e) {
    fail(e);
  }
}

function fail(error) {
  running = false;
  batches.length = 0;
  post({type: 'failed', text: String(error && error.message || error)});
}

self.onmessage = onRequest;

// The files belong to one tab at a time: wait for the lock, saying so if
// another tab holds it.  Browsers without Web Locks go without.
function holdFiles() {
  if (!self.navigator.locks || self.nurukaScratch) return Promise.resolve();
  return new Promise((resolve) => {
    let held = false;
    const timer = setTimeout(() => {
      if (!held) post({type: 'waiting'});
    }, 300);
    self.navigator.locks.request('nuruka-files', () => {
      held = true;
      clearTimeout(timer);
      resolve();
      return new Promise(() => {});  // held as long as the worker lives
    });
  });
}

function loadFiles(module) {
  module.FS.mkdir(kDirectory);
  if (self.nurukaScratch) return Promise.resolve();
  module.FS.mount(module.FS.filesystems.IDBFS, {}, kDirectory);
  return new Promise((resolve) => {
    module.FS.syncfs(true, (error) => {
      if (error) {
        post({type: 'notice', text: 'このブラウザーではファイルを保存できません' +
          '（IndexedDB が使えません）。ファイルはこのページを閉じると消えます。'});
      }
      resolve();
    });
  });
}

async function main() {
  try {
    // The engine compiles while the lock is awaited.
    const [module] = await Promise.all([createNuruka({onOutput}), holdFiles()]);
    await loadFiles(module);
    nuruka = module;
    startRun();
    while (early.length > 0) handle(early.shift());
  } catch (e) {
    fail(e);
  }
}

main();
