"""Drives the page in headless Chromium through the devtools protocol, in real
time, and checks what a user would see.
  python3 drive.py URL MODE WORKDIR
camera: Chromium's fake camera plays a picture this script writes (a white
top-right quarter on black); refused: the camera permission is denied;
compare: the same picture, twinkling off, drawn by the page at URL and by the
reference page at URL/reference/ (Emscripten's GL emulation) must match;
nocamera, silent, layout, nowebgl, fromfile, nowasm: see below; lifecycle:
lifecycle.py; firefox: Firefox ESR,
headful on the X display in DISPLAY.
Prints "ok: ..." lines, "FAIL: ..." lines, and "rate: N" (passes a second);
exits with the number of failures."""
import json
import os
import re
import struct
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import FirefoxPage, Page, WebKitPage  # noqa: E402
import lifecycle  # noqa: E402

failures = 0


def fail(what):
    global failures
    print("FAIL: " + what, flush=True)
    failures += 1


def ok(what):
    print("ok: " + what, flush=True)


def write_y4m(path, flat=False, portrait=False):
    """A 160x120 I420 picture: the top-right quarter white, the rest black;
    or flat: one orange all over (every cell at the same depth); or portrait:
    120x160, as a phone held upright sends, whose centre 4:3 (rows 35 to 124)
    has its top-right quarter white, and white bands on the left above and
    below it that the crop must cut away."""
    w, h = 160, 120
    if portrait:
        w, h = 120, 160
        y = bytearray([16]) * (w * h)
        for row in range(h):
            if 35 <= row < 80:
                y[row * w + w // 2:row * w + w] = bytes([235]) * (w // 2)
            elif row < 35 or row >= 125:
                y[row * w:row * w + w // 2] = bytes([235]) * (w // 2)
        y = bytes(y)
        u = v = bytes([128]) * (w * h // 4)
    elif flat:
        y, u, v = bytes([140]) * (w * h), bytes([100]) * (w * h // 4), bytes([170]) * (w * h // 4)
    else:
        y = bytearray([16]) * (w * h)
        for row in range(h // 2):
            y[row * w + w // 2:row * w + w] = bytes([235]) * (w // 2)
        y = bytes(y)
        u = v = bytes([128]) * (w * h // 4)
    with open(path, "wb") as f:
        f.write(f"YUV4MPEG2 W{w} H{h} F30:1 Ip A1:1 C420jpeg\n".encode())
        f.write(b"FRAME\n" + y + u + v)


def look(page):
    """What the canvas shows: lit pixels per quarter and colour sums."""
    picture = page.screenshot(page.box("#canvas"))
    s = dict(lit=0, tl=0, tr=0, bl=0, br=0, red=0, green=0, blue=0, raw=picture.rgb)
    rgb, w, h = picture.rgb, picture.width, picture.height
    s["red"], s["green"], s["blue"] = sum(rgb[0::3]), sum(rgb[1::3]), sum(rgb[2::3])
    for y in range(h):
        row = rgb[y * w * 3:(y + 1) * w * 3]
        half = "t" if y < h / 2 else "b"
        for x in range(w):
            if row[3 * x] + row[3 * x + 1] + row[3 * x + 2] > 60:
                s["lit"] += 1
                s[half + ("l" if x < w / 2 else "r")] += 1
    return s


def change(page, ms):
    """Pixels that differ between two looks ms apart."""
    a = page.screenshot(page.box("#canvas")).rgb
    time.sleep(ms / 1000)
    b = page.screenshot(page.box("#canvas")).rgb
    if a == b:
        return 0
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def until(seconds, check):
    end = time.time() + seconds
    while True:
        if check():
            return True
        if time.time() > end:
            return False
        time.sleep(0.2)


def main():
    url, mode, work = sys.argv[1:4]
    if mode in ("firefox", "webkit"):
        page = (FirefoxPage if mode == "firefox" else WebKitPage)(os.path.join(work, mode))
        try:
            (firefox if mode == "firefox" else webkit)(page, url)
        finally:
            page.close()
        return failures
    y4m = os.path.join(work, mode + ".y4m")
    write_y4m(y4m, flat=mode == "phone", portrait=mode == "portrait")
    args = ["--no-sandbox", "--disable-gpu", "--use-gl=angle", "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            # A page nobody looks at is still drawn at the full rate.
            "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
            "--disable-renderer-backgrounding",
            "--use-fake-device-for-media-stream", "--use-file-for-fake-video-capture=" + y4m]
    if mode != "refused":
        args.append("--use-fake-ui-for-media-stream")
    if mode == "nocamera":  # a machine without a camera
        args = [a for a in args if "fake-device" not in a and "fake-video" not in a]
    if mode == "nowebgl":
        args += ["--disable-webgl", "--disable-3d-apis"]
    if mode == "silent":  # a camera that streams nothing
        args = [a for a in args if "fake-device" not in a and "fake-video" not in a]
    if mode in ("cameras", "lifecycle"):  # a phone's front and back cameras: Chromium's own moving pictures
        args = [a + "=device-count=2" if a == "--use-fake-device-for-media-stream" else a
                for a in args if "fake-video" not in a]
    page = Page(args, os.path.join(work, mode), 700, 620)
    try:
        if mode == "refused":
            # A user who says no when the browser asks for the camera.
            page.call("Browser.setPermission", permission={"name": "camera"}, setting="denied",
                      origin=url.rstrip("/"))
        if mode == "compare":
            compare(page, url)
        elif mode == "layout":
            layout(page, url)
        elif mode == "phone":
            phone(page, url)
        elif mode == "cameras":
            cameras(page, url)
        elif mode == "lifecycle":
            lifecycle.run(page, url, sys.modules[__name__])
        elif mode == "portrait":
            portrait(page, url)
        elif mode in START_FAILURES:
            cannot_start(page, url, mode)
        else:
            # Whether a key reached the page's default action: seen after SDL
            # and the page have had their say.
            page.call("Page.addScriptToEvaluateOnNewDocument", source="""
                window.keysSeen = [];
                for (const type of ['keydown', 'wheel'])
                  window.addEventListener(type, (e) => setTimeout(() =>
                    keysSeen.push((e.key || type) + (e.defaultPrevented ? ':taken' : ':left'))), true);""")
            if mode == "silent":
                page.call("Page.addScriptToEvaluateOnNewDocument", source="""
                    navigator.mediaDevices.getUserMedia = () =>
                      Promise.resolve(document.createElement('canvas').captureStream(0));""")
            page.goto(url)
            if mode == "camera":
                page.press("Enter")  # before the picture has the focus: the program must not see it
            page.click(5 + page.box("#canvas")["x"], 5 + page.box("#canvas")["y"])  # the page takes the keys
            check(page, mode)
    finally:
        page.close()
    return failures


# What the page must say when it cannot start.
START_FAILURES = {
    "nowebgl": "gives the page no WebGL",
    "fromfile": "opened from a file",
    "nowasm": "particles.wasm did not load",
    "noshader": "could not compile the sprites' shader (ERROR: refused by the test)",
}


def cannot_start(page, url, mode):
    if mode == "noshader":  # a WebGL that compiles no shader
        page.call("Page.addScriptToEvaluateOnNewDocument", source="""
            for (const C of [WebGLRenderingContext, window.WebGL2RenderingContext]) {
              if (!C) continue;
              const get = C.prototype.getShaderParameter;
              C.prototype.getShaderParameter = function(s, p) {
                return p === this.COMPILE_STATUS ? false : get.call(this, s, p);
              };
              C.prototype.getShaderInfoLog = () => 'ERROR: refused by the test';
            }""")
    page.goto(url)
    text = ""

    def said():
        nonlocal text
        text = page.evaluate("document.querySelector('#message').textContent")
        return START_FAILURES[mode] in text

    if until(10, said):
        ok(f"{mode}: the page says: {text}")
    else:
        fail(f"{mode}: the page says '{text}'")


def grid_and_camera(page, url, browser, seconds):
    """Another browser's start: the grid shows and its fake camera streams."""
    page.goto(url)
    if until(seconds, lambda: look(page)["lit"] > 15000):
        ok(f"{browser}: the grid shows ({look(page)['lit']} pixels lit)")
    else:
        fail(f"{browser}: the grid does not show")
    state = page.evaluate("String(Module.particlesCamera && Module.particlesCamera.state)")
    text = page.evaluate("document.querySelector('#message').textContent")
    if state == "1" and text == "":
        ok(f"{browser}: the camera streams and the page says nothing")
    else:
        fail(f"{browser}: camera state {state}, the page says '{text}'")


def escape_lets_camera_go(page, browser):
    """Escape, with the picture focused, ends the program and lets the camera go."""
    box = page.box("#canvas")
    page.click(box["x"] + 5, box["y"] + 5)
    page.press("Escape")
    if until(5, lambda: page.evaluate("document.body.dataset.ended") == "0"):
        tracks = page.evaluate("Module.particlesCamera.stream.getTracks().map((t) => t.readyState).join(' ')")
        text = page.evaluate("document.querySelector('#message').textContent")
        if set(tracks.split()) == {"ended"} and "camera is off" in text:
            ok(f"{browser}: Escape ends the program and lets the camera go: " + text)
        else:
            fail(f"{browser}: after Escape the tracks are '{tracks}', the page says '{text}'")
    else:
        fail(f"{browser}: Escape did not end the program")


def firefox(page, url):
    """Firefox ESR (headful, its fake camera): the grid, the camera, Escape.
    Its fake camera moves, so the picture never holds still: the keys are
    shown to arrive by Escape, which ends the program."""
    grid_and_camera(page, url, "Firefox", 20)
    lifecycle.other_browser(page, "Firefox", sys.modules[__name__])
    escape_lets_camera_go(page, "Firefox")


def webkit(page, url):
    """WebKit, the engine of Safari and of every iPhone browser (WebKitGTK's
    MiniBrowser, its mock camera): the grid, the camera's picture reaching
    it, the buttons, Escape."""
    grid_and_camera(page, url, "WebKit", 30)

    def message():
        return page.evaluate("document.querySelector('#message').textContent")

    # WebKitGTK 2.54 (Debian 13) streams its mock camera but gives a <video>
    # no picture from it (readyState 0, in any page): the page must then say
    # it is still waiting, as for any camera that sends nothing.
    pictures = until(10, lambda: page.evaluate("Module.particlesCamera.video.videoWidth") > 0)
    if not pictures:
        version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "libwebkit2gtk-4.1-0"],
                                 capture_output=True, text=True).stdout
        print(f"not run: the camera's picture reaching the grid in WebKit: WebKitGTK {version}'s mock camera "
              "gives a video element no picture", flush=True)
        if until(15, lambda: "has shown no picture yet" in message()):
            ok("WebKit: a camera that shows nothing: " + message())
        else:
            fail(f"WebKit: the mock camera shows nothing and the page says '{message()}'")

    # The twinkling button stops the twinkling; the camera's moving picture
    # still moves the sprites, as the copied frames reach the grid.
    box = page.box("#twinkle")
    page.click(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
    pressed = page.evaluate("document.querySelector('#twinkle').getAttribute('aria-pressed')")
    moving = change(page, 400)
    if pressed == "false" and (moving > 0 if pictures else until(5, lambda: change(page, 400) == 0)):
        ok("WebKit: the twinkling button stops the twinkling" +
           (f" and the camera's picture moves the grid ({moving} pixels changed)" if pictures else ""))
    else:
        fail(f"WebKit: twinkling aria-pressed {pressed}, {moving} pixels changed")
    palette = look(page)
    box = page.box("#colours")
    page.click(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
    pressed = page.evaluate("document.querySelector('#colours').getAttribute('aria-pressed')")
    time.sleep(0.5)
    camera = look(page)
    shift = abs(camera["green"] - palette["green"]) + abs(camera["blue"] - palette["blue"])
    if pressed == "true" and shift > 0.1 * (palette["green"] + palette["blue"]):
        ok(f"WebKit: the colours button shows the camera's colours{'' if pictures else ' (black: no picture came)'} "
           f"(green and blue sums {palette['green']} {palette['blue']} -> {camera['green']} {camera['blue']})")
    else:
        fail(f"WebKit: colours aria-pressed {pressed}; colours {palette} -> {camera}")
    lifecycle.other_browser(page, "WebKit", sys.modules[__name__])
    escape_lets_camera_go(page, "WebKit")


def layout(page, url):
    """Sharp at two device pixels to a CSS pixel; narrower in a narrow window, 4:3."""
    page.call("Emulation.setDeviceMetricsOverride", width=700, height=620, deviceScaleFactor=2, mobile=False)
    page.goto(url)
    until(20, lambda: page.evaluate("document.body.dataset.ended") is None and look(page)["lit"] > 4 * 15000)
    buffer = page.evaluate("[canvas.width, canvas.height].join('x')")
    box = page.box("#canvas")
    lit = look(page)["lit"]
    if buffer == "1280x960" and (box["width"], box["height"]) == (640, 480) and lit > 4 * 15000:
        ok(f"at a device pixel ratio of 2 the picture is drawn in {buffer} pixels on 640x480 of the page ({lit} lit)")
    else:
        fail(f"at a device pixel ratio of 2: drawing buffer {buffer}, on the page {box['width']}x{box['height']}, {lit} lit")

    page.call("Emulation.setDeviceMetricsOverride", width=400, height=620, deviceScaleFactor=1, mobile=False)
    page.goto(url)
    until(20, lambda: look(page)["lit"] > 5000)
    box = page.box("#canvas")
    if box["width"] <= 400 - 32 and abs(box["width"] * 3 / 4 - box["height"]) < 1:
        ok(f"in a 400 pixel wide window the picture is {box['width']:.0f}x{box['height']:.0f}, 4:3")
    else:
        fail(f"in a 400 pixel wide window the picture is {box['width']}x{box['height']}")

    # The narrowest phones: nothing needs a horizontal scroll.
    page.call("Emulation.setDeviceMetricsOverride", width=320, height=568, deviceScaleFactor=2, mobile=True)
    page.goto(url)
    until(20, lambda: look(page)["lit"] > 3000)
    widths = page.evaluate("[document.documentElement.scrollWidth, window.innerWidth].join(' ')")
    scroll, inner = map(int, widths.split())
    if scroll <= inner:
        ok(f"320 CSS pixels wide: the page is {scroll} wide, no horizontal scroll")
    else:
        fail(f"320 CSS pixels wide: the page is {scroll} wide")

    # A phone held sideways: the picture fits the height, 4:3, the buttons beside it.
    page.call("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=3, mobile=True,
              screenOrientation={"type": "landscapePrimary", "angle": 90})
    page.goto(url)
    until(20, lambda: look(page)["lit"] > 3000)
    box, buttons = page.box("#canvas"), page.box("#buttons")
    if (box["y"] + box["height"] <= 390 and abs(box["width"] * 3 / 4 - box["height"]) < 1
            and buttons["x"] >= box["x"] + box["width"] and buttons["y"] < box["y"] + box["height"]):
        ok(f"landscape 844x390: the picture is {box['width']:.0f}x{box['height']:.0f}, the buttons beside it")
    else:
        fail(f"landscape 844x390: picture {box}, buttons {buttons}")


def extent(page):
    """The grid's width and height on the picture, as shares of the picture's:
    the columns and rows that hold lit pixels."""
    p = page.screenshot(page.box("#canvas"))
    rgb, w, h = p.rgb, p.width, p.height
    columns, rows = [0] * w, [0] * h
    for y in range(h):
        for x in range(w):
            i = 3 * (y * w + x)
            if rgb[i] + rgb[i + 1] + rgb[i + 2] > 60:
                columns[x] += 1
                rows[y] += 1
    # A few stray pixels of glow do not make the grid wider.
    lit_columns = [x for x in range(w) if columns[x] >= 3]
    lit_rows = [y for y in range(h) if rows[y] >= 3]
    if not lit_columns or not lit_rows:
        return 0.0, 0.0
    return (lit_columns[-1] - lit_columns[0] + 1) / w, (lit_rows[-1] - lit_rows[0] + 1) / h


def still(page):
    """Waits until the grid stands still (twinkling off, the last push spent)."""
    return until(40, lambda: change(page, 400) == 0)


def gesture_turn(page, drag):
    """The grid's width after a gesture over its width before, once still."""
    still(page)
    before = extent(page)
    drag()
    time.sleep(0.3)
    still(page)
    after = extent(page)
    return after[0] / before[0] if before[0] else 0.0, before, after


class Touch:
    """Fingers on the emulated touch screen, in CSS pixels."""

    def __init__(self, page):
        self.page, self.points = page, {}

    def _send(self, kind):
        points = [{"x": x, "y": y, "id": i} for i, (x, y) in self.points.items()]
        self.page.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def down(self, i, x, y):
        self.points[i] = (x, y)
        self._send("touchStart")

    def move(self, moves, steps=10):
        """moves: finger -> (dx, dy), made together in steps."""
        start = dict(self.points)
        for step in range(1, steps + 1):
            for i, (dx, dy) in moves.items():
                self.points[i] = (start[i][0] + dx * step / steps, start[i][1] + dy * step / steps)
            self._send("touchMove")

    def up(self, i):
        del self.points[i]
        self._send("touchEnd")

    def tap(self, selector):
        box = self.page.box(selector)
        self.down(9, box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        self.up(9)


PHONE = dict(width=390, height=844, deviceScaleFactor=3, mobile=True)


def phone(page, url):
    """The page on a phone (Chromium's emulation: 390x844 CSS pixels at three
    device pixels each, touch, two cameras) against the same page on a
    desktop: the same gesture turns the grid as far."""
    # Which camera the page asks for.
    page.call("Page.addScriptToEvaluateOnNewDocument", source="""
        window.cameraAsked = [];
        const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
        navigator.mediaDevices.getUserMedia = (c) => (cameraAsked.push(JSON.stringify(c)), ask(c));""")

    # The desktop: a 40 pixel mouse drag to the right.
    page.goto(url)
    until(20, lambda: look(page)["lit"] > 15000)
    box = page.box("#canvas")
    page.click(box["x"] + 5, box["y"] + 5)
    page.press("Enter")

    def mouse_drag():
        x, y = box["x"] + 320, box["y"] + 240
        page.mouse("mouseMoved", x, y)
        page.mouse("mousePressed", x, y, "left", 1)
        for i in range(10):
            page.mouse("mouseMoved", x + 4 * (i + 1), y, "left", 1)
        page.mouse("mouseReleased", x + 40, y, "left", 0)

    desktop, _, _ = gesture_turn(page, mouse_drag)

    # A right drag up takes the grid further away, as on the desktop program
    # (its height fills the picture at first: the width shows it).
    def right_drag():
        x, y = box["x"] + 320, box["y"] + 240
        page.mouse("mouseMoved", x, y)
        page.mouse("mousePressed", x, y, "right", 2)
        for i in range(10):
            page.mouse("mouseMoved", x, y - 6 * (i + 1), "right", 2)
        page.mouse("mouseReleased", x, y - 60, "right", 0)

    _, before, after = gesture_turn(page, right_drag)
    if after[0] < before[0] * 0.9 and after[1] <= before[1]:
        ok(f"desktop: a right drag up takes the grid away ({before[0]:.2f}x{before[1]:.2f} of the picture "
           f"to {after[0]:.2f}x{after[1]:.2f})")
    else:
        fail(f"desktop: a right drag up: {before} -> {after}")

    # The phone.
    page.call("Emulation.setDeviceMetricsOverride", **PHONE)
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    page.call("Emulation.setEmitTouchEventsForMouse", enabled=True, configuration="mobile")
    page.goto(url)
    touch = Touch(page)
    if not until(20, lambda: extent(page)[0] > 0.3):
        fail("phone: the grid does not show")
        return
    text = page.evaluate("document.querySelector('#controls').innerText")
    asked = page.evaluate("cameraAsked.join(' ')")
    action = page.evaluate("getComputedStyle(canvas).touchAction")
    if "Swipe" in text and "click" not in text.lower() and '"facingMode":"user"' in asked and action == "none":
        ok(f"phone: the page names the gestures ({text!r}), asks for the front camera ({asked}), "
           "and the picture takes its touches")
    else:
        fail(f"phone: instructions {text!r}, camera asked {asked}, touch-action {action}")

    wide = page.evaluate("document.documentElement.scrollWidth <= window.innerWidth")
    box = page.box("#canvas")
    buttons = page.box("#buttons")
    if wide and box["y"] + box["height"] <= buttons["y"] and abs(box["width"] * 3 / 4 - box["height"]) < 1:
        ok(f"phone, portrait: the picture is {box['width']:.0f}x{box['height']:.0f}, the buttons below it, "
           "no horizontal scroll")
    else:
        fail(f"phone, portrait: picture {box}, buttons {buttons}, fits the width: {wide}")

    # The twinkling button, tapped, does what Return does.
    touch.tap("#twinkle")
    pressed = page.evaluate("document.querySelector('#twinkle').getAttribute('aria-pressed')")
    if pressed == "false" and still(page):
        ok("phone: the twinkling button stops the twinkling (aria-pressed false)")
    else:
        fail(f"phone: after the twinkling button, aria-pressed is {pressed} and the sprites still move")

    cx, cy = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2

    def swipe():
        touch.down(0, cx, cy)
        touch.move({0: (40, 0)})
        touch.up(0)

    turned, before, after = gesture_turn(page, swipe)
    if abs(turned - desktop) <= 0.1 and turned < 0.99:
        ok(f"phone: a 40 pixel swipe leaves {turned:.2f} of the grid's width, a 40 pixel drag on the desktop "
           f"{desktop:.2f}")
    else:
        fail(f"phone: a 40 pixel swipe leaves {turned:.2f} of the grid's width, the desktop drag {desktop:.2f}")

    # Pinching: two fingers together, then apart again, symmetric about the centre.
    def pinch(change):  # the change of the fingers' distance
        touch.down(0, cx - 70, cy)
        touch.down(1, cx + 70, cy)
        touch.move({0: (-change / 2, 0), 1: (change / 2, 0)})
        touch.up(1)
        touch.up(0)

    # Together twice (the grid fills the picture's height at first: the
    # second shows the height and width shrink alike, so nothing spun), then
    # apart twice.
    sizes = [extent(page)]
    for change_ in (-100, -100, 100, 100):
        pinch(change_)
        time.sleep(0.3)
        still(page)
        sizes.append(extent(page))
    start, together, twice, _, back = sizes
    w, h = together[0] / start[0], together[1] / start[1]
    w2, h2 = twice[0] / together[0], twice[1] / together[1]
    if (w <= 0.9 and h <= 0.9 and abs(w2 - h2) < 0.05 and w2 < 0.9 and abs(back[0] - start[0]) < 0.02
            and abs(back[1] - start[1]) < 0.02):
        ok(f"phone: a pinch together leaves the grid {w:.2f} wide and {h:.2f} high, another {w2:.2f} and {h2:.2f} "
           f"(no spin); apart twice brings it back to {back[0] / start[0]:.2f} x {back[1] / start[1]:.2f}")
    else:
        fail(f"phone: pinch: the grid's extent {' -> '.join(f'{x:.3f}x{y:.3f}' for x, y in sizes)}")

    # A finger lifted mid-pinch: the other spins on from where it is, no jump.
    still(page)
    before = extent(page)
    touch.down(0, cx - 50, cy)
    touch.down(1, cx + 50, cy)
    touch.up(1)
    touch.move({0: (0, 0)}, steps=2)
    touch.up(0)
    time.sleep(0.3)
    after = extent(page)
    if abs(after[0] - before[0]) < 0.02 and abs(after[1] - before[1]) < 0.02:
        ok("phone: a finger lifted mid-pinch moves nothing")
    else:
        fail(f"phone: a finger lifted mid-pinch: {before} -> {after}")

    # The colours button, tapped, does what Space does: the picture's orange.
    palette = look(page)
    touch.tap("#colours")
    s = {}

    def orange():
        s.update(look(page))
        return s["red"] > 1.5 * s["blue"]

    pressed = page.evaluate("document.querySelector('#colours').getAttribute('aria-pressed')")
    if pressed == "true" and palette["red"] < 1.5 * palette["blue"] and until(10, orange):
        ok(f"phone: the colours button shows the camera's orange (red {s['red']}, blue {s['blue']}; "
           f"in the palette's colours {palette['red']} and {palette['blue']})")
    else:
        fail(f"phone: colours button: aria-pressed {pressed}, red and blue {palette['red']} {palette['blue']} "
             f"then {s.get('red')} {s.get('blue')}")

    # Installable: Chromium finds nothing missing in the manifest, and every
    # icon is the size the manifest says.
    errors = page.call("Page.getInstallabilityErrors").get("installabilityErrors")
    manifest = json.loads(urllib.request.urlopen(urllib.parse.urljoin(url, "manifest.webmanifest")).read())
    sizes = []
    for icon in manifest["icons"]:
        png = urllib.request.urlopen(urllib.parse.urljoin(url, icon["src"])).read()
        width, height = struct.unpack(">II", png[16:24])
        sizes.append((icon["sizes"], f"{width}x{height}"))
    if errors == [] and sizes and all(said == real for said, real in sizes) and \
            {"192x192", "512x512"} <= {real for _, real in sizes}:
        ok(f"the page can be installed (Chromium's installability check finds nothing; icons {sizes})")
    else:
        fail(f"installability errors: {errors}; icons {sizes}")

    # The camera button does what Escape does, and then starts the page again.
    touch.tap("#camera")
    ended = until(5, lambda: page.evaluate("document.body.dataset.ended") == "0")
    tracks = page.evaluate("Module.particlesCamera.stream.getTracks().map((t) => t.readyState).join(' ')")
    label = page.evaluate("document.querySelector('#camera').textContent")
    if ended and set(tracks.split()) == {"ended"} and label == "Take the camera again":
        ok(f"phone: the camera button ends the program and lets the camera go; it now says {label!r}")
    else:
        fail(f"phone: camera button: ended {ended}, tracks {tracks}, label {label!r}")


def portrait(page, url):
    """A camera held upright (a phone's, turned): the grid shows the centre of
    its picture, upright, in the same 4:3 picture on the page. In the
    camera's colours black cells vanish, so the lit sprites draw the picture:
    the top edge lit on the right (the centre's white quarter) and dark on
    the left (the white band there lies outside the centre)."""
    page.goto(url)
    box = page.box("#canvas")
    page.click(box["x"] + 5, box["y"] + 5)
    until(20, lambda: look(page)["lit"] > 15000)
    page.press("Enter")
    page.press("Space")
    still(page)
    shot = page.screenshot(box)
    rgb, w, h = shot.rgb, shot.width, shot.height

    def lit(x0, x1, y0, y1):
        return sum(1 for y in range(int(y0 * h), int(y1 * h)) for x in range(int(x0 * w), int(x1 * w))
                   if sum(rgb[3 * (y * w + x):3 * (y * w + x) + 3]) > 60)

    left, right = lit(0.05, 0.45, 0.02, 0.12), lit(0.55, 0.95, 0.02, 0.12)
    size = page.evaluate("[Module.particlesCamera.video.videoWidth, Module.particlesCamera.video.videoHeight].join('x')")
    # The browser may cut the camera's picture toward the size asked for
    # (Chromium gives 120x120 here): what it gives is still not 4:3, and the
    # white bands left in it are for the page's crop to cut.
    width, height = map(int, size.split("x"))
    if right > 2000 and left < right / 10 and width * 3 != height * 4 and abs(box["width"] * 3 / 4 - box["height"]) < 1:
        ok(f"a {size} camera: the grid shows its centre, upright (top edge lit {left} on the left, {right} on "
           f"the right), the picture still {box['width']:.0f}x{box['height']:.0f}")
    else:
        fail(f"a {size} camera: top edge lit {left} on the left, {right} on the right; picture {box}")


def cameras(page, url):
    """Two cameras (Chromium's own moving pictures): the page offers to
    switch, and lets the camera go while it is hidden."""
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    page.goto(url)
    if not until(20, lambda: look(page)["lit"] > 15000):
        fail("two cameras: the grid does not show")
    touch = Touch(page)

    def message():
        return page.evaluate("document.querySelector('#message').textContent")

    def tracks():
        return page.evaluate("Module.particlesCamera.stream.getTracks().map((t) => t.readyState).join(' ')")

    # The button switches to the other camera, the grid running on.
    if until(10, lambda: page.evaluate("!document.querySelector('#switch-camera').hidden")):
        first = page.evaluate("Module.particlesCamera.deviceId")
        touch.tap("#switch-camera")
        switched = until(10, lambda: page.evaluate(
            "Module.particlesCamera.deviceId !== %s && !Module.particlesCamera.switching" % json.dumps(first)))
        live = page.evaluate("Module.particlesCamera.stream.getVideoTracks()[0].readyState")
        if switched and live == "live" and message() == "" and change(page, 400) > 0:
            ok("two cameras: the switch button opens the other camera and the grid runs on")
        else:
            fail(f"two cameras: switched {switched}, track {live}, the page says {message()!r}")
    else:
        fail("two cameras, but no button to switch between them")

    # Another tab in front hides the page: the camera is let go, and taken
    # again when the page shows.
    tab = page.call("Target.createTarget", url="about:blank", background=False)["targetId"]
    hidden = until(5, lambda: message().startswith("The page is hidden") and tracks() == "ended")
    said = message()
    page.call("Target.closeTarget", targetId=tab)
    page.call("Page.bringToFront")
    back = until(10, lambda: message() == "The page shows again: the camera is back on." and tracks() == "live")
    if hidden and back and change(page, 400) > 0:
        ok(f"hidden, the page lets the camera go ({said!r}), and takes it again when it shows ({message()!r})")
    else:
        fail(f"hidden: {hidden} ({said!r}); shown again: {back}, {message()!r}, tracks {tracks()}")


def settled(page, url):
    """The picture at url once the twinkling is off and the grid stands still."""
    page.goto(url)
    page.click(5 + page.box("#canvas")["x"], 5 + page.box("#canvas")["y"])
    until(20, lambda: look(page)["lit"] > 15000)
    page.press("Enter")
    until(20, lambda: change(page, 300) == 0)
    return page.screenshot(page.box("#canvas"))


def compare(page, url):
    ours = settled(page, url)
    reference = settled(page, url + "reference/")
    if (ours.width, ours.height) != (reference.width, reference.height):
        fail(f"pictures of different sizes: {ours.width}x{ours.height} and {reference.width}x{reference.height}")
        return
    a, b = ours.rgb, reference.rgb
    differing = largest = 0
    for i in range(0, len(a), 3):
        d = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
        largest = max(largest, d)
        if d > 8:
            differing += 1
    share = differing / (ours.width * ours.height)
    lit = look(page)["lit"]
    summary = (f"{differing} of {ours.width * ours.height} pixels differ by more than 8 levels, "
               f"the largest difference {largest}; {lit} pixels lit")
    if share <= 0.001 and lit > 15000:
        ok("our GL layer draws what Emscripten's GL emulation drew: " + summary)
    else:
        fail("our GL layer and Emscripten's GL emulation draw different pictures: " + summary)


def browser_keys(page):
    """With the picture focused, the browser's keys and the wheel stay the
    browser's, the program's keys are the program's, and Tab leaves."""
    box = page.box("#canvas")
    page.click(box["x"] + 5, box["y"] + 5)
    page.evaluate("keysSeen.length = 0")
    page.key("F5", 116)
    page.key("r", 82, modifiers=2, text="r")  # Ctrl+R
    page.key("PageDown", 34)
    page.press("Enter")
    page.press("Enter")
    page.call("Input.dispatchMouseEvent", type="mouseWheel", x=box["x"] + 320, y=box["y"] + 240,
              deltaX=0, deltaY=120)
    page.key("Tab", 9)
    time.sleep(0.3)
    seen = page.evaluate("keysSeen.join(' ')").split()
    wanted = ["F5:left", "r:left", "PageDown:left", "Enter:taken", "Enter:taken", "wheel:left", "Tab:left"]
    focus = page.evaluate("document.activeElement.id")
    if seen == wanted and focus == "colours":
        ok("F5, Ctrl+R, PageDown, the wheel and Tab stay the browser's (Tab moves the focus on to the first "
           "button); Return is the program's")
    else:
        fail(f"keys: {seen}, the focus on '{focus}'")
    # The buttons by the keyboard, as a screen reader's user reaches them.
    page.press("Space")  # the focused colours button
    page.key("Tab", 9)
    page.press("Enter")  # the twinkling button
    time.sleep(0.3)
    modes = page.evaluate("[...document.querySelectorAll('#buttons [aria-pressed]')]"
                          ".map((b) => b.id + '=' + b.getAttribute('aria-pressed')).join(' ')")
    text = page.evaluate("document.querySelector('#controls').innerText")
    if modes == "colours=true twinkle=true" and "Click the picture" in text and "Swipe" not in text:
        ok(f"the buttons work from the keyboard ({modes}); the page names the mouse and keys: {text!r}")
    else:
        fail(f"buttons by keyboard: {modes}; instructions {text!r}")
    page.click(box["x"] + 5, box["y"] + 5)


def track_ends(page):
    """The camera's stream ends mid-run, as it does when the camera is
    unplugged or its permission taken back: one line, the last frame kept."""
    label = page.evaluate("Module.particlesCamera.stream.getVideoTracks()[0].label")
    page.evaluate("Module.particlesCamera.stream.getVideoTracks()[0].stop()")
    expected = (f'Camera "{label}" stopped: its stream ended (unplugged, or the permission taken back); '
                "keeping the last frame.")

    def message():
        return page.evaluate("document.querySelector('#message').textContent")

    if until(5, lambda: message() == expected):
        ok("a stream that ends mid-run: " + expected)
    else:
        fail(f"after the track stopped the page says '{message()}'")
    time.sleep(1.5)
    s = look(page)
    if s["lit"] > 15000 and s["tr"] > s["tl"] * 1.3 and s["tr"] > s["br"] * 1.3:
        ok(f"the grid keeps the last frame: top right still raised ({s['tr']} vs {s['tl']} lit)")
    else:
        fail(f"after the track stopped: lit {s['lit']}, tl {s['tl']} tr {s['tr']} br {s['br']}")


def check(page, mode):
    s = {}

    def grid():
        return look(page)["lit"] > 15000

    if not until(20, grid):
        fail("the grid does not show")

    # The passes a second the page reaches (one a browser frame at most).
    rate = page.evaluate("""new Promise((resolve) => {
        let frames = 0;
        const start = performance.now();
        const count = () => (performance.now() - start < 3000 ? (++frames, requestAnimationFrame(count)) : resolve(frames / 3));
        requestAnimationFrame(count);
    })""")
    print(f"rate: {rate:.1f}", flush=True)

    if mode == "camera":
        page.press("Enter")  # still sprites make the measure steady

        def upright():
            s.update(look(page))
            return s["lit"] > 15000 and s["tr"] > s["tl"] * 1.3 and s["tr"] > s["br"] * 1.3

        if until(20, upright):
            ok(f"the picture's bright top-right quarter raises the grid's top right ({s['tr']} vs {s['tl']} lit)")
        else:
            fail(f"picture not upright or mirrored: tl {s['tl']} tr {s['tr']} bl {s['bl']} br {s['br']}")

        still = change(page, 400)
        pressed = page.evaluate("document.querySelector('#twinkle').getAttribute('aria-pressed')")
        if still == 0 and pressed == "false":
            ok("Return stops the twinkling, and the twinkling button shows it")
        else:
            fail(f"Return did not stop the twinkling ({still} pixels changed, the button's aria-pressed {pressed})")

        track_ends(page)  # the rest runs on the last frame

        page.press("Space")

        def camera_colours():
            s.update(look(page))
            return s["tl"] < 200 and s["tr"] > 2000 and abs(s["red"] - s["blue"]) < s["red"] * 0.25

        if until(10, camera_colours):
            ok(f"Space shows the picture's colours: black cells vanish, white stays white (tl {s['tl']}, tr {s['tr']})")
        else:
            fail(f"Space: tl {s['tl']} tr {s['tr']}, red {s['red']} green {s['green']} blue {s['blue']}")
        page.press("Space")

        box = page.box("#canvas")
        x, y = box["x"] + 320, box["y"] + 240
        page.mouse("mouseMoved", x, y)
        page.mouse("mousePressed", x, y, "left", 1)
        for i in range(10):
            page.mouse("mouseMoved", x, y + 8 * (i + 1), "left", 1)
        page.mouse("mouseReleased", x, y + 80, "left", 0)
        turning = change(page, 150)
        if turning > 0:
            ok(f"a left drag turns the grid ({turning} pixels changed)")
        else:
            fail("a left drag does not turn the grid")
    else:
        def message():
            return page.evaluate("document.querySelector('#message').textContent")

        # Advice to allow the camera only where it was refused.
        expected = {"refused": "The camera was refused; showing a test pattern instead. "
                               "Allow the camera and reload the page to use it.",
                    "nocamera": "No camera found; showing a test pattern instead.",
                    # The browser names a canvas's stream with a random id.
                    "silent": re.compile(r'Camera "[^"]*" has shown no picture yet; still waiting for it\.')}[mode]
        if until(10, lambda: message() == expected if isinstance(expected, str) else expected.fullmatch(message())):
            ok("the page says: " + message())
        else:
            fail(f"the page says '{message()}', not '{getattr(expected, 'pattern', expected)}'")
    if mode in ("refused", "nocamera"):
        page.press("Enter")
        time.sleep(0.3)
        moving = change(page, 400)
        if moving > 0:
            ok(f"the test pattern moves the sprites ({moving} pixels changed)")
        else:
            fail("the test pattern does not move the sprites")

    if mode == "camera":
        browser_keys(page)

    page.press("Escape")
    if until(5, lambda: page.evaluate("document.body.dataset.ended") == "0"):
        still = change(page, 300)
        text = page.evaluate("document.querySelector('#message').textContent")
        if still == 0 and "has ended" in text:
            ok("Escape stops the loop and the page says: " + text)
        else:
            fail(f"after Escape: {still} pixels changed, message '{text}'")
    else:
        fail("Escape did not end the program")
    if mode == "camera":
        tracks = page.evaluate("Module.particlesCamera.stream.getTracks().map((t) => t.readyState).join(' ')")
        if tracks and set(tracks.split()) == {"ended"}:
            ok(f"Escape lets the camera go: its tracks are {tracks}")
        else:
            fail(f"after Escape the camera's tracks are '{tracks}'")

    # The GL emulation logs the calls it ignores (glShadeModel, glHint): harmless.
    harmless = ("glShadeModel", "glHint", "GL_PERSPECTIVE", "GL_POINT_SMOOTH")
    problems = ["exception: " + str(e) for e in page.exceptions]
    problems += ["the sprite did not load" for _, text in page.console if "failed loading texture!" in text]
    problems += ["console error: " + text for kind, text in page.console
                 if kind == "error" and not any(h in text for h in harmless)]
    if problems:
        fail("the page logged: " + " | ".join(problems))
    else:
        ok("no JavaScript exception and no GL error in the console")


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # a broken run is one failure, with its cause
        print(f"FAIL: {type(error).__name__}: {error}", flush=True)
        sys.exit(1)
