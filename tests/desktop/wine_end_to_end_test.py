"""trasomat.exe under wine on a virtual display, driven from the keyboard.

usage: wine_end_to_end_test.py PATH_TO_TRASOMAT_EXE PATH_TO_WIN32_PROBE_EXE 32|64 [INSTALLER]

A 32-bit program runs under a 32-bit Windows (WINEARCH=win32), a 64-bit one
under a 64-bit Windows. One wine prefix serves all the tests of a run; each
test starts the program afresh.
"""

import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Display, WindowManager, find_any_picture, wait_for  # noqa: E402
from wine_session import OPEN_DIALOG, SAVE_DIALOG, WinePrefix, WineTrasomat  # noqa: E402

EXECUTABLE = PROBE = INSTALLER = None  # set from the command line
BITS = 64

WHITE, BLACK, RED, GREEN = (255, 255, 255), (0, 0, 0), (255, 0, 0), (0, 128, 0)
WS_HSCROLL, WS_VSCROLL = 0x00100000, 0x00200000
PROGRESS_TITLE = "Načítání mapy"


def has_colour(shot, colour):
    """True where some pixel of the screenshot has the colour."""
    wanted = bytes(colour)
    for row in shot._rows:
        at = row.find(wanted)
        while at >= 0:
            if at % 3 == 0:
                return True
            at = row.find(wanted, at + 1)
    return False


def registry_but_the_systems(prefix):
    """The prefix's registry, but for what the system's file dialogs keep of
    their own (the folder last visited) and what wine's services stamp on its
    devices."""
    systems = (r"\\ComDlg32\\", r"\\Explorer\\Advanced]", r"System\\CurrentControlSet\\")
    return {key: values for key, values in prefix.registry().items()
            if not any(part in key for part in systems)}


def write_map(path, columns, rows):
    """columns x rows cells of "X", but for a last column of ":" (green) and a
    last row of "." (red)."""
    with open(path, "wb") as out:
        for _ in range(rows - 1):
            out.write(b"X" * (columns - 1) + b":\r\n")
        out.write(b"." * columns + b"\r\n")
    return path


# One display, window manager and prefix for the tests that run the program.
SESSION = {}


def setUpModule():
    # Room for the main window at 200 %.
    SESSION["display"] = Display(2560, 1600)
    SESSION["window manager"] = WindowManager(SESSION["display"])
    SESSION["prefix"] = WinePrefix(SESSION["display"].env, BITS)


def tearDownModule():
    for part in ("prefix", "window manager", "display"):
        if part in SESSION:
            SESSION.pop(part).close()


class WineTestCase(unittest.TestCase):
    def setUp(self):
        self.display = SESSION["display"]
        self.prefix = SESSION["prefix"]
        self.folder = tempfile.TemporaryDirectory(prefix="trasomat-wine-e2e-")
        self.map = os.path.join(self.folder.name, "map.txt")
        with open(self.map, "wb") as out:
            out.write(b"S.X\r\n:.C\r\n")  # a picture of 60 x 40 pixels
        self.program = WineTrasomat(self.display, self.prefix, EXECUTABLE, PROBE)

    def tearDown(self):
        self.program.close()
        self.folder.cleanup()

    def main_window(self):
        return self.program.probe.window("Trasomat")

    def client_offset(self):
        """Where the client area starts in a screenshot of the main window."""
        window = self.main_window()
        return (window["client"][0] - window["outer"][0], window["client"][1] - window["outer"][1])

    def shows_the_map(self):
        """The picture of self.map, unscaled at the top left of the image below the label."""
        shot, origin = wait_for("the map's picture", lambda: self._picture(60, 40))
        self.assertEqual(picture_differences(shot, origin, [b"S.X", b":.C"], 1), [])
        # Image1 starts 24 pixels below the top of the client area, at its left edge.
        self.assertEqual(origin, (self.client_offset()[0], self.client_offset()[1] + 24))

    def _picture(self, width, height):
        shot = self.program.shot()
        origin = find_any_picture(shot, width, height)
        return (shot, origin) if origin else None


class MainWindowTest(WineTestCase):
    def test_window_menu_and_konec(self):
        """The window's place and look, its menu from Alt and F10, and Konec."""
        program = self.program
        window = self.main_window()
        self.assertEqual(window["outer"], (258, 139, 258 + 870, 139 + 640))
        self.assertEqual(window["style"] & (WS_HSCROLL | WS_VSCROLL), 0)
        self.assertIn(("Static", "Obsah vstupního souboru:"), window["children"])
        # clBtnFace where no picture is yet.
        shot = program.shot()
        x, y = self.client_offset()
        self.assertEqual(shot.pixel(x + 400, y + 300), program.probe.face())
        for keys in (["alt+s"], ["F10", "Down"]):
            with self.subTest(keys=keys):
                program.wait_active("Trasomat")
                for key in keys:
                    program.key(key)
                wait_for("the menu to open", program.popups)
                program.key("Escape")
                program.key("Escape")
                wait_for("the menu to close", lambda: not program.popups())
        self.assertEqual(program.quit(), 0)

    def test_failure_boxes_cancel_output_and_legend(self):
        program = self.program
        registry = registry_but_the_systems(self.prefix)
        output = os.path.join(self.folder.name, "out.txt")
        # Before any load the output command creates its file and then fails.
        program.menu("s", "v")
        program.choose_file(SAVE_DIALOG, output)
        self.assertEqual(program.failure_box(), ["I/O error 102."])
        self.assertEqual(os.path.getsize(output), 0)
        # A missing map file.
        program.load_map(os.path.join(self.folder.name, "missing.txt"))
        self.assertEqual(program.failure_box(), ["File not found."])
        # A load, and a cancelled one that leaves the picture.
        program.load_map(self.map)
        self.shows_the_map()
        program.menu("s", "n")
        program.wait_window(OPEN_DIALOG)
        # On the active window's monitor, the whole screen here: centred
        # across, a third of the room above it.
        left, top, right, bottom = program.probe.window(OPEN_DIALOG)["outer"]
        self.assertEqual((left, top), ((self.display.width - (right - left)) // 2,
                                       (self.display.height - (bottom - top)) // 3))
        program.cancel_dialog(OPEN_DIALOG)
        self.shows_the_map()
        # The output command empties the file; a cancel empties nothing.
        with open(output, "wb") as out:
            out.write(b"earlier output")
        program.menu("s", "v")
        program.choose_file(SAVE_DIALOG, output)
        wait_for("the output file to be emptied", lambda: os.path.getsize(output) == 0)
        with open(output, "wb") as out:
            out.write(b"written since")
        program.menu("s", "v")
        program.cancel_dialog(SAVE_DIALOG)
        self.assertEqual(program.windows(program.title), [])
        with open(output, "rb") as out:
            self.assertEqual(out.read(), b"written since")
        self.shows_one_legend_window()
        self.assertEqual(program.quit(), 0)
        # The program keeps nothing: the prefix's registry is as it was.
        self.prefix.wait_idle()
        self.assertEqual(registry_but_the_systems(self.prefix), registry)

    def shows_one_legend_window(self):
        """At its place, active, its labels, and once however often it is chosen."""
        program = self.program
        program.menu("l")
        program.wait_window("Legenda")
        program.wait_active("Legenda")
        legend = program.probe.window("Legenda")
        self.assertEqual(legend["outer"][:2], (555, 282))
        left, top, right, bottom = legend["client"]
        self.assertEqual((right - left, bottom - top), (127, 89))
        self.assertEqual([text for _, text in legend["children"]],
                         [".  cesta", ":  bezpečná cesta", "X oblast mimo silnici", "S start",
                          "C cíl"])
        program.activate_main_window()
        program.menu("l")
        program.wait_active("Legenda")
        self.assertEqual(len(program.windows("Legenda")), 1)


class ScrollingTest(WineTestCase):
    def test_keys_wheel_and_scroll_bars(self):
        """A map larger than the window brings both scroll bars; Home, End and
        Ctrl with them move the view to its edges; the wheel moves three rows
        of cells a notch, sideways with Shift; a small map removes the bars."""
        program = self.program
        large = write_map(os.path.join(self.folder.name, "large.txt"), 100, 100)
        program.load_map(large)
        wait_for("both scroll bars", lambda: self.main_window()["style"] & (WS_HSCROLL | WS_VSCROLL)
                 == WS_HSCROLL | WS_VSCROLL)
        for keys, where, label, red, green in [
                ("End", "the bottom", False, True, False),
                ("Home", "the top", True, False, False),
                ("ctrl+End", "the bottom-right corner", False, True, True),
                ("ctrl+Home", "the top-left corner", True, False, False)]:
            program.key(keys)
            self.wait_for_view(where, label, red, green)
        before = self.label_row()
        left, top, right, bottom = self.main_window()["client"]
        self.display.wheel((left + right) // 2, (top + bottom) // 2, 5, held="shift")
        wait_for("Shift and the wheel to move the view sideways",
                 lambda: self.label_row()[:-60] == before[60:])
        self.display.wheel((left + right) // 2, (top + bottom) // 2, 5)
        wait_for("the wheel to move the view down by three rows",
                 lambda: not self.shows_label(program.shot()))
        program.load_map(self.map)
        self.shows_the_map()
        self.assertEqual(self.main_window()["style"] & (WS_HSCROLL | WS_VSCROLL), 0)
        self.assertEqual(program.quit(), 0)

    def wait_for_view(self, where, label, red, green):
        def shown():
            shot = self.program.shot()
            return (self.shows_label(shot), has_colour(shot, RED), has_colour(shot, GREEN)) == \
                (label, red, green)

        wait_for(f"the view at {where}", shown)

    def shows_label(self, shot):
        """Label1 at its place: the row above its text shows the face colour,
        which the picture never has."""
        if not hasattr(self, "face"):
            self.face = self.program.probe.face()
        x0, y0 = self.client_offset()
        return any(shot.pixel(x, y0 + 4) == self.face for x in range(x0, x0 + 100))

    def label_row(self):
        """The pixels of a row through Label1's text, from the client area's left edge."""
        shot = self.program.shot()
        x0, y0 = self.client_offset()
        return [shot.pixel(x, y0 + 14) for x in range(x0, x0 + 700)]


class ProgressTest(WineTestCase):
    def test_a_long_load_shows_its_progress_and_can_be_stopped(self):
        """A map whose second line is a terabyte of zeros: the progress window
        shows after half a second with the main window disabled; Escape and
        "Zrušit" stop the load without a box, and a load after it works."""
        program = self.program
        huge = os.path.join(self.folder.name, "huge.txt")
        with open(huge, "wb") as out:
            out.write(b"S.X\r\n")
        os.truncate(huge, 1 << 40)
        for stop in ("Escape", "space"):  # Space on "Zrušit", the window's one button
            with self.subTest(stop=stop):
                program.load_map(huge)
                program.wait_window(PROGRESS_TITLE)
                program.wait_active(PROGRESS_TITLE)
                progress = program.probe.window(PROGRESS_TITLE)
                texts = [text for _, text in progress["children"]]
                self.assertIn("Zrušit", texts)
                self.assertTrue(any(t.startswith("Načítání mapy…\\nMěření mapy – přečteno bajtů: ")
                                    and t.endswith(" z " + "\u00a0".join(["1", "099", "511", "627", "776"]))
                                    for t in texts), texts)
                self.assertFalse(self.main_window()["enabled"])
                program.key(stop)
                program.wait_no_window(PROGRESS_TITLE)
                program.wait_active("Trasomat")
                self.assertTrue(self.main_window()["enabled"])
                self.assertEqual(program.windows(program.title), [])  # no box
        program.load_map(self.map)
        self.shows_the_map()
        self.assertEqual(program.quit(), 0)


class HugeMapTest(WineTestCase):
    def test_a_10000_square_map(self):
        """Shown in the 32-bit build as in the 64-bit one: its top-left corner
        in view, and its bottom-right corner after Ctrl+End."""
        program = self.program
        huge = write_map(os.path.join(self.folder.name, "square.txt"), 10000, 10000)
        program.load_map(huge)
        wait_for("the map's picture", lambda: self.shows_corner(top_left=True), timeout=120)

        # Keys do not reach the main window while the load's progress shows:
        # Ctrl+End until the view is at the corner.
        def at_the_corner():
            if self.shows_corner(top_left=False):
                return True
            program.key("ctrl+End")
            return False

        wait_for("the map's bottom-right corner", at_the_corner, timeout=120)
        self.assertTrue(self.main_window()["enabled"])
        self.assertEqual(program.quit(), 0)

    def shows_corner(self, top_left):
        shot = self.program.shot()
        return (has_colour(shot, RED) and has_colour(shot, GREEN)) != top_left and \
            has_colour(shot, BLACK)


def device_pixel(scale, x):
    """Where picture pixel x begins on the screen's pixels: scale × x, halves up."""
    return math.floor(scale * x + 0.5)


def picture_pixels(scale, length):
    """For each screen pixel of a picture `length` pixels long, the picture's
    pixel whose block it is in: pixel x covers device_pixel(x) up to
    device_pixel(x + 1)."""
    return [x for x in range(length)
            for _ in range(device_pixel(scale, x + 1) - device_pixel(scale, x))]


def picture_differences(shot, origin, lines, scale):
    """Where the picture of the map of `lines` in the screenshot is not the
    picture Linux draws of it, as far as it does not depend on the font: the
    grid (white, the black frame, a black line every 20 pixels) wherever no
    character's text cell reaches, and in each cell's reach white and the
    character's colour alone, that colour somewhere for every character.
    A text cell starts 8 pixels right of its cell's line and 5 below it, and
    ends before the next line and 2 pixels above it (cells of 12 x 13 pixels
    at the most, Linux's and Windows' alike)."""
    columns, rows = len(lines[0]), len(lines)
    width, height = 20 * columns, 20 * rows
    colour_of = {ord("."): RED, ord(":"): GREEN}
    found, inked = [], set()
    for y, py in enumerate(picture_pixels(scale, height)):
        for x, px in enumerate(picture_pixels(scale, width)):
            pixel = shot.pixel(origin[0] + x, origin[1] + y)
            column, row = px // 20 + 1, py // 20 + 1
            if 8 <= px % 20 and 5 <= py % 20 < 18 and px < width - 1 and py < height - 1:
                byte = lines[row - 1][column - 1]
                if pixel == colour_of.get(byte, BLACK):
                    inked.add((column, row))
                elif pixel != WHITE:
                    found.append(f"{pixel} in the cell of {chr(byte)!r} at ({px}, {py})")
                continue
            grid = px in (0, width - 1) or py in (0, height - 1) or px % 20 == 0 or py % 20 == 0
            if pixel != (BLACK if grid else WHITE):
                found.append(f"{pixel} at ({px}, {py}), where the grid is {'black' if grid else 'white'}")
    found += [f"no ink for {chr(byte)!r} in cell ({column}, {row})"
              for row, line in enumerate(lines, 1) for column, byte in enumerate(line, 1)
              if (column, row) not in inked]
    return found[:20]


class PictureTest(unittest.TestCase):
    """The picture of examples/route.txt as Linux draws it, at 100 % and at
    the screen's own pixels at 125, 150 and 200 %: each pixel of the picture
    a block of them, the grid's lines as sharp as the text."""

    def setUp(self):
        self.display = SESSION["display"]
        self.prefix = SESSION["prefix"]

    def tearDown(self):
        self.prefix.set_dpi(96)

    def test_the_picture_is_the_linux_picture_at_every_scale(self):
        route = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                             "route.txt")
        with open(route, "rb") as f:
            lines = [line.rstrip(b"\r") for line in f.read().split(b"\n") if line]
        for dpi in (96, 120, 144, 192):
            with self.subTest(dpi=dpi):
                self.prefix.set_dpi(dpi)
                scale = dpi / 96
                width = device_pixel(scale, 20 * len(lines[0]))
                height = device_pixel(scale, 20 * len(lines))
                with WineTrasomat(self.display, self.prefix, EXECUTABLE, PROBE) as program:
                    self.assertEqual(program.probe.window("Trasomat")["dpi"], dpi)
                    program.load_map(route)
                    shot, origin = wait_for("the map's picture",
                                            lambda: self._picture(program, width, height))
                    self.assertEqual(picture_differences(shot, origin, lines, scale), [])
                    self.assertEqual(program.quit(), 0)

    @staticmethod
    def _picture(program, width, height):
        shot = program.shot()
        origin = find_any_picture(shot, width, height)
        return (shot, origin) if origin else None


class InstallerTest(unittest.TestCase):
    def setUp(self):
        if not INSTALLER:
            self.skipTest("no installer given")

    def test_installs_for_the_user_and_uninstalls_without_a_trace(self):
        """Silently, without administrator rights: the program in the user's
        programs folder, a Start menu entry, an entry among the installed
        programs; the uninstaller takes all of it away (its own copy in the
        temporary folder, which the system removes at the next start, aside)."""
        with Display() as display, WinePrefix(display.env, BITS) as prefix:
            drive = os.path.join(prefix.path, "drive_c")
            files, registry = self.files(drive), registry_but_the_systems(prefix)
            prefix.run_windows([INSTALLER, "/S"], timeout=120)
            prefix.wait_idle()
            installed = sorted(self.files(drive) - files)
            self.assertTrue(any(f.endswith("/Programs/Trasomat/trasomat.exe") for f in installed))
            self.assertTrue(any(f.endswith("/Start Menu/Programs/Trasomat.lnk") for f in installed))
            self.assertTrue(any("Uninstall\\\\cz.trasomat.Trasomat]" in key
                                for key in set(registry_but_the_systems(prefix)) - set(registry)))
            uninstaller = next(f for f in installed if f.endswith("/Trasomat/uninstall.exe"))
            prefix.run_windows([os.path.join(drive, uninstaller), "/S"], timeout=120)
            prefix.wait_idle()
            left = [f for f in self.files(drive) - files if "/Temp/" not in f]
            self.assertEqual(left, [])
            after = registry_but_the_systems(prefix)
            self.assertEqual({key: after.get(key) for key in set(after) | set(registry)
                              if after.get(key) != registry.get(key)}, {})

    @staticmethod
    def files(drive):
        found = set()
        for folder, folders, names in os.walk(drive):
            found.update(os.path.relpath(os.path.join(folder, name), drive) for name in folders + names)
        return found


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    PROBE = os.path.abspath(sys.argv.pop(1))
    BITS = int(sys.argv.pop(1))
    if len(sys.argv) > 1 and sys.argv[1].endswith(".exe"):
        INSTALLER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
