#!/usr/bin/env python3
"""Times the page (build/web/page) in headless Chromium: check of a rip against reading the same
File with Blob.stream() in the same page, the renderer's peak resident memory through an extract,
and how soon the first report of a 5 s stream shows after it is picked. The input looks real: a
CD-rate stream from ffmpeg's DTS encoder (10 seconds, repeated to the size asked), wrapped by
wavwrap, as a rip read 667 samples early and cut to whole sectors, on a memory-backed file
system. Runs alternate (check, read, check, read, ...); the ratio is the median of the per-pair
ratios. Not a test: it never fails on a slow result.

    bench/page.py [--check-mib 256] [--extract-mib 512] [--runs 5] [--page build/web/page]
                  [--bin build/release/bin] [--work /dev/shm]"""

import argparse
import asyncio
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

SECTOR = 2352
READ_ALONE = """(async () => {
  const file = document.getElementById('files').files[0];
  const start = performance.now();
  const reader = file.stream().getReader();
  let bytes = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    bytes += value.length;
  }
  return [performance.now() - start, bytes];
})()"""


def wave_header(data_bytes):
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" +
            struct.pack("<I", data_bytes))


def make_rip(work, wavwrap, mib, name):
    """A rip of `mib` MiB of stream, and its path; the 10 s piece is made once."""
    piece = os.path.join(work, "piece.dts")
    if not os.path.exists(piece):
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                        "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-ac", "2",
                        "-c:a", "dca", "-strict", "-2", "-b:a", "1234800", piece], check=True)
        subprocess.run([wavwrap, piece], check=True, stdout=subprocess.DEVNULL)
    with open(piece + ".wav", "rb") as f:
        wave = f.read()
    data = wave[wave.index(b"data") + 8:]
    count = max(1, mib * 1024 * 1024 * 8 // 7 // len(data))
    size = 667 * 4 + count * len(data)
    size += (SECTOR - size % SECTOR) % SECTOR
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(wave_header(size))
        f.write(bytes(667 * 4))
        for _ in range(count):
            f.write(data)
        f.write(bytes(size - 667 * 4 - count * len(data)))
    return path


def make_stream(work):
    path = os.path.join(work, "five.dts")
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=44100:duration=5", "-ac", "6",
                    "-c:a", "dca", "-strict", "-2", "-b:a", "1234800", path], check=True)
    return path


async def marks(browser, name):
    return await browser.evaluate(
        "performance.getEntriesByName('%s').map(e => e.startTime)" % name)


async def pick_and_wait(browser, path):
    """Picks `path` (which starts a check) and waits for the run's end; the time from the pick
    to the first report and to the end, in ms."""
    # The same file picked again is a change only once the input is emptied.
    await browser.evaluate("performance.clearMarks(); document.body.dataset.state = 'idle';"
                           " document.getElementById('files').value = ''")
    await browser.set_files("#files", [path])
    await browser.wait_for("['done', 'error'].includes(document.body.dataset.state)",
                           timeout=600, interval=0.005)
    picked = (await marks(browser, "dtscd-picked"))[-1]
    first = await marks(browser, "dtscd-first-report")
    end = (await marks(browser, "dtscd-run-end"))[-1]
    return (first[-1] - picked if first else None), end - picked


def peak_rss(pids):
    """The largest peak resident memory (VmHWM) among `pids`, in MB."""
    peak = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]) * 1024)
        except OSError:
            pass
    return peak / 1e6


async def with_browser(page, work, step):
    server, url = cdp.serve(page)
    browser = cdp.Browser(downloads=os.path.join(work, "downloads"))
    try:
        await browser.start()
        await browser.navigate(url + "index.html")
        return await step(browser)
    finally:
        await browser.close()
        server.shutdown()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check-mib", type=int, default=256)
    parser.add_argument("--extract-mib", type=int, default=512)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--page", default="build/web/page")
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--work", default="/dev/shm")
    options = parser.parse_args()
    page = os.path.abspath(options.page)
    wavwrap = os.path.join(os.path.abspath(options.bin), "wavwrap")
    work = tempfile.mkdtemp(prefix="dtscd-page-bench.", dir=options.work)
    try:
        rip = make_rip(work, wavwrap, options.check_mib, "check.wav")
        stream = make_stream(work)

        async def check(browser):
            await pick_and_wait(browser, stream)  # the module loaded and warm
            checks, reads, ratios = [], [], []
            for _ in range(options.runs):
                _, checked = await pick_and_wait(browser, rip)
                read, bytes_read = await browser.evaluate(READ_ALONE, timeout=600)
                assert bytes_read == os.path.getsize(rip)
                checks.append(checked)
                reads.append(read)
                ratios.append(checked / read)
            # What was timed is a whole check: the report is dtscd's own.
            shown = await browser.evaluate("document.getElementById('report').textContent")
            native = subprocess.run([os.path.join(os.path.abspath(options.bin), "dtscd"),
                                     "check", os.path.basename(rip)], cwd=work,
                                    capture_output=True).stdout.decode()
            if shown != native:
                print("the page's report differs from dtscd check's:\n" + shown + native)
            return checks, reads, ratios

        checks, reads, ratios = await with_browser(page, work, check)
        size = os.path.getsize(rip) / 1e6
        print("check of a %d MiB rip (%.0f MB): %.0f ms (median; %s), Blob.stream() alone %.0f ms"
              " (%s): %.0f and %.0f MB/s; median ratio %.2f (%s)" %
              (options.check_mib, size, statistics.median(checks),
               ", ".join("%.0f" % c for c in checks), statistics.median(reads),
               ", ".join("%.0f" % r for r in reads), size * 1000 / statistics.median(checks),
               size * 1000 / statistics.median(reads), statistics.median(ratios),
               ", ".join("%.2f" % r for r in ratios)))

        # Music, or noise: no stream, so every search looks at every byte (the sync search's
        # SIMD128 path, the bursts and the search off the grid).
        noise = os.path.join(work, "noise.wav")
        with open(noise, "wb") as f:
            f.write(wave_header(options.check_mib * 1024 * 1024))
            for _ in range(options.check_mib):
                f.write(os.urandom(1024 * 1024))

        async def check_noise(browser):
            await pick_and_wait(browser, stream)
            checks, reads = [], []
            for _ in range(options.runs):
                checks.append((await pick_and_wait(browser, noise))[1])
                reads.append((await browser.evaluate(READ_ALONE, timeout=600))[0])
            return checks, reads

        checks, reads = await with_browser(page, work, check_noise)
        size = os.path.getsize(noise) / 1e6
        print("check of %d MiB of noise in a WAVE file: %.0f ms (median; %s), %.0f MB/s;"
              " Blob.stream() alone %.0f ms" %
              (options.check_mib, statistics.median(checks), ", ".join("%.0f" % c for c in checks),
               size * 1000 / statistics.median(checks), statistics.median(reads)))
        os.remove(noise)

        async def first_report(browser):
            cold, _ = await pick_and_wait(browser, stream)
            warm = [(await pick_and_wait(browser, stream))[0] for _ in range(options.runs)]
            return cold, warm

        cold, warm = await with_browser(page, work, first_report)
        print("first report of a 5 s stream after the pick: %.0f ms on a page just loaded, then"
              " %.0f ms (median; %s)" % (cold, statistics.median(warm),
                                         ", ".join("%.0f" % w for w in warm)))

        os.remove(rip)
        big = make_rip(work, wavwrap, options.extract_mib, "extract.wav")

        async def extract(browser):
            await pick_and_wait(browser, big)  # picking checks it first
            checked = peak_rss(browser.renderer_pids())
            await browser.evaluate("document.body.dataset.state = 'idle'")
            start = time.monotonic()
            await browser.evaluate("document.getElementById('extract').click()")
            await browser.wait_for("['done', 'error'].includes(document.body.dataset.state)",
                                   timeout=900, interval=0.02)
            took = time.monotonic() - start
            state = await browser.evaluate("document.body.dataset.state")
            outputs = await browser.evaluate(
                "[...document.querySelectorAll('#outputs a')].map(a => a.textContent)")
            return checked, peak_rss(browser.renderer_pids()), took, state, outputs

        checked, extracted, took, state, outputs = await with_browser(page, work, extract)
        print("extract of a %d MiB rip: %s in %.1f s (%s); the renderer's peak resident memory"
              " %.0f MB (%.0f MB after the check that picking it ran)" %
              (options.extract_mib, state, took, ", ".join(outputs), extracted, checked))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    asyncio.run(main())
