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

// The outputs of extract: files of the origin-private file system, written through sync access
// handles (the module's bytes go straight to disk, so a run's memory does not grow with its
// outputs), each run's in a folder of its own; or Blobs where the browser has no such handles.
const FOLDER = 'dtscd-outputs';
const BLOB_PART = 16 * 1024 * 1024;
const canSync = typeof FileSystemSyncAccessHandle !== 'undefined' && navigator.storage &&
  typeof navigator.storage.getDirectory === 'function';

async function outputsFolder() {
  const root = await navigator.storage.getDirectory();
  return root.getDirectoryHandle(FOLDER, {create: true});
}

// Removes what earlier runs left (their downloads are gone from the page by now).
async function clearOutputs() {
  if (!canSync) return;
  try {
    const folder = await outputsFolder();
    const names = [];
    for await (const name of folder.keys()) names.push(name);
    for (const name of names) {
      await folder.removeEntry(name, {recursive: true}).catch(() => {});
    }
  } catch (e) {
    // Nothing kept, or no storage: nothing to remove.
  }
}

function failure(e) {
  return e && e.name === 'QuotaExceededError' ? -2 : -1;
}

async function pageOutputOpen() {
  const r = run;
  const id = r.nextOutput++;
  try {
    if (!r.blobs) {
      if (r.folder === null) {
        r.folder = await (await outputsFolder()).getDirectoryHandle('run-' + r.id, {create: true});
      }
      const handle = await r.folder.getFileHandle('output-' + id, {create: true});
      const access = await handle.createSyncAccessHandle();
      r.outputs.set(id, {handle, access, at: 0});
    } else {
      r.outputs.set(id, {blob: new Blob([]), parts: [], pending: 0});
    }
    return id;
  } catch (e) {
    return failure(e);
  }
}

function pageOutputAppend(id, bytes, length) {
  const o = run.outputs.get(id);
  try {
    if (o.access) {
      const n = o.access.write(module.HEAPU8.subarray(bytes, bytes + length), {at: o.at});
      o.at += n;
      return n === length ? 0 : -2;
    }
    o.parts.push(module.HEAPU8.slice(bytes, bytes + length));
    o.pending += length;
    if (o.pending >= BLOB_PART) {
      o.blob = new Blob([o.blob, ...o.parts]);
      o.parts = [];
      o.pending = 0;
    }
    return 0;
  } catch (e) {
    return failure(e);
  }
}

async function pageOutputPublish(id, name) {
  const o = run.outputs.get(id);
  let blob;
  if (o.access) {
    o.access.flush();
    o.access.close();
    blob = await o.handle.getFile();
  } else {
    blob = new Blob([o.blob, ...o.parts]);
  }
  post('output', {name, blob});
}

function pageOutputDiscard(id) {
  const o = run.outputs.get(id);
  if (o === undefined) return;
  if (o.access) {
    o.access.close();
    run.folder.removeEntry('output-' + id).catch(() => {});
  }
  run.outputs.delete(id);
}

const STREAMS = ['text', 'json', 'message', 'command'];

const moduleArg = {
  pageRead,
  pageCancelled: () => run !== null && run.cancelled,
  pagePrint: (stream, text) => post(STREAMS[stream], {text}),
  pageOutputOpen, pageOutputAppend, pageOutputPublish, pageOutputDiscard,
};
let module = null;
let ready = createDtscd(moduleArg).then((m) => { module = m; });

// Runs `request` ({id, verb, files, paths, join}) to its end.
async function start(request) {
  run = {
    id: request.id, files: request.files, cancelled: false, done: 0, shown: 0,
    turned: performance.now(), readers: request.files.map((f) => new ReadAhead(f)),
    total: request.files.reduce((sum, f) => sum + f.size, 0),
    outputs: new Map(), nextOutput: 0, folder: null, blobs: !canSync || request.blobs,
  };
  try {
    await ready;
    await clearOutputs();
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
