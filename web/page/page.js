// The page: the files picked or dropped, handed to the worker for a run of check or extract; what
// the run prints shown as dtscd prints it (the report, or its JSON, and the messages), and each
// output offered as a download. document.body.dataset.state says where a run is: working, then
// done (whatever the verdict) or error (it could not run).
'use strict';

// Past this many bytes a run shows its progress and can be cancelled.
const SHOW_PROGRESS = 4 * 1024 * 1024;
// ?outputs=blob keeps extract's outputs in Blobs, as where the browser has no sync access
// handles of its origin-private file system (the page's test covers that way too).
const BLOBS = new URLSearchParams(location.search).get('outputs') === 'blob';

// What each of dtscd's exit statuses says, after a check and after an extract.
const CHECKED = {
  0: 'Every file is CD-ready.',
  1: 'Done: not every file is CD-ready.',
  3: 'Done: frames of some file do not come out whole.',
};
const EXTRACTED = {
  0: 'Done: every output holds its whole stream.',
  1: 'Done, but some file could not be done: see the messages.',
  3: 'Done: some file lacked frames, and its outputs hold the whole ones.',
};

const $ = (id) => document.getElementById(id);
let picked = [];  // {file, path}
let worker = null;
let nextRun = 1;
let current = null;  // {id, verb, text, json, messages, outputs}
let urls = [];

function setState(state) {
  document.body.dataset.state = state;
}

function say(text) {
  $('status').textContent = text;
}

function showReport() {
  if (current === null) return;
  $('report').textContent = $('json').checked ? current.json : current.text;
}

function clearOutputs() {
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  $('outputs').replaceChildren();
}

function sizeText(bytes) {
  if (bytes < 1024) return bytes + ' bytes';
  if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + ' KiB';
  return (bytes / 1024 / 1024).toFixed(1) + ' MiB';
}

function addOutput(name, blob) {
  const url = URL.createObjectURL(blob);
  urls.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = name.slice(name.lastIndexOf('/') + 1);
  link.textContent = name;
  const item = document.createElement('li');
  item.append(link, ' (' + sizeText(blob.size) + ')');
  $('outputs').append(item);
}

function onMessage(event) {
  const m = event.data;
  if (current === null || m.run !== current.id) return;  // a cancelled run's last words
  switch (m.kind) {
    case 'command':
      $('command').querySelector('code').textContent = m.text;
      $('command').hidden = false;
      break;
    case 'text':
      if (current.text === '') performance.mark('dtscd-first-report');
      current.text += m.text;
      showReport();
      break;
    case 'json':
      current.json += m.text;
      showReport();
      break;
    case 'message':
      $('messages').textContent += m.text;
      break;
    case 'progress':
      $('progress').max = Math.max(1, m.total);
      $('progress').value = m.done;
      break;
    case 'output':
      addOutput(m.name, m.blob);
      break;
    case 'done':
      finish('done', (current.verb === 'check' ? CHECKED : EXTRACTED)[m.status] || 'Done.');
      break;
    case 'cancelled':
      finish('error', 'Cancelled; nothing written.');
      break;
    case 'error':
      $('messages').textContent += 'The run failed: ' + m.text + '\n';
      finish('error', 'The run failed.');
      break;
  }
}

function finish(state, words) {
  performance.mark('dtscd-run-end');
  $('working').hidden = true;
  say(words);
  current.finished = true;
  setState(state);
}

function startWorker() {
  try {
    worker = new Worker('worker.js');
  } catch (e) {
    worker = null;
    return false;
  }
  worker.onmessage = onMessage;
  worker.onerror = (e) => {
    if (current !== null && !current.finished) {
      $('messages').textContent += 'The worker failed: ' + (e.message || 'it could not start') + '\n';
      finish('error', 'The run failed.');
    }
    worker = null;
  };
  return true;
}

function run(verb) {
  if (current !== null && !current.finished && worker !== null) worker.postMessage({cancel: current.id});
  current = {id: nextRun++, verb, text: '', json: '', finished: false};
  setState('working');
  $('report').textContent = '';
  $('messages').textContent = '';
  $('command').hidden = true;
  clearOutputs();
  if (picked.length === 0) {
    $('messages').textContent = 'Pick the files first.\n';
    finish('error', 'No files.');
    return;
  }
  if (worker === null && !startWorker()) {
    $('messages').textContent =
      'This page needs to be served over http (python3 -m http.server -d build/web/page), ' +
      'not opened from a file.\n';
    finish('error', 'The page cannot run here.');
    return;
  }
  const total = picked.reduce((sum, p) => sum + p.file.size, 0);
  $('progress').value = 0;
  $('working').hidden = total <= SHOW_PROGRESS;
  say(verb === 'check' ? 'Checking…' : 'Extracting…');
  worker.postMessage({
    id: current.id, verb, join: $('join').checked, blobs: BLOBS,
    files: picked.map((p) => p.file), paths: picked.map((p) => p.path),
  });
}

// Each pick, the first report of each run and each run's end leave a mark of the User Timing
// API (dtscd-picked, dtscd-first-report, dtscd-run-end), for the benchmarks to read.
function pick(list) {
  performance.mark('dtscd-picked');
  picked = list;
  $('picked').textContent = list.length === 0 ? '' :
    list.length + (list.length === 1 ? ' file: ' : ' files: ') + list.map((p) => p.path).join(', ');
  if (list.length > 0) run('check');
}

function fromInput(input) {
  return [...input.files].map((file) => ({file, path: file.webkitRelativePath || file.name}));
}

// Every file under a dropped entry, with its path from the entry.
async function entryFiles(entry, into) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    into.push({file, path: entry.fullPath.replace(/^\//, '')});
    return;
  }
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const e of batch) await entryFiles(e, into);
  }
}

async function onDrop(event) {
  event.preventDefault();
  $('drop').classList.remove('over');
  const items = [...event.dataTransfer.items].filter((i) => i.kind === 'file');
  const entries = items.map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry());
  const list = [];
  if (entries.every((e) => e)) {
    for (const e of entries) await entryFiles(e, list);
  } else {
    for (const file of event.dataTransfer.files) list.push({file, path: file.name});
  }
  pick(list);
}

function setUp() {
  $('files').addEventListener('change', () => pick(fromInput($('files'))));
  $('folder').addEventListener('change', () => pick(fromInput($('folder'))));
  $('check').addEventListener('click', () => run('check'));
  $('extract').addEventListener('click', () => run('extract'));
  $('json').addEventListener('change', showReport);
  $('cancel').addEventListener('click', () => {
    if (current !== null && !current.finished) worker.postMessage({cancel: current.id});
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', onDrop);
  // The page's own files, kept for use offline.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  startWorker();
}

setUp();
