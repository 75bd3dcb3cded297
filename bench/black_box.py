#!/usr/bin/env python3
"""The real program measured from outside, on a virtual X display (Xvfb), as a
user would see it. Not run by CI: each measurement takes a minute or so and a
few hundred MB of disk.

usage: bench/black_box.py load [BUILD]     (default: build)
       bench/black_box.py memory [BUILD]

load: a first load of a 20000 x 20000 map of land crossed by roads (an X
ground, a winding road of '.' or ':' about every 40 columns, a straight road
every 50 rows, S and C: as bench/bench_maps.cpp writes it) in a fresh
program, from the Return that takes the open dialog's name to the picture on
the screen, against two plain reads of the map file in the same run. The load
has ended when neither the program nor the X server has used the processor
for IDLE_SECONDS (their threads' run times, from /proc/PID/task/*/schedstat):
its end is the last moment one of them ran. The picture is then checked: its
frame at the view's top-left. Five runs, each in a fresh program; the fastest
counts, as a busy machine can only slow a run down.

memory: the program's resident memory (VmRSS) after examples/route.txt, then
after a 250 MB map whose characters change from square to square (16000 x
15625), then after route.txt again: the last within a few MiB of the first.
"""

import glob
import os
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop import Display, Trasomat, wait_for  # noqa: E402

IDLE_SECONDS = 0.3
POLL_SECONDS = 0.002
RUNS = 5
BLACK = (0, 0, 0)


def write_roads_map(path, width, height):
    """The map of bench_maps.cpp's RoadsMapFileOf, byte for byte."""
    with open(path, "wb") as out:
        for r in range(height):
            if r % 50 == 25:
                row = bytearray((b"." if r % 100 == 25 else b":") * width)
            else:
                row = bytearray(b"X" * width)
                for j in range(0, (width + 39) // 40):
                    turn = (r // 4 + 5 * j) % 32
                    column = 40 * j + 4 + (turn if turn < 16 else 32 - turn)
                    if column < width:
                        row[column] = ord(":" if j % 2 else ".")
            if r == 0:
                row[0] = ord("S")
            if r == height - 1:
                row[width - 1] = ord("C")
            out.write(row + b"\r\n")


def write_changing_map(path, width, height):
    """A map whose characters change from square to square, none kept as runs."""
    row = bytes(b".:XSC"[i % 5] for i in range(width)) + b"\r\n"
    with open(path, "wb") as out:
        for r in range(height):
            shift = r % 5
            out.write(row[shift:width] + row[:shift] + b"\r\n")


def run_time_ns(pid):
    """The processor time of all the process's threads so far."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat, encoding="ascii") as file:
                total += int(file.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total


def last_busy(pids, timeout=120.0):
    """Waits until none of the processes has run for IDLE_SECONDS; gives the
    monotonic time when one of them last ran."""
    last = [run_time_ns(pid) for pid in pids]
    busy = time.monotonic()
    deadline = busy + timeout
    while time.monotonic() - busy < IDLE_SECONDS:
        if time.monotonic() > deadline:
            raise AssertionError("the program did not become idle")
        time.sleep(POLL_SECONDS)
        now = [run_time_ns(pid) for pid in pids]
        if now != last:
            busy, last = time.monotonic(), now
    return busy


def take_name(program, path):
    """Types the path into the open dialog and presses Return until the dialog
    takes it (the name box's completion takes the first one); gives the
    monotonic time of the Return that did."""
    program.menu("s", "n")
    display = program.display
    dialog = display.wait_window("Open", program.process.pid)
    wait_for("the file dialog to have the focus", lambda: program.has_focus(dialog))
    display.key("ctrl+a")
    display.type(path)
    for _ in range(3):
        pressed = time.monotonic()
        display.key("Return")
        try:
            display.wait_no_window("Open", program.process.pid)
            return pressed
        except AssertionError:
            continue
    raise AssertionError("the open dialog did not take the name")


def load_and_wait(display, program, path):
    """Loads the map; gives the seconds from Return to the end of the work."""
    pressed = take_name(program, path)
    ended = last_busy([program.process.pid, display._server.pid])  # pylint: disable=protected-access
    return ended - pressed


def picture_at_top_left(display, program):
    x, y, width, height = display.window_geometry(program.main_window)
    shot = display.screenshot()
    return any(all(shot.pixel(x + i, top) == BLACK for i in range(400)) and
               all(shot.pixel(x, top + j) == BLACK for j in range(300))
               for top in range(y, y + height // 2))


def two_plain_reads(path):
    """Seconds for two reads of the file in 64 KiB pieces, from the page cache."""
    buffer = bytearray(1 << 16)
    start = time.monotonic()
    for _ in range(2):
        with open(path, "rb", buffering=0) as file:
            while file.readinto(buffer):
                pass
    return time.monotonic() - start


def measure_load(executable):
    with tempfile.TemporaryDirectory(prefix="trasomat-black-box-") as folder:
        path = os.path.join(folder, "roads.txt")
        print("writing a 20000 x 20000 map of roads ...", flush=True)
        write_roads_map(path, 20000, 20000)
        two_plain_reads(path)  # into the page cache
        loads, reads = [], []
        for run in range(RUNS):
            with Display() as display, Trasomat(display, executable) as program:
                last_busy([program.process.pid, display._server.pid])  # pylint: disable=protected-access
                loads.append(load_and_wait(display, program, path))
                if not picture_at_top_left(display, program):
                    raise AssertionError("no picture at the view's top-left after the load")
                reads.append(two_plain_reads(path))
                program.quit()
            print(f"run {run + 1}: first load {loads[-1] * 1e3:.0f} ms, "
                  f"two plain reads {reads[-1] * 1e3:.1f} ms", flush=True)
        print(f"fastest: first load {min(loads) * 1e3:.0f} ms, two plain reads "
              f"{min(reads) * 1e3:.1f} ms: {min(loads) / min(reads):.2f} x; median: "
              f"{statistics.median(loads) / statistics.median(reads):.2f} x")


def resident_bytes(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


def measure_memory(executable):
    route = os.path.join(ROOT, "examples", "route.txt")
    with tempfile.TemporaryDirectory(prefix="trasomat-black-box-") as folder:
        large = os.path.join(folder, "large.txt")
        print("writing a 250 MB map ...", flush=True)
        write_changing_map(large, 16000, 15625)
        with Display() as display, Trasomat(display, executable) as program:
            figures = []
            for what, path in [("route.txt", route), ("the 250 MB map", large),
                               ("route.txt again", route)]:
                load_and_wait(display, program, path)
                figures.append(resident_bytes(program.process.pid))
                print(f"resident after {what}: {figures[-1] / (1 << 20):.1f} MiB", flush=True)
            program.quit()
        print(f"after the large map and route.txt: {(figures[2] - figures[0]) / (1 << 20):+.1f} "
              "MiB against route.txt alone")


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("load", "memory"):
        sys.exit(__doc__)
    build = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build")
    executable = os.path.join(build, "trasomat")
    if sys.argv[1] == "load":
        measure_load(executable)
    else:
        measure_memory(executable)


if __name__ == "__main__":
    main()
