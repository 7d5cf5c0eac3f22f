#!/usr/bin/env python3
"""The browser build in headless Chromium: the page plays, its frames match the desktop's, broken
content ends as on the desktop, and a browser without WebGL2 or float targets is told so.

    test_web.py --page build/web --run-dir build/run --capture build/bin/lumivane-capture \
                --out build/web-test [--only NAME ...]

Serves the page folder on a loopback port, drives Debian's Chromium over the DevTools protocol,
prints one line per case and "N passed, N failed"; writes the pictures it compared, a screenshot
of the page playing and the figures (frames per second, load time, download size) to --out.
"""

import argparse
import functools
import http.server
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

# The golden-frame tolerance of the capture tests (tests/capture/test_golden_frames.cpp).
MAX_MEAN_DIFFERENCE = 2.0
PIXEL_OFF = 24
MAX_SHARE_OFF = 0.01
FRAME_SIZE = (320, 180)
# Frames compared with the desktop's: the title over the clouds, a tunnel with a flash-free
# moment, the chrome sphere with its cube map (BC1 on the CPU if the browser lacks S3TC).
FRAME_TIMES = (5000, 19700, 32900)
LOAD_TIMEOUT = 600  # the whole loading sequence, generous for a loaded 2-core machine


# --- PNG, enough for Chromium's screenshots and the capture tool's files ------------------------

def read_png(data):
    """(width, height, rows of RGB bytes) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, "unsupported PNG layout"
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        rows.append(bytes(line) if channels == 3 else bytes(v for k, v in enumerate(line) if k % 4 != 3))
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + r for r in rows)
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def compare(a, b):
    """(mean absolute difference, share of pixels off) of two RGB pictures of one size."""
    (wa, ha, ra), (wb, hb, rb) = a, b
    assert (wa, ha) == (wb, hb), f"sizes differ: {wa}x{ha} and {wb}x{hb}"
    total, off = 0, 0
    for x, y in zip(ra, rb):
        for i in range(0, len(x), 3):
            d0, d1, d2 = abs(x[i] - y[i]), abs(x[i + 1] - y[i + 1]), abs(x[i + 2] - y[i + 2])
            total += d0 + d1 + d2
            if max(d0, d1, d2) > PIXEL_OFF:
                off += 1
    pixels = wa * ha
    return total / (3.0 * pixels), off / pixels


# --- serving the page ---------------------------------------------------------------------------

class Server:
    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


# --- the cases ----------------------------------------------------------------------------------

class Context:
    def __init__(self, args):
        self.args = args
        self.out = args.out
        self.figures = {}
        self.server = Server(args.page)
        self.temp = tempfile.mkdtemp(prefix="lv-web-test-")

    def page_copy(self, patch):
        """A copy of the page folder with `patch(folder)` applied, served on its own port."""
        folder = tempfile.mkdtemp(dir=self.temp)
        for name in os.listdir(self.args.page):
            shutil.copy(os.path.join(self.args.page, name), folder)
        patch(folder)
        return Server(folder)

    def close(self):
        self.server.close()
        shutil.rmtree(self.temp, ignore_errors=True)


def packed_file(folder, name):
    """(start, end) of a packed file inside lumivane.data, from the loader in lumivane.js."""
    with open(os.path.join(folder, "lumivane.js"), encoding="utf-8") as f:
        js = f.read()
    m = re.search(r'"filename":\s*"' + re.escape(name) + r'",\s*"start":\s*(\d+),\s*"end":\s*(\d+)', js)
    assert m, f"{name} is not in the page's data package"
    return int(m.group(1)), int(m.group(2))


def wait_playing(browser, timeout=LOAD_TIMEOUT):
    assert browser.wait_for("window.lvStats && lvStats.playing > 0", timeout), \
        "the show did not start playing: " + status_text(browser)
    return browser.evaluate("lvStats.playing - lvStats.runStart")


def status_text(browser):
    return str(browser.evaluate("document.getElementById('status') && document.getElementById('status').textContent"))


def message_shown(browser):
    return browser.evaluate("document.getElementById('message').hidden ? null : "
                            "[document.getElementById('message-caption').textContent,"
                            " document.getElementById('message-text').textContent]")


def escape(browser):
    browser.key("Escape", "Escape", 27)


def assert_no_errors(browser):
    errors = browser.console_errors()
    assert not errors, "errors in the console: " + " | ".join(errors[:5])


# Hides a WebGL extension from the page, as a browser without it would.
def hide_extension(name):
    return ("const g = WebGL2RenderingContext.prototype.getExtension;"
            "WebGL2RenderingContext.prototype.getExtension = function (n) {"
            f"  return n === '{name}' ? null : g.call(this, n); }};")


def case_frames_match_desktop(ctx, browser):
    w, h = FRAME_SIZE
    # Last, the sphere again in a browser without S3TC: its BC1 texture decoded on the CPU.
    runs = [(ms, "web", browser) for ms in FRAME_TIMES] + [(FRAME_TIMES[-1], "web-no-s3tc", None)]
    for ms, kind, page in runs:
        desktop = os.path.join(ctx.out, f"frame-{ms}-desktop.png")
        web = os.path.join(ctx.out, f"frame-{ms}-{kind}.png")
        if not os.path.exists(desktop) or kind == "web":
            subprocess.run([os.path.abspath(ctx.args.capture), "--frame", str(ms), "--size", f"{w}x{h}", "--out",
                            os.path.abspath(desktop)], cwd=ctx.args.run_dir, check=True, timeout=LOAD_TIMEOUT,
                           stdout=subprocess.DEVNULL)
        if page is None:
            page = Browser()
            page.call("Page.addScriptToEvaluateOnNewDocument",
                      {"source": hide_extension("WEBGL_compressed_texture_s3tc")}, session=True)
        try:
            compare_frame(ctx, page, ms, kind, desktop, web)
        finally:
            if page is not browser:
                page.close()
    assert_no_errors(browser)


def compare_frame(ctx, browser, ms, kind, desktop, web):
    """The page's ?frame= picture at `ms` against the desktop's, within the golden-frame tolerance."""
    w, h = FRAME_SIZE
    browser.navigate(f"{ctx.server.url}index.html?frame={ms}&size={w}x{h}")
    title = browser.wait_for("document.title.startsWith('frame ') ? document.title : ''", LOAD_TIMEOUT)
    assert title == "frame ready", f"{ms} ms: the page's title is {title!r}"
    png = browser.screenshot(0, 0, w, h)
    with open(web, "wb") as f:
        f.write(png)
    with open(desktop, "rb") as f:
        mean, share = compare(read_png(png), read_png(f.read()))
    ctx.figures[f"frame {ms} ms ({kind})"] = {"mean difference": round(mean, 3), "share off": round(share, 5)}
    assert mean <= MAX_MEAN_DIFFERENCE and share <= MAX_SHARE_OFF, \
        f"{ms} ms ({kind}): the page's frame differs from the desktop's: mean {mean:.2f}, {share:.2%} of pixels off"
    assert_no_errors(browser)


def case_run_from_page_then_escape(ctx, browser):
    browser.navigate(ctx.server.url + "index.html")
    assert browser.wait_for("!document.getElementById('run').disabled", LOAD_TIMEOUT), \
        "Run never became available: " + status_text(browser)
    browser.evaluate("document.getElementById('resolution').value = '640x360'")
    browser.click("#run")
    ctx.figures["load 640x360 (s)"] = round(wait_playing(browser) / 1000.0, 2)
    f0, t0 = browser.evaluate("[lvStats.frames, performance.now()]")
    browser.pump(8)
    f1, t1, time_ms = browser.evaluate("[lvStats.frames, performance.now(), lvStats.timeMs]")
    ctx.figures["fps 640x360 (page)"] = round((f1 - f0) / ((t1 - t0) / 1000.0), 2)
    assert f1 > f0, "no frame was drawn in 8 s of playing"
    assert time_ms > 1000, f"the demo's clock stands at {time_ms} ms after 8 s of playing"
    assert browser.evaluate("[document.getElementById('canvas').width, document.getElementById('canvas').height]") \
        == [640, 360], "the canvas's drawing buffer is not 640 x 360"
    escape(browser)
    assert browser.wait_for("lvStats.ended > 0", 60), "Escape did not end the show"
    assert browser.evaluate("lvStats.exitCode") == 0
    assert browser.evaluate("!document.getElementById('start').hidden"), "the start screen did not come back"
    assert_no_errors(browser)


def case_plays_to_the_end(ctx, browser):
    browser.navigate(ctx.server.url + "index.html?run")
    ctx.figures["load 1280x720 (s)"] = round(wait_playing(browser) / 1000.0, 2)
    browser.pump(20)
    png = browser.screenshot(*browser.evaluate(
        "(() => { const r = document.getElementById('canvas').getBoundingClientRect(); "
        "return [r.x, r.y, r.width, r.height]; })()"))
    with open(os.path.join(ctx.out, "page-playing.png"), "wb") as f:
        f.write(png)
    assert browser.wait_for("lvStats.ended > 0", 46 + 120), "the show did not end by itself"
    played = browser.evaluate("lvStats.ended - lvStats.playing")
    frames = browser.evaluate("lvStats.frames")
    ctx.figures["fps 1280x720 (page, whole show)"] = round(frames / (played / 1000.0), 2)
    assert played > 46000, f"the show ended after {played:.0f} ms of playing"
    assert browser.evaluate("lvStats.exitCode") == 0
    assert message_shown(browser) is None, f"a message box: {message_shown(browser)}"
    assert_no_errors(browser)


def case_broken_timeline(ctx, browser):
    def spoil(folder):
        start, end = packed_file(folder, "/Data/scenes.dat")
        with open(os.path.join(folder, "lumivane.data"), "r+b") as f:
            f.seek(start + (end - start) // 2)
            chunk = f.read(64)
            f.seek(start + (end - start) // 2)
            f.write(bytes(b ^ 0x5A for b in chunk))
    server = ctx.page_copy(spoil)
    try:
        browser.navigate(server.url + "index.html?run")
        wait_playing(browser)
        shown = browser.wait_for("document.getElementById('message').hidden ? null : "
                                 "[document.getElementById('message-caption').textContent,"
                                 " document.getElementById('message-text').textContent]", 30)
        assert shown == ["ERROR", "Error json create."], f"the message box shows {shown}"
        f0 = browser.evaluate("lvStats.frames")
        browser.pump(3)
        assert browser.evaluate("lvStats.frames") > f0, "the show stopped drawing after the message"
        escape(browser)
        assert browser.wait_for("lvStats.ended > 0", 60), "Escape did not end the show"
        assert browser.evaluate("lvStats.exitCode") == 0
        assert not browser.exceptions, f"exceptions: {browser.exceptions[:3]}"
    finally:
        server.close()


def case_missing_music(ctx, browser):
    def remove(folder):
        path = os.path.join(folder, "lumivane.js")
        with open(path, encoding="utf-8") as f:
            js = f.read()
        assert '"/Data/KAV_rev_cut2_45s.ogg"' in js
        with open(path, "w", encoding="utf-8") as f:
            f.write(js.replace('"/Data/KAV_rev_cut2_45s.ogg"', '"/Data/KAV_rev_cut2_45s.gone"'))
    server = ctx.page_copy(remove)
    try:
        browser.navigate(server.url + "index.html?run")
        wait_playing(browser)
        browser.pump(4)
        assert browser.evaluate("lvStats.timeMs") > 1000, "without music the clock does not run"
        assert message_shown(browser) is None, f"a message box: {message_shown(browser)}"
        escape(browser)
        assert browser.wait_for("lvStats.ended > 0", 60), "Escape did not end the show"
        assert_no_errors(browser)
    finally:
        server.close()


def case_no_webgl2_or_float_targets(ctx, _browser):
    # A browser without WebGL at all, and one whose WebGL2 lacks float render targets.
    hide_float = hide_extension("EXT_color_buffer_float")
    for flags, script, expected in ((["--disable-webgl", "--disable-3d-apis"], None, "it has no WebGL2"),
                                    ([], hide_float, "float render targets (EXT_color_buffer_float)")):
        browser = Browser(extra_flags=flags)
        try:
            if script:
                browser.call("Page.addScriptToEvaluateOnNewDocument", {"source": script}, session=True)
            browser.navigate(ctx.server.url + "index.html")
            status = browser.wait_for("document.getElementById('status').classList.contains('problem') ? "
                                      "document.getElementById('status').textContent : ''", 60)
            assert status and expected in status, f"the page says {status!r}, not {expected!r}"
            assert browser.evaluate("document.getElementById('stage').hidden"), "the canvas is shown anyway"
            assert browser.evaluate("document.getElementById('run').disabled"), "Run can be pressed anyway"
            browser.navigate(ctx.server.url + "index.html?frame=1000&size=64x36")
            title = browser.wait_for("document.title.startsWith('frame ') ? document.title : ''", 60)
            assert title.startswith("frame failed:") and expected in title, f"?frame gives {title!r}"
        finally:
            browser.close()


CASES = [
    ("no_webgl2_or_float_targets", case_no_webgl2_or_float_targets),
    ("frames_match_desktop", case_frames_match_desktop),
    ("run_from_page_then_escape", case_run_from_page_then_escape),
    ("broken_timeline", case_broken_timeline),
    ("missing_music", case_missing_music),
    ("plays_to_the_end", case_plays_to_the_end),
]


def download_size(folder):
    sizes = {f: os.path.getsize(os.path.join(folder, f))
             for f in ("index.html", "page.js", "lumivane.js", "lumivane.wasm", "lumivane.data")}
    sizes["total"] = sum(sizes.values())
    return sizes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    ctx = Context(args)
    passed = failed = 0
    try:
        for name, case in CASES:
            if args.only and name not in args.only:
                continue
            browser = Browser()
            start = time.monotonic()
            try:
                case(ctx, browser)
                passed += 1
                print(f"PASS {name} ({time.monotonic() - start:.0f} s)", flush=True)
            except Exception as e:  # noqa: BLE001 - every failure is reported and counted
                failed += 1
                print(f"FAIL {name}: {e}", flush=True)
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
                warnings = [t for k, t in browser.console if k in ("warning", "warn")]
                if warnings:
                    print("  console warnings: " + " | ".join(warnings[-8:]), flush=True)
            finally:
                browser.close()
    finally:
        ctx.close()
    ctx.figures["download (bytes)"] = download_size(args.page)
    with open(os.path.join(args.out, "figures.json"), "w") as f:
        json.dump(ctx.figures, f, indent=2)
    print("figures: " + json.dumps(ctx.figures))
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
