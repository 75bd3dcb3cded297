"""The real trasomat in a desktop session: the language of Qt's own texts, its
icon, the command line it ignores, and Wayland compositors.

usage: desktop_session_test.py PATH_TO_TRASOMAT PATH_TO_RENDER_SVG PATH_TO_ICON_SVG
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Display, Trasomat, Weston, find_any_picture, wait_for)  # noqa: E402

EXECUTABLE = RENDER_SVG = ICON = None  # set from the command line

MAP = b"S.X\r\n:.C\r\n"  # a picture of 60 x 40 pixels


def write_map(folder):
    path = os.path.join(folder, "map.txt")
    with open(path, "wb") as out:
        out.write(MAP)
    return path


class LanguageTest(unittest.TestCase):
    """Qt's dialogs speak the desktop's language; the program's own texts stay Czech."""

    def test_dialogs_follow_the_desktop_language(self):
        for language, open_title, save_title in [("cs_CZ.UTF-8", "Otevřít", "Uložit jako"),
                                                 ("C", "Open", "Save As")]:
            with self.subTest(language=language), Display() as display, \
                    Trasomat(display, EXECUTABLE, language=language) as program:
                for letter, title in (("n", open_title), ("v", save_title)):
                    program.menu("s", letter)
                    dialog = display.wait_window(title, program.process.pid)
                    wait_for("the dialog to have the focus", lambda: program.has_focus(dialog))
                    display.key("Escape")
                    display.wait_no_window(title, program.process.pid)
                    wait_for("the main window to have the focus again",
                             lambda: program.has_focus(program.main_window))
                self.assertEqual(display.window_name(program.main_window), "Trasomat")
                program.menu("l")
                display.wait_window("Legenda", program.process.pid)
                self.assertEqual(program.quit(), 0)


class IconTest(unittest.TestCase):
    def test_the_main_window_shows_the_program_icon_and_its_menu_entry(self):
        """Every size of its _NET_WM_ICON is the icon's SVG drawn at that size;
        its WM_CLASS is the one the desktop entry names."""
        with Display() as display, Trasomat(display, EXECUTABLE) as program:
            icons = window_icons(display, program.main_window)
            window_class = display._run(["xprop", "-id", str(program.main_window),
                                         "WM_CLASS"]).stdout
        entry = os.path.join(os.path.dirname(ICON), "cz.trasomat.Trasomat.desktop")
        with open(entry, encoding="utf-8") as f:
            named = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
        self.assertIn(f'"{named}"', window_class.split("=", 1)[-1])
        self.assertTrue(icons, "the main window has no _NET_WM_ICON")
        for size, pixels in icons.items():
            with self.subTest(size=size):
                drawn = [int(n) for n in subprocess.run(
                    [RENDER_SVG, ICON, str(size)], capture_output=True, text=True,
                    check=True).stdout.split()][2:]
                worst = max(colour_difference(a, b) for a, b in zip(pixels, drawn))
                self.assertLessEqual(worst, 2, f"the {size} x {size} icon is not the program's")


def window_icons(display, window):
    """{size: pixels} of the window's _NET_WM_ICON, pixels as 0xAARRGGBB."""
    out = display._run(["xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON"]).stdout
    if "=" not in out:
        return {}
    numbers = [int(n) for n in out.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    while numbers:
        width, height = numbers[:2]
        icons[width] = numbers[2: 2 + width * height]
        numbers = numbers[2 + width * height:]
    return icons


def colour_difference(a, b):
    """The largest difference of two 0xAARRGGBB pixels' channels, premultiplied,
    so that the colour of a pixel next to invisible counts for little."""
    def channels(p):
        alpha = p >> 24
        return [alpha] + [((p >> shift) & 255) * alpha // 255 for shift in (16, 8, 0)]

    return max(abs(x - y) for x, y in zip(channels(a), channels(b)))


class CommandLineTest(unittest.TestCase):
    """Qt's own options and file names alike are ignored: the program starts
    and shows the same main window as with no argument."""

    def test_arguments_change_nothing(self):
        with tempfile.TemporaryDirectory(prefix="trasomat-args-") as folder:
            style = os.path.join(folder, "style.qss")
            with open(style, "w") as out:
                out.write("* { background: red; color: blue }")
            cases = [["-platform", "nosuchplatform"], ["-reverse"], ["-stylesheet", style],
                     [write_map(folder)]]
            with Display() as display:
                plain = self.main_window_picture(display, [])
                for arguments in cases:
                    with self.subTest(arguments=arguments):
                        self.assertEqual(self.main_window_picture(display, arguments), plain)

    def main_window_picture(self, display, arguments):
        """The main window's place and size, a digest of its pixels once it is
        shown, and how the program ends on "Konec"."""
        with Trasomat(display, EXECUTABLE, arguments=arguments) as program:
            place = display.window_geometry(program.main_window)
            x, y, width, height = place
            shot = display.screenshot().crop(x, y, width, height)
            pixels = hashlib.sha256(b"".join(shot._rows)).hexdigest()
            return place, pixels, program.quit()


class WaylandTest(unittest.TestCase):
    """Under weston, with no Qt platform chosen: through XWayland where it runs,
    else as a Wayland client."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trasomat-wayland-")
        self.map = write_map(self.folder.name)
        self.display = Display()

    def tearDown(self):
        self.display.close()
        self.folder.cleanup()

    def test_through_xwayland_the_frame_keeps_its_place(self):
        with Weston(self.display, xwayland=True) as weston, \
                Trasomat(weston.x_display, EXECUTABLE, choose_platform=False) as program:
            wait_for("the main window's frame at (258, 139)",
                     lambda: weston.frame_place("Trasomat") == (258, 139))
            program.load_map(self.map)
            self.assert_map_shown()
            self.assertEqual(program.quit(), 0)

    def test_with_no_x_server_it_runs_as_a_wayland_client(self):
        with Weston(self.display, xwayland=False) as weston:
            runtime = os.path.join(self.folder.name, "runtime")
            os.mkdir(runtime, 0o700)
            # In a sanitizer build, no leak check at the end: Qt's Wayland
            # plugin leaves its connection's objects (libwayland's, the
            # keyboard's) to the process's end and is unloaded by then, so the
            # leak checker cannot tell them from the program's.
            # Its Wayland messages are logged, for the name it gives its window.
            env = dict(weston.env, XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8",
                       XDG_CONFIG_HOME=self.folder.name, ASAN_OPTIONS="detect_leaks=0",
                       WAYLAND_DEBUG="client")
            env.pop("QT_QPA_PLATFORM", None)
            log = open(os.path.join(self.folder.name, "wayland.log"), "w+")
            self.addCleanup(log.close)
            program = subprocess.Popen([EXECUTABLE], env=env, stdin=subprocess.DEVNULL,
                                       stderr=log)
            try:
                wait_for("the main window", lambda: "Trasomat" in weston.windows())
                # No one can see where the keyboard focus is on Wayland: keys
                # for the main window are pressed until they have worked.
                self.press_until("the open dialog", ("alt+s", "n"),
                                 lambda: "Open" in weston.windows())
                self.display.key("ctrl+a")
                self.display.type(self.map)
                for _ in range(3):  # the completion list may take the first Return
                    self.display.key("Return")
                    try:
                        wait_for("the open dialog to go", lambda: "Open" not in weston.windows(),
                                 timeout=5)
                        break
                    except AssertionError:
                        continue
                self.assert_map_shown()
                self.press_until("the program to end on \"Konec\"", ("alt+s", "k"),
                                 lambda: program.poll() is not None)
                self.assertEqual(program.returncode, 0)
                # The window is tied to the desktop entry by its application id.
                log.seek(0)
                self.assertIn('set_app_id("cz.trasomat.Trasomat")', log.read())
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()

    def press_until(self, what, keys, done):
        def pressed():
            for key in keys:
                self.display.key(key)
            try:
                return wait_for(what, done, timeout=2)
            except AssertionError:
                return False

        wait_for(what, pressed)

    def assert_map_shown(self):
        """The map's picture on weston's output, which is a window of the display."""
        wait_for("the map's picture on the screen",
                 lambda: find_any_picture(self.display.screenshot(), 60, 40))


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    RENDER_SVG = os.path.abspath(sys.argv.pop(1))
    ICON = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
