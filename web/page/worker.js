// The page's worker: runs dtscd's check and extract (the WebAssembly module, dtscd.js) on the
// files the page hands over, one run at a time, and posts back what the run prints, its progress,
// and its outputs. The module asks for the bytes of a file piece by piece (Module.pageRead); each
// piece is a slice of the File, read ahead while the module works on the one before, so that the
// module rarely waits and the worker's event loop turns between pieces (a cancel is heard there).
'use strict';
importScripts('dtscd.js');

// Slices of a file read at a time, and how many are read ahead.
const SLICE = 8 * 1024 * 1024;
const AHEAD = 3;
// How often the event loop is let turn, and progress posted, while the pieces come ready (ms).
const YIELD_MS = 40;
const PROGRESS_MS = 100;

let run = null;  // the run going on: {id, files, readers, total, done, cancelled, ...}

// One file read forward in slices, AHEAD of them asked for at a time.
class ReadAhead {
  constructor(file) {
    this.file = file;
    this.slices = [];  // {start, end, bytes: a promise of a Uint8Array}
    this.next = 0;
  }
  // The slice that holds `offset` (null past the end), the ones after it asked for.
  async at(offset) {
    while (this.slices.length > 0 && this.slices[0].end <= offset) this.slices.shift();
    if (this.slices.length === 0 || this.slices[0].start > offset) {
      this.slices = [];
      this.next = offset;
    }
    while (this.slices.length < AHEAD && this.next < this.file.size) {
      const start = this.next;
      const end = Math.min(this.file.size, start + SLICE);
      const bytes = this.file.slice(start, end).arrayBuffer().then((b) => new Uint8Array(b));
      bytes.catch(() => {});  // seen when it is waited for
      this.slices.push({start, end, bytes});
      this.next = end;
    }
    if (this.slices.length === 0) return null;
    const slice = this.slices[0];
    return {start: slice.start, bytes: await slice.bytes};
  }
}

// Lets the worker's event loop turn (a message port's task comes without a timer's delay).
const loop = new MessageChannel();
function turn() {
  return new Promise((resolve) => {
    loop.port1.onmessage = () => resolve();
    loop.port2.postMessage(0);
  });
}

function post(kind, fields) {
  self.postMessage(Object.assign({run: run.id, kind}, fields));
}

function progress(force) {
  const now = performance.now();
  if (!force && now - run.shown < PROGRESS_MS) return;
  run.shown = now;
  post('progress', {done: run.done, total: run.total});
}

// Up to `count` bytes of file `index` from `offset` into the module's memory at `destination`:
// how many (0 at the end), or -1 when the file cannot be read or the run was cancelled.
async function pageRead(index, offset, destination, count) {
  const r = run;
  if (performance.now() - r.turned > YIELD_MS) {
    r.turned = performance.now();
    await turn();
  }
  if (r.cancelled) return -1;
  let slice;
  try {
    slice = await r.readers[index].at(offset);
  } catch (e) {
    r.readError = String(e);
    return -1;
  }
  if (r.cancelled) return -1;
  if (slice === null) return 0;
  const from = offset - slice.start;
  const n = Math.min(count, slice.bytes.length - from);
  module.HEAPU8.set(slice.bytes.subarray(from, from + n), destination);
  r.done += n;
  progress(false);
  return n;
}

const STREAMS = ['text', 'json', 'message', 'command'];

const moduleArg = {
  pageRead,
  pageCancelled: () => run !== null && run.cancelled,
  pagePrint: (stream, text) => post(STREAMS[stream], {text}),
};
let module = null;
let ready = createDtscd(moduleArg).then((m) => { module = m; });

// Runs `request` ({id, verb, files, paths, join}) to its end.
async function start(request) {
  run = {
    id: request.id, files: request.files, cancelled: false, done: 0, shown: 0,
    turned: performance.now(), readers: request.files.map((f) => new ReadAhead(f)),
    total: request.files.reduce((sum, f) => sum + f.size, 0),
  };
  try {
    await ready;
    const encoder = new TextEncoder();
    const paths = request.paths.map((p) => encoder.encode(p + '\0'));
    const length = paths.reduce((sum, p) => sum + p.length, 0);
    const buffer = module._malloc(length + 1);
    let at = buffer;
    for (const p of paths) {
      module.HEAPU8.set(p, at);
      at += p.length;
    }
    let status;
    try {
      status = await module.ccall('page_' + request.verb, 'number', ['number', 'number', 'number'],
                                  [buffer, paths.length, request.join ? 1 : 0], {async: true});
    } finally {
      module._free(buffer);
    }
    progress(true);
    if (run.cancelled) post('cancelled', {});
    else post('done', {status});
  } catch (e) {
    post('error', {text: String(e && e.message || e)});
    // A module that failed midway is not used again.
    module = null;
    ready = createDtscd(moduleArg).then((m) => { module = m; });
  }
  run = null;
}

let queue = Promise.resolve();
self.onmessage = (event) => {
  const m = event.data;
  if (m.cancel !== undefined) {
    if (run !== null && run.id === m.cancel) run.cancelled = true;
    return;
  }
  queue = queue.then(() => start(m));
};
