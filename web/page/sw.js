// The page's service worker: keeps the page's own files, so that it works offline once loaded,
// and serves every one of them with a Content-Security-Policy that lets the page (and its worker)
// load nothing but its own files. Written by the build, with the digest of those files in place of
// the version, so that a new build replaces what an old one kept.
'use strict';
const VERSION = 'dtscd-@PAGE_VERSION@';
const FILES = ['./', 'index.html', 'icon.svg', 'page.css', 'page.js', 'worker.js', 'dtscd.js', 'dtscd.wasm'];
const POLICY = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; " +
  "connect-src 'self'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; " +
  "frame-ancestors 'none'";

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(VERSION).then((cache) => cache.addAll(FILES))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== VERSION).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

function withPolicy(response) {
  if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
  const headers = new Headers(response.headers);
  headers.set('Content-Security-Policy', POLICY);
  headers.set('X-Content-Type-Options', 'nosniff');
  return new Response(response.body, {status: response.status, statusText: response.statusText,
                                      headers});
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(VERSION)
    .then((cache) => cache.match(request, {ignoreSearch: true}))
    .then((kept) => kept || fetch(request))
    .then(withPolicy));
});
