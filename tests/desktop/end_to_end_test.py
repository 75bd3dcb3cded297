"""The real trasomat on a virtual display, driven from the keyboard.

usage: end_to_end_test.py PATH_TO_TRASOMAT
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Display, Trasomat, find_picture, wait_for  # noqa: E402

EXECUTABLE = None  # set from the command line

WHITE, BLACK, RED, GREEN = (255, 255, 255), (0, 0, 0), (255, 0, 0), (0, 128, 0)


def cell_colours(shot, origin, column, row):
    """The colours inside cell (column, row), counted from 1, between its lines."""
    x0 = origin[0] + 20 * (column - 1) + 1
    y0 = origin[1] + 20 * (row - 1) + 1
    return {shot.pixel(x, y) for x in range(x0, x0 + 19) for y in range(y0, y0 + 19)}


class EndToEndTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trasomat-e2e-")
        self.map = os.path.join(self.folder.name, "map.txt")
        with open(self.map, "wb") as out:
            out.write(b"S.X\r\n:.C\r\n")  # a picture of 60 x 40 pixels
        self.display = Display()
        self.program = Trasomat(self.display, EXECUTABLE)

    def tearDown(self):
        self.program.close()
        self.display.close()
        self.folder.cleanup()

    def test_loads_shows_and_quits(self):
        display, program = self.display, self.program
        self.assertEqual(display.window_name(program.main_window), "Trasomat")

        with self.subTest("a file that does not exist: a failure box, then the focus comes back"):
            program.load_map(os.path.join(self.folder.name, "missing.txt"))
            box = display.wait_window("trasomat", program.process.pid)
            self.assertEqual(display.window_name(box), "trasomat")
            display.key("Return")
            display.wait_no_window("trasomat", program.process.pid)
            wait_for("the main window to have the focus again",
                     lambda: program.has_focus(program.main_window))

        with self.subTest("a map: its picture in the main window"):
            program.load_map(self.map)
            window = display.window_geometry(program.main_window)
            shot = wait_for("the map's picture", lambda: self._picture(window))
            shot, origin = shot
            frame = [(origin[0] + i, origin[1]) for i in range(60)] + \
                    [(origin[0] + i, origin[1] + 39) for i in range(60)] + \
                    [(origin[0] + 59, origin[1] + j) for j in range(40)]
            lines = [(origin[0] + 20, origin[1] + j) for j in range(40)] + \
                    [(origin[0] + i, origin[1] + 20) for i in range(60)]
            for x, y in frame + lines:
                self.assertEqual(shot.pixel(x, y), BLACK, (x - origin[0], y - origin[1]))
            self.assertIn(RED, cell_colours(shot, origin, 2, 1))  # "."
            self.assertIn(GREEN, cell_colours(shot, origin, 1, 2))  # ":"
            self.assertIn(BLACK, cell_colours(shot, origin, 1, 1))  # "S"
            self.assertEqual(shot.pixel(origin[0] + 2, origin[1] + 2), WHITE)
            # The image starts 24 pixels below the top of the scrolled content,
            # which starts below the menu bar.
            self.assertTrue(window[1] + 24 < origin[1] < window[1] + 24 + 40, origin)
            self.assertEqual(origin[0], window[0])

        with self.subTest("the legend window, once however often it is chosen"):
            program.menu("l")
            legend = display.wait_window("Legenda", program.process.pid)
            self.assertEqual(display.window_geometry(legend), (555, 282, 127, 89))
            display.focus(program.main_window)
            program.menu("l")
            wait_for("the legend to be active", lambda: program.has_focus(legend))
            self.assertEqual(len(program.windows("Legenda")), 1)

        with self.subTest("Konec ends the program while the legend is shown"):
            self.assertEqual(program.quit(), 0)

    def _picture(self, window):
        shot = self.display.screenshot()
        try:
            return shot, find_picture(shot, window, 60, 40)
        except AssertionError:
            return None


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
