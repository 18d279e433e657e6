#!/usr/bin/env python3
"""The page in headless Chromium against native dtscd: for a stream, an offset WAVE rip, its FLAC
and WavPack, and an album WAVE with its cue sheet (made here with ffmpeg, wavwrap, flac and
wavpack), the report the page shows (text and JSON) and its messages are what `dtscd check`
prints, and every file the page offers for download is, byte for byte and by name, what
`dtscd extract` writes; with a screenshot.

Usage: page_test.py PAGE_FOLDER DTSCD WAVWRAP [--screenshot FILE] [--work DIR]
Exits 77 (skipped) when chromium, ffmpeg, flac or wavpack is missing, unless WAVWRAP_REQUIRE_DECODER=1."""

import argparse
import asyncio
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SECTOR = 2352
FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAIL: " + what, file=sys.stderr)


def skip(why):
    if os.environ.get("WAVWRAP_REQUIRE_DECODER") == "1":
        print("FAIL: " + why + " (WAVWRAP_REQUIRE_DECODER=1)", file=sys.stderr)
        sys.exit(1)
    print("SKIP: " + why)
    sys.exit(77)


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)


def encode_stream(out, seconds, frequency):
    """A 5.1 DTS stream from ffmpeg's encoder at the CD's rate, a tone in each channel."""
    inputs = "".join("sine=frequency=%d:sample_rate=44100:duration=%s[c%d];" %
                     (frequency + 110 * i, seconds, i) for i in range(6))
    graph = inputs + "".join("[c%d]" % i for i in range(6)) + \
        "join=inputs=6:channel_layout=5.1(side)"
    made = run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_complex", graph,
                "-c:a", "dca", "-strict", "-2", "-ar", "44100", "-b:a", "1234800", out])
    if made.returncode != 0 or os.path.getsize(out) == 0:
        raise RuntimeError("ffmpeg made no stream: " + made.stderr.decode())


def wave_header(data_bytes):
    """The 44 bytes of a CD-audio WAVE file's header, as a ripper writes them."""
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" +
            struct.pack("<I", data_bytes))


def carriage(wavwrap, stream):
    """The data of wavwrap's WAVE file of `stream`: the stream in the 14-bit carriage."""
    made = run([wavwrap, stream])
    if made.returncode != 0:
        raise RuntimeError("wavwrap %s: %s" % (stream, made.stderr.decode()))
    with open(stream + ".wav", "rb") as f:
        wave = f.read()
    os.remove(stream + ".wav")
    data = wave.index(b"data")
    return wave[data + 8:]


def to_sector(data):
    return data + bytes((SECTOR - len(data) % SECTOR) % SECTOR)


def make_inputs(folder, wavwrap):
    """Each case: a folder of its own with its files; the files picked, and the files named to
    dtscd (a sheet's images go through the sheet)."""
    cases = []
    os.chdir(folder)
    encode_stream("one.dts", 5, 220)
    encode_stream("two.dts", 4.5, 330)
    one = carriage(wavwrap, "one.dts")
    two = carriage(wavwrap, "two.dts")

    def case(name, files, named, join=False):
        os.makedirs(name)
        for file_name, data in files.items():
            with open(os.path.join(name, file_name), "wb") as f:
                f.write(data)
        cases.append({"name": name, "folder": os.path.join(folder, name),
                      "picked": sorted(files), "named": named, "join": join})

    with open("one.dts", "rb") as f:
        stream = f.read()
    case("stream", {"tone.dts": stream}, ["tone.dts"])
    # A rip read 667 samples early, cut to whole sectors.
    rip = to_sector(bytes(667 * 4) + one)
    case("rip", {"rip.wav": wave_header(len(rip)) + rip}, ["rip.wav"])
    with open("rip.wav", "wb") as f:
        f.write(wave_header(len(rip)) + rip)
    made = run(["flac", "-s", "-f", "-o", "rip.flac", "rip.wav"])
    if made.returncode != 0:
        raise RuntimeError("flac: " + made.stderr.decode())
    with open("rip.flac", "rb") as f:
        case("flac", {"rip.flac": f.read()}, ["rip.flac"])
    made = run(["wavpack", "-q", "-y", "rip.wav", "-o", "rip.wv"])
    if made.returncode != 0:
        raise RuntimeError("wavpack: " + made.stderr.decode())
    with open("rip.wv", "rb") as f:
        case("wavpack", {"rip.wv": f.read()}, ["rip.wv"])
    # An album: two tracks with 2 s of silence between them, and its sheet.
    first = to_sector(one)
    image = first + bytes(150 * SECTOR) + to_sector(two)
    second = len(first) // SECTOR + 150
    sheet = ('PERFORMER "The Test"\r\nTITLE "Two Tones"\r\nFILE "album.wav" WAVE\r\n'
             '  TRACK 01 AUDIO\r\n    TITLE "One"\r\n    INDEX 01 00:00:00\r\n'
             '  TRACK 02 AUDIO\r\n    TITLE "Two"\r\n    INDEX 00 %02d:%02d:%02d\r\n'
             '    INDEX 01 %02d:%02d:%02d\r\n' %
             ((second - 150) // 75 // 60, (second - 150) // 75 % 60, (second - 150) % 75,
              second // 75 // 60, second // 75 % 60, second % 75))
    album = {"album.cue": sheet.encode(), "album.wav": wave_header(len(image)) + image}
    case("album", album, ["album.cue"])
    case("album-joined", album, ["album.cue"], join=True)
    # Two programmes in one WAVE file, split as dtscd splits them, and joined.
    both = one + bytes(2 * 44100 * 4) + two
    case("programmes", {"disc.wav": wave_header(len(both)) + both}, ["disc.wav"])
    case("programmes-joined", {"disc.wav": wave_header(len(both)) + both}, ["disc.wav"],
         join=True)
    return cases


async def page_run(browser, action, paths=None):
    """Starts a run (picking `paths` starts a check; else the button `action` is pressed) and
    waits for its end: the state it ended in."""
    await browser.evaluate("document.body.dataset.state = 'idle'")
    if paths is not None:
        await browser.set_files("#files", paths)
    else:
        await browser.evaluate("document.getElementById('%s').click()" % action)
    return await browser.wait_for(
        "['done', 'error'].includes(document.body.dataset.state) && document.body.dataset.state")


async def shown(browser, selector):
    return await browser.evaluate("document.querySelector('%s').textContent" % selector)


async def set_checkbox(browser, name, on):
    await browser.evaluate("(() => { const c = document.getElementById('%s');"
                           " if (c.checked !== %s) c.click(); })()" % (name, "true" if on else "false"))


async def check_case(browser, dtscd, case):
    name, folder = case["name"], case["folder"]
    picked = [os.path.join(folder, p) for p in case["picked"]]
    await set_checkbox(browser, "json", False)
    await set_checkbox(browser, "join", case["join"])
    state = await page_run(browser, "check", picked)
    text = await shown(browser, "#report")
    messages = await shown(browser, "#messages")
    await set_checkbox(browser, "json", True)
    json_text = await shown(browser, "#report")
    await set_checkbox(browser, "json", False)
    native = run([dtscd, "check"] + case["named"], cwd=folder)
    native_json = run([dtscd, "check", "--json"] + case["named"], cwd=folder)
    if state != "done":
        fail("%s: check ended %s: %s" % (name, state, messages))
    if text != native.stdout.decode():
        fail("%s: the report differs from dtscd check's:\n--- page\n%s--- dtscd\n%s" %
             (name, text, native.stdout.decode()))
    if json_text != native_json.stdout.decode():
        fail("%s: the JSON differs from dtscd check --json's:\n--- page\n%s--- dtscd\n%s" %
             (name, json_text, native_json.stdout.decode()))
    if messages != native.stderr.decode():
        fail("%s: the messages differ from dtscd check's: %r, %r" %
             (name, messages, native.stderr.decode()))
    command = await shown(browser, "#command code")
    expected = " ".join(["dtscd", "check"] + case["named"])
    if command != expected:
        fail("%s: the page says it is %r, not %r" % (name, command, expected))


async def extract_case(browser, dtscd, case, downloads):
    name, folder = case["name"], case["folder"]
    await set_checkbox(browser, "json", False)
    state = await page_run(browser, "extract")
    messages = await shown(browser, "#messages")
    report = await shown(browser, "#report")
    await set_checkbox(browser, "json", True)
    json_text = await shown(browser, "#report")
    await set_checkbox(browser, "json", False)
    links = await browser.evaluate(
        "[...document.querySelectorAll('#outputs a[download]')].map(a => a.download)")
    # dtscd extract in a copy of the folder: what it writes there.
    native_folder = tempfile.mkdtemp(prefix=os.path.basename(folder) + ".native.",
                                     dir=os.path.dirname(folder))
    shutil.copytree(folder, native_folder, dirs_exist_ok=True)
    before = set(os.listdir(native_folder))
    native = run([dtscd, "extract"] + (["--join"] if case["join"] else []) + case["named"],
                 cwd=native_folder)
    written = sorted(set(os.listdir(native_folder)) - before)
    # extract --json, in a copy of its own (the outputs above would be there already).
    json_folder = tempfile.mkdtemp(prefix=os.path.basename(folder) + ".json.",
                                   dir=os.path.dirname(folder))
    shutil.copytree(folder, json_folder, dirs_exist_ok=True)
    native_json = run([dtscd, "extract", "--json"] + (["--join"] if case["join"] else []) +
                      case["named"], cwd=json_folder)
    if report != native.stdout.decode():
        fail("%s: extract shows %r, dtscd prints %r" % (name, report, native.stdout.decode()))
    if json_text != native_json.stdout.decode():
        fail("%s: extract's JSON differs from dtscd extract --json's:\n--- page\n%s--- dtscd\n%s" %
             (name, json_text, native_json.stdout.decode()))
    if state != "done":
        fail("%s: extract ended %s: %s" % (name, state, messages))
    if messages != native.stderr.decode():
        fail("%s: extract's messages differ from dtscd's:\n--- page\n%s--- dtscd\n%s" %
             (name, messages, native.stderr.decode()))
    if not written:
        fail("%s: dtscd extract wrote nothing: %s" % (name, native.stderr.decode()))
    if sorted(links) != written:
        fail("%s: the page offers %s, dtscd wrote %s" % (name, sorted(links), written))
        return 0
    # Each download, through the link as a person clicks it.
    for i, link in enumerate(links):
        target = os.path.join(downloads, link)
        if os.path.exists(target):
            os.remove(target)
        await browser.evaluate("document.querySelectorAll('#outputs a[download]')[%d].click()" % i)
        await wait_for_file(target)
        with open(target, "rb") as f, open(os.path.join(native_folder, link), "rb") as g:
            if f.read() != g.read():
                fail("%s: the download %s differs from dtscd extract's" % (name, link))
        os.remove(target)
    return len(links)


async def wait_for_file(path, timeout=60):
    for _ in range(int(timeout / 0.05)):
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            return
        await asyncio.sleep(0.05)
    raise RuntimeError("no download of " + path)


async def cancel_case(browser, folder):
    """A large file (sparse: no disk, and zeros read fast) shows its progress, and a cancel ends
    the run at once: state error, nothing shown."""
    path = os.path.join(folder, "large.wav")
    size = 1 << 30
    with open(path, "wb") as f:
        f.write(wave_header(size))
        f.truncate(44 + size)
    await browser.evaluate("document.body.dataset.state = 'idle'")
    await browser.set_files("#files", [path])
    shows = await browser.evaluate("!document.getElementById('working').hidden")
    await browser.evaluate("document.getElementById('cancel').click()")
    state = await browser.wait_for(
        "['done', 'error'].includes(document.body.dataset.state) && document.body.dataset.state")
    status = await shown(browser, "#status")
    report = await shown(browser, "#report")
    if not shows:
        fail("cancel: a file of 1 GiB shows no progress")
    if state != "error" or not status.startswith("Cancelled") or report:
        fail("cancel: the run ended %s (%r), showing %r" % (state, status, report))
    os.remove(path)


async def keyboard_case(browser):
    """Tab reaches every control of the contract, in the page's order."""
    await browser.evaluate("document.activeElement.blur()")
    seen = []
    for _ in range(12):
        for kind in ("keyDown", "keyUp"):
            await browser.send("Input.dispatchKeyEvent", {"type": kind, "key": "Tab", "code": "Tab",
                                                          "windowsVirtualKeyCode": 9})
        seen.append(await browser.evaluate("document.activeElement.id"))
    wanted = ["files", "folder", "check", "extract", "json", "join", "report"]
    reached = [i for i in seen if i in wanted]
    if reached[:len(wanted)] != wanted:
        fail("Tab reaches %s, not %s" % (seen, wanted))


async def offline_case(browser, server, url, dtscd, case):
    """Once loaded, the page works with its server gone: the service worker serves its files."""
    await browser.evaluate("navigator.serviceWorker.ready.then(() => true)")
    server.shutdown()
    server.server_close()
    await browser.navigate(url + "index.html")
    controlled = await browser.evaluate("navigator.serviceWorker.controller !== null")
    if not controlled:
        fail("offline: the page reloaded without its service worker")
    await set_checkbox(browser, "join", False)
    await check_case(browser, dtscd, dict(case, name="offline " + case["name"]))


def outside(requests, url):
    """The requests that went anywhere but the page's folder (or its own blobs)."""
    return [r for r in requests if not r.startswith(url) and not r.startswith("blob:" + url[:-1])
            and not r.startswith("data:")]


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("dtscd")
    parser.add_argument("wavwrap")
    parser.add_argument("--screenshot")
    parser.add_argument("--work")
    parser.add_argument("--check-only", action="store_true")
    options = parser.parse_args()
    for tool in ("ffmpeg", "flac", "wavpack"):
        if shutil.which(tool) is None:
            skip("no " + tool)
    if cdp.chromium_path() is None:
        skip("no chromium")
    page = os.path.abspath(options.page)
    screenshot = options.screenshot and os.path.abspath(options.screenshot)
    dtscd = os.path.abspath(options.dtscd)
    wavwrap = os.path.abspath(options.wavwrap)
    work = options.work or tempfile.mkdtemp(prefix="dtscd-page.")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    work = os.path.abspath(work)
    cases = make_inputs(work, wavwrap)
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    # Served from the folder above, so that "the page's folder" is a folder of the site.
    server, site = cdp.serve(os.path.dirname(page))
    url = site + os.path.basename(page) + "/"
    browser = cdp.Browser(downloads=downloads)
    try:
        await browser.start()
        await browser.navigate(url + "index.html")
        for case in cases:
            await check_case(browser, dtscd, case)
            done = "checked"
            if not options.check_only:
                done += ", %d downloads" % await extract_case(browser, dtscd, case, downloads)
            print("page: %s: %s" % (case["name"], done))
        # Where the browser has no sync access handles, the outputs are Blobs: the same files.
        await browser.navigate(url + "index.html?outputs=blob")
        for case in cases:
            if case["name"] in ("album", "programmes"):
                await check_case(browser, dtscd, case)
                await extract_case(browser, dtscd, dict(case, name=case["name"] + " in Blobs"),
                                   downloads)
        print("page: the outputs in Blobs are the same files")
        await browser.navigate(url + "index.html")
        await keyboard_case(browser)
        print("page: Tab reaches every control")
        # What the page asked for in all those runs (a probe of the policy below adds its own).
        requests = list(browser.requests)
        await cancel_case(browser, work)
        print("page: a large file shows its progress and is cancelled")
        # The policy forbids what the page never does: a request elsewhere, even on this machine.
        blocked = await browser.evaluate("""new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.blockedURI));
          fetch('http://127.0.0.2:9/').catch(() => {});
          setTimeout(() => resolve(''), 5000);
        })""")
        if not blocked.startswith("http://127.0.0.2"):
            fail("the page's policy let a request go elsewhere")
        if screenshot:
            album = next(c for c in cases if c["name"] == "album")
            await set_checkbox(browser, "join", False)
            await page_run(browser, "check", [os.path.join(album["folder"], p)
                                              for p in album["picked"]])
            await browser.screenshot(screenshot)
        elsewhere = outside(requests, url)
        if not requests or elsewhere:
            fail("the page asked for what is not in its folder: %s" % elsewhere)
        print("page: %d requests, every one in the page's folder: %s" % (len(requests), " ".join(sorted(set(r[len(url):] for r in requests)))))
        await offline_case(browser, server, url, dtscd, cases[0])
        print("page: checked again with its server gone")
    finally:
        await browser.close()
        server.shutdown()
        server.server_close()
    if FAILURES:
        print("page: %d failures" % len(FAILURES), file=sys.stderr)
        return 1
    print("page: every report, message and download equals native dtscd's")
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
