// The page's workers: starting one, and talking to it.  nuruka runs in one
// (worker.js), the odds panel draws in another (odds_worker.js), and the
// verify panel checks exports in a third (verify_worker.js).
//
// A worker takes the page's Content-Security-Policy only when started from
// a blob: URL.  Each blob's script makes its worker's one Trusted Types
// policy, which allows two of this folder's scripts, the worker's own and
// its WebAssembly module's, and nothing else, and loads the first with it.
// The page's one policy allows those blobs and nothing else.
//
// Tested by front/web/test/web.test.mjs (its workers reach no other
// origin).

const workerBlobs = new Set();
const workerPolicy = window.trustedTypes ?
  window.trustedTypes.createPolicy('nuruka-worker', {
    createScriptURL: (u) => {
      if (!workerBlobs.has(u)) throw new TypeError('not a worker of nuruka');
      return u;
    },
  }) :
  {createScriptURL: (u) => u};

// Starts this folder's `script` in a worker that may load it and `module`
// and nothing else.  A scratch worker keeps its files in memory only, and
// leaves the page's saved files (and their lock) to the offline page.
export function startWorker(script, module, {scratch = false} = {}) {
  const base = new URL('./', document.baseURI).href;
  const source = `self.nurukaBase = ${JSON.stringify(base)};
self.nurukaScratch = ${scratch};
const allowed = ${JSON.stringify([script, module])};
const make = (name) => {
  if (!allowed.includes(name)) throw new TypeError(name);
  return self.nurukaBase + name;
};
self.nurukaScripts = self.trustedTypes ?
  self.trustedTypes.createPolicy('nuruka-worker', {createScriptURL: make}) :
  {createScriptURL: make};
importScripts(self.nurukaScripts.createScriptURL(${JSON.stringify(script)}));
`;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  workerBlobs.add(url);
  return new Worker(workerPolicy.createScriptURL(url));
}

// The call that sends `worker` a message, with the buffers in `transfer`
// handed over to it.
export function sendsTo(worker) {
  return (message, transfer) => worker.postMessage(message, transfer || []);
}

// Hands each message of `worker` to the handler its `type` names (a message
// of another type is dropped), and the worker's own failure to
// handlers.failed({text}).
export function listenTo(worker, handlers) {
  worker.addEventListener('message', (event) => {
    const handler = handlers[event.data && event.data.type];
    if (handler) handler(event.data);
  });
  worker.addEventListener('error', (event) => {
    handlers.failed({text: event.message || 'worker error'});
  });
}
