"""Browsers driven with nothing but Python's standard library: headless
Chromium through its devtools protocol, Firefox through WebDriver BiDi, over
a small WebSocket client, WebKit (WebKitGTK's MiniBrowser) through classic
WebDriver over HTTP, with a PNG reader for the screenshots. Debian's own
Python, Chromium, Firefox ESR and WebKitGTK are all it needs, on every
release."""
import base64
import json
import os
import re
import socket
import struct
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request
import zlib


class WebSocket:
    """A client for text messages (RFC 6455), enough for the devtools socket."""

    def __init__(self, url):
        parts = urllib.parse.urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {parts.path} HTTP/1.1\r\nHost: {parts.netloc}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("devtools closed the connection during the handshake")
            head += chunk
        head, self.pending = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError("devtools refused the WebSocket: " + head.decode(errors="replace"))

    def _read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("devtools closed the connection")
            self.pending += chunk
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def _send_frame(self, opcode, payload):
        # Client frames are masked; the length takes 7, 16 or 64 bits.
        n = len(payload)
        if n < 126:
            header = struct.pack("!BB", 0x80 | opcode, 0x80 | n)
        elif n < 1 << 16:
            header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, n)
        else:
            header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            opcode, n = first & 0x0F, second & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._read(8))[0]
            payload = self._read(n)  # the server does not mask
            if opcode == 0x9:
                self._send_frame(0xA, payload)
            elif opcode == 0x8:
                raise ConnectionError("devtools closed the WebSocket")
            elif opcode in (0x0, 0x1, 0x2):
                message += payload
                if first & 0x80:
                    return message.decode()


class Browser:
    """A browser started for one test, with the socket it is driven through:
    the command-and-answer exchange both protocols share (JSON messages with
    an id; anything else is an event)."""

    def __init__(self, command, listening, what):
        # The browser says on standard error where it listens; the rest of its
        # chatter is drained so that it never blocks.
        self.socket = None
        self.next_id = 0
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.endpoint = None
        deadline = time.time() + 60
        while self.endpoint is None and time.time() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            match = re.search(listening + r" (ws://\S+)", line)
            if match:
                self.endpoint = match.group(1).rstrip("/")
        if self.endpoint is None:
            self.close()
            raise RuntimeError(f"{what} did not say where it listens")
        subprocess.Popen(["cat"], stdin=self.process.stderr, stdout=subprocess.DEVNULL)

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.receive())
            if message.get("id") != self.next_id:
                self._event(message)
                continue
            # devtools: {"error": {"message": ...}}; BiDi: {"error": code, "message": ...}
            error = message.get("error")
            if error:
                why = error.get("message") if isinstance(error, dict) else message.get("message") or error
                raise RuntimeError(f"{method}: {why}")
            return message.get("result", {})

    def _event(self, message):
        pass

    def box(self, selector):
        """Where an element is on the page (x, y, width, height), by the
        subclass's evaluate."""
        return json.loads(self.evaluate(f"JSON.stringify(document.querySelector('{selector}').getBoundingClientRect())"))

    def close(self):
        stop(self.process)


def stop(process):
    """Ends a browser or driver we started, by force if it will not go."""
    process.terminate()
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Page(Browser):
    """One page of a headless Chromium started for it, through the devtools
    protocol. Console messages and exceptions collect in .console and
    .exceptions."""

    def __init__(self, args, work, width, height):
        super().__init__(["chromium", "--headless", "--remote-debugging-port=0", f"--user-data-dir={work}/profile",
                          f"--window-size={width},{height}"] + args + ["about:blank"],
                         "DevTools listening on", "Chromium")
        port = urllib.parse.urlsplit(self.endpoint).port
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = WebSocket(page["webSocketDebuggerUrl"])
        self.console, self.exceptions = [], []
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  width=width, height=height, deviceScaleFactor=1, mobile=False)

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif method == "Log.entryAdded":  # the browser's own: WebGL, network, security
            entry = params.get("entry", {})
            self.console.append((entry.get("level"), entry.get("text", "")))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.exceptions.append(details.get("exception", {}).get("description") or details.get("text"))

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def goto(self, url):
        self.call("Page.navigate", url=url)
        deadline = time.time() + 30
        while self.evaluate("document.readyState") != "complete" and time.time() < deadline:
            time.sleep(0.1)

    def screenshot(self, box):
        clip = {"x": box["x"], "y": box["y"], "width": box["width"], "height": box["height"], "scale": 1}
        data = self.call("Page.captureScreenshot", format="png", clip=clip)["data"]
        return read_png(base64.b64decode(data))

    # Input as the browser's own: mouse and key events through the protocol.
    def mouse(self, kind, x, y, button="none", buttons=0):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, buttons=buttons,
                  clickCount=1 if kind != "mouseMoved" else 0)

    def click(self, x, y):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, "left", 1)
        self.mouse("mouseReleased", x, y, "left", 0)

    KEYS = {"Enter": ("Enter", 13, "\r"), "Space": (" ", 32, " "), "Escape": ("Escape", 27, None)}

    def press(self, code):
        """One of the program's keys, by its code."""
        key, virtual, text = self.KEYS[code]
        self.key(key, virtual, text=text, code=code)

    def key(self, key, virtual, modifiers=0, text=None, code=None):
        """Any key: down and up, as the browser sends them."""
        down = dict(type="keyDown" if text else "rawKeyDown", key=key, windowsVirtualKeyCode=virtual,
                    modifiers=modifiers)
        up = dict(type="keyUp", key=key, windowsVirtualKeyCode=virtual, modifiers=modifiers)
        if text:
            down["text"] = text
        if code:
            down["code"] = up["code"] = code
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", **up)


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb  # 3 bytes a pixel, rows from the top


def read_png(data):
    """An 8-bit RGB or RGBA PNG, as the devtools screenshots are."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, []
    while pos < len(data):
        length, kind = struct.unpack("!I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack("!IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"PNG layout not read here: depth {depth}, colour type {colour}")
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    previous = bytearray(stride)
    rows = bytearray()
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b, c = previous[i], previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows += row
        previous = row
    if channels == 4:
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[0::4], rows[1::4], rows[2::4]
        rows = rgb
    return Picture(width, height, bytes(rows))


class FirefoxPage(Browser):
    """One page of a Firefox (headful, on the X display in DISPLAY) started
    for it with a new profile, driven through WebDriver BiDi. The profile
    gives WebGL, a fake camera and no permission prompt."""

    PREFS = {"webgl.force-enabled": "true", "media.navigator.streams.fake": "true",
             "media.navigator.permission.disabled": "true", "browser.shell.checkDefaultBrowser": "false",
             "datareporting.policy.dataSubmissionEnabled": "false",
             "toolkit.telemetry.reportingpolicy.firstRun": "false", "browser.aboutwelcome.enabled": "false"}

    def __init__(self, work):
        profile = os.path.join(work, "firefox-profile")
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as f:
            f.writelines(f'user_pref("{name}", {value});\n' for name, value in self.PREFS.items())
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        super().__init__(["firefox-esr", "--no-remote", "--profile", profile, f"--remote-debugging-port={port}",
                          "--width", "900", "--height", "700", "about:blank"],
                         "WebDriver BiDi listening on", "Firefox")
        self.socket = WebSocket(self.endpoint + "/session")
        self.call("session.new", capabilities={})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]

    def goto(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=expression, target={"context": self.context},
                           awaitPromise=True)
        if result.get("type") == "exception":
            raise RuntimeError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def screenshot(self, box):
        clip = {"type": "box", "x": box["x"], "y": box["y"], "width": box["width"], "height": box["height"]}
        data = self.call("browsingContext.captureScreenshot", context=self.context, clip=clip)["data"]
        return read_png(base64.b64decode(data))

    def click(self, x, y):
        self.call("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "mouse", "actions": [
                {"type": "pointerMove", "x": int(x), "y": int(y)},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}])

    KEYS = {"Enter": "\ue007", "Space": " ", "Escape": "\ue00c"}

    def press(self, code):
        value = self.KEYS[code]
        self.call("input.performActions", context=self.context, actions=[{
            "type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}])

    def close(self):
        if self.socket:
            try:
                self.call("browser.close")
            except (OSError, RuntimeError):  # already gone
                pass
        super().close()


class WebKitPage:
    """One page of WebKitGTK's MiniBrowser (headful, on the X display in
    DISPLAY) driven through WebKitWebDriver's classic WebDriver protocol over
    HTTP, with WebKit's mock camera and no permission prompt."""

    def __init__(self, work):
        # WebKitGTK ships it beside its libraries, in the architecture's folder.
        minibrowser = subprocess.run("dpkg -L libwebkit2gtk-4.1-0 2>/dev/null | grep '/MiniBrowser$' | head -1",
                                     shell=True, capture_output=True, text=True).stdout.strip()
        if not minibrowser:
            raise RuntimeError("WebKitGTK's MiniBrowser is not installed")
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.log = open(os.path.join(work, "webkitwebdriver.log"), "w")
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{port}"
        deadline = time.time() + 30
        while True:
            try:
                self._http("GET", "/status")
                break
            except OSError:
                if time.time() > deadline:
                    self.close()
                    raise RuntimeError("WebKitWebDriver did not start")
                time.sleep(0.2)
        options = {"binary": minibrowser, "args": ["--automation", "--enable-mock-capture-devices=true",
                                                    "--enable-webgl=true", "--enable-media-stream=true"]}
        session = self._http("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": options}}})
        self.session = "/session/" + session["sessionId"]

    def _http(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                return json.loads(answer.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"{method} {path}: {error.read().decode(errors='replace')[:300]}") from None

    def goto(self, url):
        self._http("POST", self.session + "/url", {"url": url})

    def evaluate(self, expression):
        # A promise's value too: the script hands back what it resolves to.
        return self._http("POST", self.session + "/execute/async", {
            "script": "const done = arguments[arguments.length - 1];"
                      f"Promise.resolve(({expression})).then(done, (e) => done('error: ' + e));",
            "args": []})

    box = Browser.box

    def screenshot(self, box):
        # The whole view cut to the box: element screenshots of a WebGL
        # canvas come back half black.
        whole = read_png(base64.b64decode(self._http("GET", self.session + "/screenshot")))
        scale = whole.width / self.evaluate("window.innerWidth")
        x0, y0 = round(box["x"] * scale), round(box["y"] * scale)
        w, h = round(box["width"] * scale), round(box["height"] * scale)
        rows = b"".join(whole.rgb[((y0 + y) * whole.width + x0) * 3:((y0 + y) * whole.width + x0 + w) * 3]
                        for y in range(h))
        return Picture(w, h, rows)

    def click(self, x, y):
        self._http("POST", self.session + "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
                {"type": "pointerMove", "x": int(x), "y": int(y)},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})

    def press(self, code):
        value = FirefoxPage.KEYS[code]
        self._http("POST", self.session + "/actions", {"actions": [{
            "type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})

    def close(self):
        if getattr(self, "session", None):
            try:
                self._http("DELETE", self.session)
            except (OSError, RuntimeError):
                pass
        stop(self.process)
        self.log.close()
