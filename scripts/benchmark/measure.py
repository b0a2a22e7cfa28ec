"""Starts a Qt Quick program on a virtual display and measures it: time to its first frame on the
screen, resident memory once it has settled, and CPU time, wake-ups and rendered frames over idle
windows.

Usage: measure.py OUTPUT_JSON IDLE_SECONDS [--client] -- PROGRAM [ARG ...]
The program's environment comes from this process. With --client the program is the client,
signed in: its splash is measured too (its time from the first frame until it gives way to the
home page, with the CPU and the frames in that time), and after the idle window on the home page
a click on the connect control brings a connection up; the idle window is then measured with the
window shown and again with the window unmapped."""

import bisect
import json
import os
import subprocess
import sys
import threading
import time

from Xlib import X, display
from Xlib.error import XError
from Xlib.ext import damage

from process_activity import ProcessActivity

# Both Qt Quick render loops write one line per frame to this category.
LOGGING = "qt.scenegraph.general=true;qt.scenegraph.time.renderloop=true"
FRAME = "frame rendered"
# The connect control's centre in the window, which sits at the screen's corner: the home
# page's content column, with the status box shown for the demo user, puts it at (215, 443).
CONNECT_CONTROL = ["mousemove", "215", "443", "click", "1", "mousemove", "420", "870"]
SPLASH_ENDS = "启动画面结束，跳转到主界面"
# Seconds between looks at the program's threads in an idle window.
LOOK = 0.1


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Log:
    """The program's output, read from its pipe as it comes and copied to a file; each line is
    kept with the time it arrived, so that frames can be counted within a span."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self.frame_times = []
        self.ended = False
        self.changed = threading.Condition()

    def follow(self, pipe):
        threading.Thread(target=self.read, args=(pipe,), daemon=True).start()

    def read(self, pipe):
        with open(self.path, "w", encoding="utf-8") as out:
            for raw in pipe:
                arrived, line = time.monotonic(), raw.decode("utf-8", errors="replace")
                out.write(line)
                out.flush()
                with self.changed:
                    self.lines.append((arrived, line))
                    if FRAME in line.lower():
                        self.frame_times.append(arrived)
                    self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def frames(self):
        with self.changed:
            return len(self.frame_times)

    def frames_before(self, moment):
        with self.changed:
            return bisect.bisect_left(self.frame_times, moment)

    def wait_for(self, text, timeout):
        """The time the first line holding text arrived, once it has."""
        deadline = time.monotonic() + timeout
        searched = 0
        with self.changed:
            while True:
                for arrived, line in self.lines[searched:]:
                    if text in line:
                        return arrived
                searched = len(self.lines)
                if self.ended:
                    raise SystemExit(f"measure: the program ended before '{text}' (see {self.path})")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise SystemExit(f"measure: '{text}' did not appear within {timeout} s (see {self.path})")
                self.changed.wait(left)

    def renderer(self):
        with self.changed:
            lines = [line for _, line in self.lines]
        for line in lines:
            if "Loading backend " in line:
                return line.split("Loading backend ", 1)[1].strip()
            if "Using QRhi with backend " in line:
                return "rhi " + line.split("Using QRhi with backend ", 1)[1].strip()
        return "unknown"


class Screen:
    """Watches the X server for drawing into new windows. The server reports damage to a
    window's pixels alike whether they came from the software renderer's image or from an
    OpenGL buffer swap; it also reports the black it fills a window with when it is mapped, so
    the first frame is the first report after which the window shows a pixel that is not black.
    Neither window measured here draws a black first frame."""

    def __init__(self):
        self.x = self.connect(10)
        # A window made and destroyed at once refuses its damage report; that is no fault.
        self.x.set_error_handler(lambda error, request: None)
        if not self.x.has_extension(damage.extname):
            raise SystemExit("measure: the X server has no DAMAGE extension")
        self.x.damage_query_version()
        self.x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    @staticmethod
    def connect(timeout):
        # The virtual display may still be starting.
        deadline = time.monotonic() + timeout
        while True:
            try:
                return display.Display()
            except Exception:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def drawn(self, event):
        # Cleared first, so that drawing after the look below is reported again.
        self.x.damage_subtract(event.damage)
        geometry = event.drawable_geometry
        try:
            # One row across the middle is enough and quick to read.
            row = event.drawable.get_image(0, geometry.height // 2, geometry.width, 1, X.ZPixmap, 0xFFFFFF).data
        except XError:
            return False  # the window is gone
        return any(row[i] or row[i + 1] or row[i + 2] for i in range(0, len(row), 4))

    def first_frame(self, process, timeout):
        """The monotonic time of the first frame in a window made after this call, and that
        window."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise SystemExit(f"measure: the program ended with {process.returncode} before its first frame")
            while self.x.pending_events():
                event = self.x.next_event()
                if event.type == X.CreateNotify:
                    event.window.damage_create(damage.DamageReportNonEmpty)
                    self.x.flush()
                elif event.type == self.x.extension_event.DamageNotify:
                    arrived = time.monotonic()
                    if self.drawn(event):
                        return arrived, event.drawable.id
            time.sleep(0.001)
        raise SystemExit(f"measure: no frame within {timeout} s")


def idle_window(pid, log, seconds):
    frames, activity = log.frames(), ProcessActivity(pid)
    while activity.seconds() < seconds:
        time.sleep(max(0.0, min(LOOK, seconds - activity.seconds())))
        activity.look()
    return {"cpu_percent": activity.cpu_percent(), "wake_ups_per_s": activity.wake_ups_per_s(),
            "frames": log.frames() - frames}


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def main():
    output, idle, rest = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    client = "--client" in rest[: rest.index("--")]
    program = rest[rest.index("--") + 1:]
    log = Log(output + ".log")
    env = dict(os.environ, QT_LOGGING_RULES=LOGGING)
    screen = Screen()
    started = time.monotonic()
    process = subprocess.Popen(program, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    log.follow(process.stdout)
    try:
        first, window = screen.first_frame(process, 30)
        result = {"first_frame_s": first - started}
        if client:
            activity = ProcessActivity(process.pid)
            # The splash gives way when its timer writes this line; the home page then fades in.
            splash_ends = log.wait_for(SPLASH_ENDS, 10)
            result["splash"] = {"seconds": splash_ends - first, "cpu_percent": activity.cpu_percent(),
                                "frames": log.frames_before(splash_ends)}
        # The client's splash gives way to the home page 3 s after the window is made; both
        # programs settle before they are measured.
        time.sleep(max(0.0, first + 6 - time.monotonic()))
        result["resident_mib"] = resident_mib(process.pid)
        result["idle"] = idle_window(process.pid, log, idle)
        if client:
            xdotool(*CONNECT_CONTROL)
            log.wait_for("VPN连接成功", 20)
            time.sleep(2)
            result["connected"] = idle_window(process.pid, log, idle)
            xdotool("windowunmap", "--sync", str(window))
            time.sleep(1)
            result["unmapped"] = idle_window(process.pid, log, idle)
            xdotool("windowmap", "--sync", str(window))
            time.sleep(1)
            # A second click disconnects, so that the proxy core ends with the client.
            xdotool(*CONNECT_CONTROL)
            log.wait_for("VPN已断开", 20)
        result["renderer"] = log.renderer()
        with open(output, "w") as out:
            json.dump(result, out)
    finally:
        process.terminate()
        process.wait(10)


if __name__ == "__main__":
    main()
