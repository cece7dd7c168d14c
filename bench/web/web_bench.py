"""Frames per second of the web page against the yardstick, a plain WebGL page
of the same scene that draws it with one upload and one draw a frame
(bench/web/one_buffer.html), and against the same page on Emscripten's legacy
GL emulation (built here), in headless Chromium with its fake camera. The
pages take turns, round by round, in one browser; the page's size follows.
  scripts/build-web.sh && python3 bench/web/web_bench.py [ROUNDS]   (default 7)
At the 60 Hz ceiling both our page and the yardstick reach 60, which says
nothing of what a frame costs (a phone's battery and heat); --uncapped lifts
the ceiling (no vsync, no frame-rate limit) and compares ours with the
yardstick alone, so that the frame rate follows the frame's cost:
  python3 bench/web/web_bench.py --uncapped [ROUNDS]                 (default 5)
Each round also takes the whole browser's CPU time a frame, from /proc.
"""
import functools
import gzip
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "tests", "web"))
from devtools import Page  # noqa: E402

COUNT_FRAMES = """new Promise((resolve) => {
    let frames = 0;
    const start = performance.now();
    const count = () => (performance.now() - start < 4000 ? (++frames, requestAnimationFrame(count)) : resolve(frames / 4));
    requestAnimationFrame(count);
})"""


def cpu_seconds(pid):
    """CPU time so far of a process and of all its descendants (Chromium's GPU
    process, renderers and utilities), from /proc."""
    children, ticks = {}, {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:  # ended meanwhile
                continue
            children.setdefault(int(fields[1]), []).append(int(entry))
            ticks[int(entry)] = int(fields[11]) + int(fields[12])  # utime + stime
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        total += ticks.get(p, 0)
        todo += children.get(p, [])
    return total / os.sysconf("SC_CLK_TCK")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    numbers = [a for a in sys.argv[1:] if not a.startswith("--")]
    uncapped = "--uncapped" in options
    rounds = int(numbers[0]) if numbers else 5 if uncapped else 7
    page_dir = os.path.join(root, "dist", "web")
    if not os.path.isfile(os.path.join(page_dir, "particles.wasm")):
        sys.exit("No page: run scripts/build-web.sh first.")
    work = tempfile.mkdtemp()
    try:
        shutil.copytree(page_dir, os.path.join(work, "ours"))
        subprocess.run([os.path.join(root, "scripts", "build-web.sh"), "--gl-emulation", os.path.join(work, "emulation")],
                       check=True, stdout=subprocess.DEVNULL)
        os.mkdir(os.path.join(work, "one"))
        shutil.copy(os.path.join(root, "bench", "web", "one_buffer.html"), os.path.join(work, "one", "index.html"))
        shutil.copy(os.path.join(root, "Data", "Particle.bmp"), os.path.join(work, "one", "Particle.bmp"))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=work))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_address[1]}/"
        args = ["--no-sandbox", "--disable-gpu", "--use-gl=angle", "--use-angle=swiftshader",
                "--enable-unsafe-swiftshader", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
                "--disable-renderer-backgrounding",
                "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]
        if uncapped:
            args += ["--disable-gpu-vsync", "--disable-frame-rate-limit"]
        page = Page(args, work, 700, 620)
        names = ("ours", "one") if uncapped else ("ours", "one", "emulation")
        rates = {name: [] for name in names}
        # The whole browser's CPU time a frame (ms): the frame's cost itself,
        # which the frame rate shows only while nothing else wants the cores.
        costs = {name: [] for name in names}
        try:
            for n in range(rounds):
                for name in names:
                    page.goto(base + name + "/")
                    time.sleep(3)  # the camera starts, the page settles
                    cpu, start = cpu_seconds(page.process.pid), time.monotonic()
                    rates[name].append(page.evaluate(COUNT_FRAMES))
                    per_second = (cpu_seconds(page.process.pid) - cpu) / (time.monotonic() - start)
                    costs[name].append(1000 * per_second / rates[name][-1])
                print(f"round {n + 1}: " + ", ".join(f"{name} {rates[name][-1]:.1f}" for name in names) +
                      " frames/s" + (f" (ratio {rates['ours'][-1] / rates['one'][-1]:.2f})" if uncapped else "") +
                      "; CPU a frame " + ", ".join(f"{name} {costs[name][-1]:.1f}" for name in names) + " ms",
                      flush=True)
            problems = [text for kind, text in page.console if kind == "error"] + page.exceptions
        finally:
            page.close()
            server.shutdown()

        median = {name: statistics.median(rates[name]) for name in names}
        print(f"frames per second{' uncapped' if uncapped else ''}, median of {rounds} rounds of 4 s [range], "
              "ratio to the one-buffer page:")
        labels = {"ours": "our page", "one": "one-buffer page", "emulation": "Emscripten's emulation"}
        for name, label in ((name, labels[name]) for name in names):
            print(f"  {label:23} {median[name]:5.1f} [{min(rates[name]):.1f}..{max(rates[name]):.1f}]"
                  f"  {median[name] / median['one']:.2f}")
        if uncapped:
            ratios = [a / b for a, b in zip(rates["ours"], rates["one"])]
            print(f"  round by round, ours over the yardstick: median {statistics.median(ratios):.2f} "
                  f"[{min(ratios):.2f}..{max(ratios):.2f}]")
        print("the browser's CPU time a frame (all its processes), median [range], ratio to the one-buffer page:")
        cost = {name: statistics.median(costs[name]) for name in names}
        for name, label in ((name, labels[name]) for name in names):
            print(f"  {label:23} {cost[name]:5.1f} ms [{min(costs[name]):.1f}..{max(costs[name]):.1f}]"
                  f"  {cost[name] / cost['one']:.2f}")
        files = sorted(f for f in os.listdir(page_dir) if os.path.isfile(os.path.join(page_dir, f)))
        size = sum(os.path.getsize(os.path.join(page_dir, f)) for f in files)
        packed = sum(len(gzip.compress(open(os.path.join(page_dir, f), "rb").read(), 9)) for f in files)
        print(f"page: {size / 1000:.0f} kB ({packed / 1000:.0f} kB gzipped): " +
              ", ".join(f"{f} {os.path.getsize(os.path.join(page_dir, f))} B" for f in files))
        if problems:
            print("the pages logged: " + " | ".join(problems))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
