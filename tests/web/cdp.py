"""A small client of Chromium's debugging protocol, for the page's tests and benchmarks: starts
Debian's chromium headless on a fresh profile, serves a folder over http on localhost, and sends
commands to one page (Target.attachToTarget, flat sessions) over python3-websockets."""

import asyncio
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import websockets


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """Serves `folder` on 127.0.0.1 (a free port) in a thread; returns the server and its URL."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def chromium_path():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """Headless Chromium and one page in it."""

    def __init__(self, profile=None, downloads=None):
        self.profile = profile or tempfile.mkdtemp(prefix="dtscd-page-profile.")
        self.downloads = downloads
        self.process = None
        self.ws = None
        self.session = None
        self.next_id = 1
        self.pending = {}
        self.events = asyncio.Queue()
        self.listeners = []
        self.reader = None

    async def start(self):
        path = chromium_path()
        if path is None:
            raise RuntimeError("no chromium on PATH")
        args = [path, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + self.profile,
                "--remote-debugging-port=0", "--window-size=1440,1000", "about:blank"]
        # Chromium's sandbox refuses to run as root.
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("chromium did not start its debugging port")
            await asyncio.sleep(0.05)
        await asyncio.sleep(0.05)
        port, browser_path = open(port_file).read().split()[:2]
        self.ws = await websockets.connect("ws://127.0.0.1:%s%s" % (port, browser_path),
                                           max_size=None, ping_interval=None)
        self.reader = asyncio.ensure_future(self._read())
        targets = await self.send("Target.getTargets", session=False)
        page = next(t for t in targets["targetInfos"] if t["type"] == "page")
        attached = await self.send("Target.attachToTarget",
                                   {"targetId": page["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        if self.downloads:
            await self.send("Browser.setDownloadBehavior",
                            {"behavior": "allow", "downloadPath": self.downloads,
                             "eventsEnabled": True}, session=False)
        # Every request of the page and of its workers, as the browser is about to send it.
        self.requests = []
        self.listeners.append(self._note_request)
        await self.send("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": False,
                                                 "flatten": True})
        await self.send("Network.enable")
        await self.send("Page.enable")
        await self.send("Runtime.enable")

    def _note_request(self, message):
        method = message.get("method")
        if method == "Network.requestWillBeSent":
            self.requests.append(message["params"]["request"]["url"])
        elif method == "Target.attachedToTarget":
            # A worker of the page: its requests too.
            session = message["params"]["sessionId"]
            asyncio.ensure_future(self._send_to(session, "Network.enable"))

    async def _send_to(self, session, method):
        number = self.next_id
        self.next_id += 1
        await self.ws.send(json.dumps({"id": number, "method": method, "params": {},
                                       "sessionId": session}))

    async def _read(self):
        async for text in self.ws:
            message = json.loads(text)
            if "id" in message:
                future = self.pending.pop(message["id"], None)
                if future is not None and not future.done():
                    future.set_result(message)
            else:
                for listener in list(self.listeners):
                    listener(message)
                await self.events.put(message)

    async def send(self, method, params=None, session=True, timeout=60):
        number = self.next_id
        self.next_id += 1
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        future = asyncio.get_running_loop().create_future()
        self.pending[number] = future
        await self.ws.send(json.dumps(message))
        reply = await asyncio.wait_for(future, timeout)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    async def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression in the page (a promise is waited for)."""
        result = await self.send("Runtime.evaluate",
                                 {"expression": expression, "returnByValue": True,
                                  "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    async def navigate(self, url):
        await self.send("Page.navigate", {"url": url})
        await self.wait_for("location.href === %s && document.readyState === 'complete'" %
                            json.dumps(url))

    async def wait_for(self, expression, timeout=120, interval=0.01):
        deadline = time.monotonic() + timeout
        while True:
            value = await self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise RuntimeError("waited %d s for %s" % (timeout, expression))
            await asyncio.sleep(interval)

    async def set_files(self, selector, paths):
        document = await self.send("DOM.getDocument")
        node = await self.send("DOM.querySelector",
                               {"nodeId": document["root"]["nodeId"], "selector": selector})
        await self.send("DOM.setFileInputFiles",
                        {"nodeId": node["nodeId"], "files": [os.path.abspath(p) for p in paths]})

    async def screenshot(self, path):
        # The page as far as it goes, no further, and no control in focus.
        await self.evaluate("document.activeElement && document.activeElement.blur()")
        height = await self.evaluate("document.documentElement.scrollHeight")
        width = await self.evaluate("document.documentElement.scrollWidth")
        shot = await self.send("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}})
        import base64
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def renderer_pids(self):
        """The process ids of chromium's renderers (the page and its worker run in one)."""
        parents = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
                # Chromium rewrites a child's arguments into one string: a substring, then.
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    args = f.read()
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            parents[int(entry)] = (ppid, b"--type=renderer" in args and b"--top-chrome-webui" not in args)
        pids = []
        for pid, (ppid, renderer) in parents.items():
            up = ppid
            while renderer and up > 1 and up in parents and up != self.process.pid:
                up = parents[up][0]
            if renderer and up == self.process.pid:
                pids.append(pid)
        return pids

    async def close(self):
        try:
            if self.ws is not None:
                await self.send("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        if self.process is not None:
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.reader is not None:
            self.reader.cancel()
        shutil.rmtree(self.profile, ignore_errors=True)
