"""The real trasomat at the far end of the largest maps, on a virtual display.

Maps of 107,374,182 rows (a line of 100 characters, then empty lines) and of
107,374,182 columns (one line), 107 MB each: Ctrl+End in windows of a few
heights, at one and at two device pixels a pixel, and in a window wider than
a tile of 2048 device pixels. The program goes on, and the view shows the
picture's last cells: its frame, the cell lines before it, the last cell.
(Every height from 500 to 640 was tried once; these are a few of them.)

usage: far_end_test.py PATH_TO_TRASOMAT
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Display, Trasomat, has_open, wait_for  # noqa: E402

EXECUTABLE = None  # set from the command line

MOST_CELLS = (2**31 - 1) // 20  # 107,374,182: the most a side of a picture holds

PROGRESS_TITLE = "Načítání mapy"

WHITE, BLACK, RED = (255, 255, 255), (0, 0, 0), (255, 0, 0)


def write_maps(folder):
    """The largest maps, in `folder`: a line of 100 "X" and empty lines (tall),
    and one line of "." (wide)."""
    paths = {name: os.path.join(folder, f"{name}.txt") for name in ("tall", "wide")}
    with open(paths["tall"], "wb") as out:
        out.write(b"X" * 100 + b"\n" + b"\n" * (MOST_CELLS - 1))
    with open(paths["wide"], "wb") as out:
        out.write(b"." * MOST_CELLS + b"\n")
    return paths


def longest_black_run(pixels):
    run = longest = 0
    for pixel in pixels:
        run = run + 1 if pixel == BLACK else 0
        longest = max(longest, run)
    return longest


def far_corner(shot, client, scale):
    """The screen's device pixel of the picture's last pixel: where the lowest
    row and the rightmost column of the client area with a black run of 15
    pixels (the frame's) meet; None while there is none."""
    x, y, width, height = client
    run = 15 * scale
    bottom = next((py for py in range(y + height - 1, y, -1)
                   if longest_black_run(shot.pixel(px, py) for px in range(x, x + width)) >= run),
                  None)
    right = next((px for px in range(x + width - 1, x, -1)
                  if longest_black_run(shot.pixel(px, py) for py in range(y, y + height)) >= run),
                 None)
    return (right, bottom) if right is not None and bottom is not None else None


def at_top_left(shot, client, scale):
    """Whether the frame's top-left corner shows at the client area's left."""
    x, y, width, height = client
    return any(all(shot.pixel(x + i, top) == BLACK for i in range(10 * scale)) and
               all(shot.pixel(x, top + j) == BLACK for j in range(10 * scale))
               for top in range(y, y + height // 2))


def far_end_faults(shot, client, scale, cells, ink):
    """What the screen shows wrong of the last cells of a picture of `cells`
    (across, down), [] when nothing: the frame's last column and row, and
    the cell lines before them (or the frame's other edge) every 20 pixels,
    black along the last five cells; the last cell white, and `ink`, its
    character's colour, where it has one; the corner at the view's right and
    bottom edges but for a scroll bar, where the picture reaches them."""
    corner = far_corner(shot, client, scale)
    if corner is None:
        return ["no frame in the window"]
    right, bottom = corner
    x, y, width, height = client
    # The first device pixels of the picture's last column and row.
    last_x, last_y = right - scale + 1, bottom - scale + 1
    across, down = min(5, cells[0]), min(5, cells[1])
    # The frame, then each line 19 pixels before the one after it.
    columns = [last_x] + [last_x - (20 * k - 1) * scale for k in range(1, across + 1)]
    rows = [last_y] + [last_y - (20 * k - 1) * scale for k in range(1, down + 1)]
    faults = []
    for start in columns:
        for px in range(start, start + scale):
            if any(shot.pixel(px, py) != BLACK for py in range(rows[-1], bottom + 1)):
                faults.append(f"not black: column {px - x} of the client area")
    for start in rows:
        for py in range(start, start + scale):
            if any(shot.pixel(px, py) != BLACK for px in range(columns[-1], right + 1)):
                faults.append(f"not black: row {py - y} of the client area")
    inside = {shot.pixel(px, py) for px in range(last_x - 18 * scale, last_x)
              for py in range(last_y - 18 * scale, last_y)}
    if inside != ({WHITE, ink} if ink else {WHITE}):
        faults.append(f"the last cell shows {sorted(inside)}")
    if (cells[0] > 1 and x + width - right > 40 * scale) or \
            (cells[1] > 1 and y + height - bottom > 40 * scale):
        faults.append(f"the corner at {right - x}, {bottom - y} of a client area {width} x {height}")
    return faults


def load_ended(program, path, scale):
    """Whether the load of the map at `path` has ended, so that keys reach the
    view: its picture shows (the text is drawn after that), the map's file is
    closed, the progress window gone and the main window has the focus again."""
    display, window = program.display, program.main_window
    try:
        shown = at_top_left(display.screenshot(), display.window_geometry(window), scale)
    except subprocess.CalledProcessError:  # a window went as it was taken
        return False
    return shown and not has_open(program.process.pid, path) and \
        not program.windows(PROGRESS_TITLE) and program.has_focus(window)


def fault_at_far_end(program, cells, scale, size, ink):
    """Resizes the main window to `size`, goes to the map's top-left corner and
    then with Ctrl+End to its far end: what is wrong there, None when nothing."""
    display, window = program.display, program.main_window
    size = tuple(side * scale for side in size)
    faults = []

    def ended():
        return program.process.poll() is not None

    def drawn():
        if ended():
            raise AssertionError("trasomat ended")
        try:
            faults[:] = far_end_faults(display.screenshot(), client, scale, cells, ink)
        except subprocess.CalledProcessError:  # a window went as it was taken
            return False
        return not faults

    try:
        display.key("ctrl+Home")
        subprocess.run(["xdotool", "windowsize", "--sync", str(window), *map(str, size)],
                       env=display.env, check=True, timeout=20)
        wait_for("the window's new size", lambda: display.window_geometry(window)[2:] == size)
        client = display.window_geometry(window)
        display.key("ctrl+End")
        wait_for("the last cells", drawn)
        return None
    except (AssertionError, subprocess.CalledProcessError) as error:
        if ended():
            return f"trasomat ended, code {program.process.returncode}"
        return faults or str(error)


class FarEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="trasomat-far-")
        cls.maps = write_maps(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def show_far_end(self, name, cells, scale, heights, width=870, ink=None):
        """Loads the map of `cells` (across, down), then in windows of `width`
        by each of `heights` pixels goes to its top-left corner and then to
        its far end with Ctrl+End."""
        with Display(max(1280, width + 400) * scale, 1024 * scale) as display, \
                Trasomat(display, EXECUTABLE, scale=scale if scale != 1 else None) as program:
            path = os.path.realpath(self.maps[name])
            program.load_map(path)
            wait_for("the load to end", lambda: load_ended(program, path, scale), timeout=120)
            for height in heights:
                fault = fault_at_far_end(program, cells, scale, (width, height), ink)
                if fault:
                    self.fail(f"in a window {width} x {height}: {fault}")
            self.assertEqual(program.quit(), 0)

    def test_a_line_of_100_and_empty_lines(self):
        """Two heights at which the view's area once ended within a tile of
        2^31 and crashed, and one at which it did not."""
        self.show_far_end("tall", (100, MOST_CELLS), 1, (500, 562, 618))

    def test_at_two_device_pixels_a_pixel(self):
        """Where the picture's device pixels lie beyond 2^32."""
        self.show_far_end("tall", (100, MOST_CELLS), 2, (500, 580))

    def test_one_line_in_a_window_wider_than_a_tile(self):
        self.show_far_end("wide", (MOST_CELLS, 1), 1, (500,), width=3000, ink=RED)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
