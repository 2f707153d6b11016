// The page's worker: runs nuruka (nuruka.js, the command engine compiled to
// WebAssembly, front/web/wasm/exports.cc) and keeps the run's working
// directory in the browser, so that a long roll never holds up the page.
//
// page.js starts it from a blob: URL, so that it takes the page's
// Content-Security-Policy (no connections), with self.nurukaScripts, the
// Trusted Types policy that names this folder's scripts.
//
// Messages from the page:
//   {type: 'lines', lines: [{text, bytes}]}  typed lines, in order: the text
//       shown as typed, and its CP932 bytes with the newline
//   {type: 'new-run'}                        a new run, once one has ended
//   {type: 'download', name} / {type: 'delete', name}
//   {type: 'upload', name, bytes}
// Messages to the page:
//   {type: 'waiting'}       another tab has the files; waiting for it to end
//   {type: 'started'}       a run has started
//   {type: 'out', parts}    the transcript in order: a string is a typed
//                           line, a Uint8Array bytes nuruka showed
//   {type: 'idle'}          every typed line has been run
//   {type: 'ended', status} the run has ended with this exit status
//   {type: 'files', files: [{name, size, mtime}]}
//   {type: 'saving'} / {type: 'saved', error}
//   {type: 'file', name, bytes}             a download
//   {type: 'notice', text}  a message for the player
//   {type: 'failed', text}  nuruka cannot go on in this page
//
// The working directory is an Emscripten IDBFS mount: files in memory,
// copied to IndexedDB after every command, and back when the page loads.
// One tab at a time holds it (a Web Lock), as two runs writing one
// directory from two copies of it would undo each other's files.
'use strict';

importScripts(self.nurukaScripts.createScriptURL('nuruka.js'));

const kDirectory = '/nuruka';
const kUploadLimit = 16 * 1024 * 1024;  // bytes; files_panel.js says so first
// A batch of typed lines (a pasted script) runs in slices of this many
// milliseconds, with the page's other requests and a save between them.
const kSliceMs = 30;
// Output is sent at once when this much has gathered (a long roll).
const kPartBytes = 256 * 1024;

let nuruka = null;     // the Emscripten module
let running = false;   // whether a run goes on
const queue = [];      // typed lines not yet fed
let parts = [];        // transcript parts not yet sent
let partBytes = 0;
let input = {pointer: 0, size: 0};  // the buffer typed lines are copied to

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

function sendParts() {
  if (parts.length === 0) return;
  const transfer = parts.filter((p) => typeof p !== 'string').map((p) => p.buffer);
  post({type: 'out', parts}, transfer);
  parts = [];
  partBytes = 0;
}

function onOutput(bytes) {
  parts.push(bytes);
  partBytes += bytes.length;
  if (partBytes >= kPartBytes) sendParts();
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
function save() {
  if (saving) {
    saveAgain = true;
    return;
  }
  saving = true;
  saveAgain = false;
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

function copyIn(bytes) {
  if (bytes.length > input.size) {
    if (input.pointer) nuruka._free(input.pointer);
    input.size = Math.max(bytes.length, 1024);
    input.pointer = nuruka._malloc(input.size);
  }
  nuruka.HEAPU8.set(bytes, input.pointer);
  return input.pointer;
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
  sendParts();
  if (!running) {
    queue.length = 0;  // as a console program that has exited reads no more
    post({type: 'ended', status: nuruka._nuruka_status()});
  }
  afterFileChange();
}

function pump() {
  const start = performance.now();
  while (running && queue.length > 0) {
    const line = queue.shift();
    parts.push(line.text);
    running = nuruka._nuruka_feed(copyIn(line.bytes), line.bytes.length) === 1;
    if (performance.now() - start >= kSliceMs) break;
  }
  finishSlice();
  if (running && queue.length > 0) {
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
    if (!running) return;
    const idle = queue.length === 0;
    for (const line of message.lines) queue.push(line);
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
    post({type: 'file', name: message.name, bytes}, [bytes.buffer]);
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
  queue.length = 0;
  post({type: 'failed', text: String(error && error.message || error)});
}

self.onmessage = onRequest;

// The files belong to one tab at a time: wait for the lock, saying so if
// another tab holds it.  Browsers without Web Locks go without.
function holdFiles() {
  if (!self.navigator.locks) return Promise.resolve();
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
    await holdFiles();
    const module = await createNuruka({onOutput});
    await loadFiles(module);
    nuruka = module;
    startRun();
    while (early.length > 0) handle(early.shift());
  } catch (e) {
    fail(e);
  }
}

main();
