"""The camera's life on the page, with a camera that opens slowly as a real
one does: whatever the user does (hide, show, switch, let go, Escape), never
a live track while the page says the camera is let go or hidden, and never
two at once; a camera whose track ended is taken again when the device list
changes; a getUserMedia that throws and a browser without
requestVideoFrameCallback are said or survived, and so is a lost WebGL
context. Run by drive.py (mode
lifecycle), whose checks it uses."""
import json
import time

# Before the page's own scripts: every stream getUserMedia gives is kept in
# window.streams; each open waits window.openDelay ms (?delay=MS sets it from
# the start); ?throws makes getUserMedia throw, ?noframecallback takes
# requestVideoFrameCallback away.
WRAP = """
window.streams = [];
(function() {
  const query = new URLSearchParams(location.search);
  window.openDelay = Number(query.get('delay') || 0);
  if (query.has('noframecallback')) delete HTMLVideoElement.prototype.requestVideoFrameCallback;
  const devices = navigator.mediaDevices, real = devices.getUserMedia.bind(devices);
  devices.getUserMedia = function(constraints) {
    if (query.has('throws')) throw new TypeError('getUserMedia is broken here');
    return new Promise((resolve) => setTimeout(resolve, window.openDelay)).then(() => real(constraints))
      .then((stream) => { window.streams.push(stream); return stream; });
  };
})();
"""

# Live tracks, and whether the page says the camera is off (hidden, or the
# program ended), taken together.
STATE = """(() => {
  const live = window.streams.flatMap((s) => s.getTracks()).filter((t) => t.readyState === 'live').length;
  const said = document.querySelector('#message').textContent;
  const off = document.visibilityState === 'hidden' || !!document.body.dataset.ended ||
              said.startsWith('The page is hidden');
  return [live, off, said];
})()"""

# The same, set up in a page already running (a driver without a hook before
# the page's scripts): the stream there now, and every one opened from now on.
WRAP_LATER = """(() => {
  window.streams = Module.particlesCamera.stream ? [Module.particlesCamera.stream] : [];
  window.openDelay = 1500;
  const devices = navigator.mediaDevices, real = devices.getUserMedia.bind(devices);
  devices.getUserMedia = (constraints) =>
    new Promise((resolve) => setTimeout(resolve, window.openDelay)).then(() => real(constraints))
      .then((stream) => { window.streams.push(stream); return stream; });
  return window.streams.length;
})()"""

HIDDEN_LINE = "The page is hidden: the camera is let go until it shows again."
SHOWN_LINE = "The page shows again: the camera is back on."


def hide_script(*states):
    """The page's own visibility, as a phone's screen going off and on, one change after another."""
    return "(() => {" + "".join(
        "Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => '%s'});"
        "document.dispatchEvent(new Event('visibilitychange'));" % ("hidden" if h else "visible")
        for h in states) + "return true; })()"


def other_browser(page, browser, t):
    """Firefox's and WebKit's drivers have no hook before the page's scripts:
    in the running page, with the camera's opening slowed from then on, hidden,
    shown and hidden again at once, then shown: never a camera while hidden,
    one again when shown."""
    def state():  # as JSON: drivers hand back arrays each in their own way
        return json.loads(page.evaluate("JSON.stringify(%s)" % STATE))

    page.evaluate(WRAP_LATER)
    page.evaluate(hide_script(True, False, True))
    end, seen = time.time() + 3, []
    while time.time() < end:
        seen.append(state())
        time.sleep(0.1)
    page.evaluate(hide_script(False))
    back = t.until(8, lambda: state()[0] == 1 and state()[2] == SHOWN_LINE)
    wrong = [s for s in seen if s[0] > 1 or (s[1] and s[0])]
    if not wrong and back:
        t.ok(f"{browser}: hidden, shown and hidden at once with a slow camera: no camera while hidden; "
             "shown, one camera again")
    else:
        t.fail(f"{browser}: hidden, shown, hidden: {wrong[:1] or seen[-1:]}; shown again: {state()}")


def run(page, url, t):
    page.call("Page.addScriptToEvaluateOnNewDocument", source=WRAP)

    def state():
        return page.evaluate(STATE)

    def watch(seconds, what):
        """Samples the page for seconds: never two live tracks, none while it says the camera is off."""
        end = time.time() + seconds
        while time.time() < end:
            live, off, said = state()
            if live > 1 or (off and live):
                t.fail(f"{what}: {live} live tracks while the page says {said!r}"
                       f"{' (hidden)' if page.evaluate('document.visibilityState') == 'hidden' else ''}")
                return False
            time.sleep(0.05)
        return True

    def hide(*states):
        page.evaluate(hide_script(*states))

    def one_live(seconds=8):
        return t.until(seconds, lambda: state()[0] == 1)

    def start(query=""):
        page.goto(url + query)
        if query:
            return True
        if not (t.until(20, lambda: t.look(page)["lit"] > 15000) and one_live()):
            t.fail(f"lifecycle: the page did not start with its camera: {state()}")
            return False
        page.evaluate("window.openDelay = 1500")
        return True

    # Hidden, shown and hidden again within milliseconds; then shown.
    if start():
        hide(True, False, True)
        calm = watch(3, "hidden, shown, hidden at once")
        hide(False)
        back = one_live() and t.until(5, lambda: state()[2] == SHOWN_LINE)
        if calm and back and watch(1, "shown again"):
            t.ok("hidden, shown and hidden again at once: no camera while hidden; shown, one camera again")
        elif calm:
            t.fail(f"hidden, shown, hidden, then shown: {state()}")

        # A switch, hidden 0.2 s later while the switched-to camera opens.
        before = page.evaluate("Module.particlesCamera.deviceId")
        page.evaluate("document.querySelector('#switch-camera').click()")
        time.sleep(0.2)
        hide(True)
        calm = watch(3, "hidden 0.2 s after a switch")
        hide(False)
        back = one_live() and watch(2, "shown after a switch")
        after = page.evaluate("Module.particlesCamera.deviceId")
        if calm and back and after != before:
            t.ok("hidden 0.2 s after a switch: the switched-to camera never comes on while hidden; "
                 "shown again, it alone is on")
        elif calm:
            t.fail(f"switch then hidden then shown: {state()}, camera {before} then {after}")

        # "Let the camera go" while the camera is opening again.
        hide(True, False)
        page.evaluate("document.querySelector('#camera').click()")
        if watch(3, "let go while opening") and state()[0] == 0 and page.evaluate("!!document.body.dataset.ended"):
            t.ok(f"\"Let the camera go\" while the camera opens: no camera, the page says {state()[2]!r}")
        else:
            t.fail(f"let go while opening: {state()}")

    # Hidden while the camera is first starting; shown, it starts.
    start("?delay=1500")
    hide(True)
    calm = watch(3, "hidden while starting")
    hide(False)
    if (calm and one_live() and t.until(3, lambda: state()[2] == SHOWN_LINE)
            and watch(1, "shown after hidden while starting")):
        t.ok("hidden while the camera starts: it never comes on while hidden, starts when shown, "
             "and the page says so once it is on")
    elif calm:
        t.fail(f"hidden while starting, then shown: {state()}")
    # Escape while the camera is opening again.
    hide(True, False)
    page.click(5 + page.box("#canvas")["x"], 5 + page.box("#canvas")["y"])
    page.press("Escape")
    if watch(3, "Escape while opening") and state()[0] == 0:
        t.ok("Escape while the camera opens: the camera stays off")
    else:
        t.fail(f"Escape while opening: {state()}")

    # Another tab in front while the camera starts.
    start("?delay=1500")
    tab = page.call("Target.createTarget", url="about:blank", background=False)["targetId"]
    calm = watch(3, "a tab in front while starting")
    page.call("Target.closeTarget", targetId=tab)
    page.call("Page.bringToFront")
    if calm and one_live() and watch(1, "the tab closed"):
        t.ok("a tab in front while the camera starts: no camera behind it; back in front, one camera")
    elif calm:
        t.fail(f"a tab in front while starting, then closed: {state()}")

    # A track that ends (as by an unplug), then the device list changes.
    if start():
        page.evaluate("window.openDelay = 0")
        label = page.evaluate("Module.particlesCamera.stream.getVideoTracks()[0].label")
        page.evaluate("Module.particlesCamera.stream.getVideoTracks()[0].stop()")
        ended = t.until(5, lambda: "its stream ended" in state()[2])
        page.evaluate("navigator.mediaDevices.dispatchEvent(new Event('devicechange'))")
        changed = time.time()
        back = t.until(5, lambda: state()[0] == 1 and state()[2] == f'Camera "{label}" is back.')
        took = time.time() - changed
        if ended and back and t.change(page, 400) > 0:
            t.ok(f"a track that ended is taken again {took:.1f} s after the device list changed: {state()[2]!r}")
        else:
            t.fail(f"track ended: said {ended}, back {back}: {state()}")

    # getUserMedia that throws instead of rejecting: said, the test pattern.
    page.exceptions.clear()
    start("?throws")
    expected = "The camera failed: TypeError; showing a test pattern instead."
    said = t.until(10, lambda: state()[2] == expected)
    if said and t.until(10, lambda: t.look(page)["lit"] > 15000) and not page.exceptions:
        t.ok(f"a getUserMedia that throws: {expected!r}, the grid runs on the test pattern")
    else:
        t.fail(f"getUserMedia throws: {state()}, exceptions {json.dumps(page.exceptions)}")

    # No requestVideoFrameCallback: frames come on animation frames instead.
    start("?noframecallback")
    started = t.until(20, lambda: t.look(page)["lit"] > 15000) and one_live()
    time.sleep(6)  # past the 5 s after which a camera without a picture is said
    if started and state()[2] == "":
        t.ok("without requestVideoFrameCallback the camera's frames still reach the grid")
    else:
        t.fail(f"without requestVideoFrameCallback: {state()}")

    # The WebGL context lost (a phone's GPU reset) and given back: said, and
    # the grid drawn again as before, sprites and all.
    before = t.look(page)["lit"]
    page.evaluate("window.loser = Module.ctx.getExtension('WEBGL_lose_context'); loser.loseContext()")
    lost = t.until(5, lambda: state()[2].startswith("The picture is lost"))
    time.sleep(0.5)
    page.evaluate("loser.restoreContext()")
    back = t.until(5, lambda: state()[2] == "The picture is back.")
    after = t.until(10, lambda: abs(t.look(page)["lit"] - before) < before * 0.3) and t.change(page, 400) > 0
    if lost and back and after:
        t.ok(f"a lost WebGL context is said and the grid comes back when it is restored "
             f"({before} pixels lit before, {t.look(page)['lit']} after)")
    else:
        t.fail(f"context lost: said {lost}, restored said {back}, drawn again {after} "
               f"({before} lit before, {t.look(page)['lit']} after); {state()}")
