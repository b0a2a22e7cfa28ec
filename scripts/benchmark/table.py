"""Prints the benchmark's figures of the client next to those of the bare Qt Quick windows, with
the ratios and the goals they are held to.

Usage: table.py IDLE_SECONDS CLIENT_JSON BARE_JSON BARE_PULSE_JSON"""

import json
import sys

# The first frame may come this many seconds after the bare window's: the bare window loads no
# QML module, and a difference this small is below what a person notices.
FIRST_FRAME_LATER_S = 0.15
# Client / bare window.
MEMORY_RATIO = 1.8
# Client connected and shown / the bare window that only pulses the connect control's glow.
CONNECTED_RATIO = 2.0
# The splash animates throughout, so it is held to a frame rate rather than to a share of a
# core, which depends on the machine.
SPLASH_FPS = 50
# Connected with the window unmapped, nothing is seen: the client should hardly wake.
UNMAPPED_CPU_PERCENT = 0.2
UNMAPPED_WAKE_UPS_PER_S = 5


def load(path):
    with open(path) as figures:
        return json.load(figures)


def verdict(met):
    return "met" if met else "MISSED"


def window(figures, key):
    if key not in figures:
        return "-"
    idle = figures[key]
    return f"{idle['cpu_percent']:.2f} %, {idle['wake_ups_per_s']:.1f} wake-ups/s ({idle['frames']} frames)"


def ratio(client, bare, goal):
    if bare <= 0:
        return "-", "-"
    value = client / bare
    return f"{value:.2f}x", f"<= {goal}x {verdict(value <= goal)}"


def later(client, bare, goal):
    value = client - bare
    return f"{value:+.3f} s", f"<= +{goal} s {verdict(value <= goal)}"


def splash_row(splash):
    fps = splash["frames"] / splash["seconds"]
    return ("splash, first frame to home page", f"{splash['cpu_percent']:.2f} %, {splash['frames']} frames "
            f"in {splash['seconds']:.2f} s, {fps:.1f} fps", "-", "-", f">= {SPLASH_FPS} fps {verdict(fps >= SPLASH_FPS)}")


def unmapped_goal(unmapped):
    cpu, wake_ups = unmapped["cpu_percent"], unmapped["wake_ups_per_s"]
    return (f"<= {UNMAPPED_CPU_PERCENT} % {verdict(cpu <= UNMAPPED_CPU_PERCENT)}, "
            f"<= {UNMAPPED_WAKE_UPS_PER_S} wake-ups/s {verdict(wake_ups <= UNMAPPED_WAKE_UPS_PER_S)}")


def main():
    idle = sys.argv[1]
    client, bare, pulse = (load(path) for path in sys.argv[2:5])
    rows = [
        ("time to first frame", f"{client['first_frame_s']:.3f} s", f"{bare['first_frame_s']:.3f} s",
         *later(client["first_frame_s"], bare["first_frame_s"], FIRST_FRAME_LATER_S)),
        ("resident memory on the home page", f"{client['resident_mib']:.1f} MiB", f"{bare['resident_mib']:.1f} MiB",
         *ratio(client["resident_mib"], bare["resident_mib"], MEMORY_RATIO)),
        splash_row(client["splash"]),
        (f"idle {idle} s, disconnected", window(client, "idle"), window(bare, "idle"), "-", "-"),
        (f"idle {idle} s, connected, shown", window(client, "connected"), window(pulse, "idle") + " pulse",
         *ratio(client["connected"]["cpu_percent"], pulse["idle"]["cpu_percent"], CONNECTED_RATIO)),
        (f"idle {idle} s, connected, unmapped", window(client, "unmapped"), "-", "-",
         unmapped_goal(client["unmapped"])),
    ]
    header = ("", "client", "bare window", "ratio", "goal")
    print(f"renderer: client {client['renderer']}, bare window {bare['renderer']}, "
          f"bare pulse window {pulse['renderer']}")
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
