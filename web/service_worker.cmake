# Writes the page's service worker (sw.js) from its template, with the digest of every file it
# keeps for offline use in place of @PAGE_VERSION@. Run by the build (cmake -P).
set(digests "")
foreach(name index.html icon.svg page.css page.js worker.js dtscd.js dtscd.wasm)
  file(SHA256 ${PAGE_DIR}/${name} digest)
  string(APPEND digests "${digest}")
endforeach()
string(SHA256 PAGE_VERSION "${digests}")
string(SUBSTRING "${PAGE_VERSION}" 0 16 PAGE_VERSION)
configure_file(${TEMPLATE} ${PAGE_DIR}/sw.js @ONLY)
