"""A small driver for headless Chromium over the DevTools protocol on a pipe (no extra packages).

Chromium is started with --remote-debugging-pipe: requests go to its fd 3 and answers come from its
fd 4, each message a JSON object followed by a NUL byte. One page target is opened and attached
(flat sessions); console messages, uncaught exceptions and page titles are collected as they come.
"""

import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

# The graphics options that give WebGL2 (with float render targets) on a machine without a GPU:
# ANGLE over Mesa's llvmpipe through EGL.
GRAPHICS_FLAGS = ["--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist"]


class BrowserError(RuntimeError):
    pass


class Browser:
    def __init__(self, executable="/usr/bin/chromium", width=1400, height=900, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="lv-chromium-")
        r_child, self._write_fd = os.pipe()  # we write, Chromium reads (its fd 3)
        self._read_fd, w_child = os.pipe()   # Chromium writes (its fd 4), we read
        flags = [
            "--headless=new", "--no-sandbox", "--remote-debugging-pipe", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-extensions", "--mute-audio",
            "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={self.profile}",
            f"--window-size={width},{height}", *GRAPHICS_FLAGS, *extra_flags, "about:blank",
        ]

        def child_fds():
            os.dup2(r_child, 3)
            os.dup2(w_child, 4)

        # Chromium's own log goes to a file: a pipe nobody reads would fill and stop it.
        self.log_path = self.profile + ".log"
        self._log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([executable, *flags], stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=self._log, pass_fds=(3, 4), preexec_fn=child_fds)
        os.close(r_child)
        os.close(w_child)
        self._buffer = b""
        self._next_id = 0
        self._events = []
        self.console = []     # (type, text)
        self.exceptions = []  # text of uncaught exceptions
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page.enable", "Runtime.enable", "Log.enable"):
            self.call(domain, session=True)

    # --- the protocol ---------------------------------------------------------------------

    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            n = os.write(self._write_fd, data)
            data = data[n:]

    def _receive(self, timeout):
        end = time.monotonic() + timeout
        while b"\0" not in self._buffer:
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self._read_fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(self._read_fd, 1 << 20)
            if not chunk:
                raise BrowserError("Chromium closed the DevTools pipe" + self._stderr_tail())
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def _note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif method == "Runtime.exceptionThrown":
            d = params.get("exceptionDetails", {})
            self.exceptions.append(d.get("exception", {}).get("description") or d.get("text", "exception"))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            self.console.append((entry.get("level"), entry.get("text", "")))
        self._events.append(message)

    def call(self, method, params=None, session=False, timeout=120):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        self._send(message)
        end = time.monotonic() + timeout
        while True:
            answer = self._receive(max(0.0, end - time.monotonic()))
            if answer is None:
                raise BrowserError(f"no answer to {method} within {timeout} s")
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error'].get('message')}")
                return answer.get("result", {})
            self._note(answer)

    def pump(self, seconds):
        """Collects events for `seconds`."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            message = self._receive(left)
            if message is not None:
                self._note(message)

    # --- what the tests use ---------------------------------------------------------------

    def navigate(self, url):
        self.call("Page.navigate", {"url": url}, session=True)

    def evaluate(self, expression, timeout=120):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, session=True, timeout=timeout)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout, poll=0.25):
        """Waits until the page expression is truthy; returns its value (None on timeout)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                value = self.evaluate(expression)
            except BrowserError:  # the page is still being replaced by the next one
                value = None
            if value:
                return value
            self.pump(poll)
        return None

    def key(self, key, code, key_code):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": key_code}, session=True)

    def click(self, selector):
        box = self.evaluate(f"(() => {{ const r = document.querySelector({json.dumps(selector)})"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                   "clickCount": 1}, session=True)

    def screenshot(self, x, y, width, height):
        """PNG bytes of a region of the page, in CSS pixels at scale 1."""
        data = self.call("Page.captureScreenshot", {"format": "png", "clip": {"x": x, "y": y, "width": width,
                                                                             "height": height, "scale": 1}},
                         session=True)["data"]
        return base64.b64decode(data)

    def console_errors(self):
        return [text for kind, text in self.console if kind in ("error", "assert")] + self.exceptions

    def _stderr_tail(self):
        try:
            with open(self.log_path, "rb") as f:
                return ": " + f.read().decode(errors="replace")[-2000:]
        except OSError:
            return ""

    def close(self):
        try:
            self._send({"id": self._next_id + 1, "method": "Browser.close"})
        except OSError:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for fd in (self._write_fd, self._read_fd):
            try:
                os.close(fd)
            except OSError:
                pass
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
        try:
            os.remove(self.log_path)
        except OSError:
            pass
