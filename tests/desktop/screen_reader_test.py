"""The real trasomat as a screen reader finds it through AT-SPI, on a virtual
display with a session bus of its own: the map view's name, the legend's lines,
and Escape in the legend.

usage: screen_reader_test.py PATH_TO_TRASOMAT
"""

import os
import sys
import tempfile
import unittest
import warnings

try:
    import gi
except ImportError:
    # The AT-SPI bindings (python3-gi) belong to the system's Python: run
    # under it when another one was asked to run this.
    SYSTEM_PYTHON = "/usr/bin/python3"
    if os.path.exists(SYSTEM_PYTHON) and \
            os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])
    raise

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Display, SessionBus, Trasomat, wait_for  # noqa: E402

EXECUTABLE = None  # set from the command line

LEGEND_LINES = [".  cesta", ":  bezpečná cesta", "X oblast mimo silnici", "S start", "C cíl"]


def bindings():
    """AT-SPI and GIO, loaded once the environment names the session bus: both
    take the bus from it when first used."""
    with warnings.catch_warnings():
        # gi's importer is older than Python's: harmless, but noisy.
        warnings.simplefilter("ignore", ImportWarning)
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio, GLib
    return Atspi, Gio, GLib


class ScreenReaderTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trasomat-a11y-")
        self.map = os.path.join(self.folder.name, "map.txt")
        with open(self.map, "wb") as out:
            out.write(b"S.X\r\n:.C\r\n")
        self.display = Display()
        self.bus = SessionBus(self.display)
        # This process is the screen reader, on the display's bus.
        os.environ.update(self.bus.env, DISPLAY=self.display.name)
        self.Atspi, Gio, self.GLib = bindings()
        # As a screen reader says it runs, before the program starts: Qt turns
        # its bridge on only then.
        Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            self.GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled",
                                        self.GLib.Variant("b", True))),
            None, Gio.DBusCallFlags.NONE, 5000, None)
        self.program = Trasomat(self.display, EXECUTABLE, environment=self.bus.env)

    def tearDown(self):
        self.program.close()
        self.bus.close()
        self.display.close()
        self.folder.cleanup()

    def application(self):
        """The program's root in the AT-SPI tree, found by its process."""
        desktop = self.Atspi.get_desktop(0)

        def found():
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                if child is not None and child.get_process_id() == self.program.process.pid:
                    return child
            return None

        return wait_for("the program on the accessibility bus", found)

    def descendants(self, node):
        """The node and all below it, as AT-SPI tells them now."""
        node.clear_cache()
        found = [node]
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                found += self.descendants(child)
        return found

    def find(self, app, role, name=None):
        """The showing nodes of the role, and of the name if given, below `app`;
        None when a node went while the tree was read (a pop-up closing)."""
        try:
            return [node for node in self.descendants(app)
                    if node.get_role() == role and (name is None or node.get_name() == name) and
                    node.get_state_set().contains(self.Atspi.StateType.SHOWING)]
        except self.GLib.Error:
            return None

    def test_the_map_view_and_the_legend_are_read(self):
        Atspi, display, program = self.Atspi, self.display, self.program
        app = self.application()
        [window] = wait_for("the main window", lambda: self.find(app, Atspi.Role.FRAME, "Trasomat"))
        self.assertEqual(window.get_description(), "Zobrazuje mapu ze souboru")
        [view] = wait_for("the map view before any map",
                          lambda: self.find(app, Atspi.Role.IMAGE, "Žádná mapa není načtena"))
        self.assertEqual(view.get_description(),
                         "Šipky, Page Up, Page Down, Home a End posouvají mapu")
        self.assertTrue(view.get_state_set().contains(Atspi.StateType.FOCUSED))

        program.load_map(self.map)
        wait_for("the map view to name the map and its size",
                 lambda: self.find(app, Atspi.Role.IMAGE, "Mapa map.txt, 3 x 2"))

        program.menu("l")
        legend_window = display.wait_window("Legenda", program.process.pid)
        [legend] = wait_for("the legend as a dialog",
                            lambda: self.find(app, Atspi.Role.DIALOG, "Legenda"))
        lines = [legend.get_child_at_index(i) for i in range(legend.get_child_count())]
        self.assertEqual([line.get_role() for line in lines], [Atspi.Role.LABEL] * 5)
        self.assertEqual([line.get_name() for line in lines], LEGEND_LINES)

        # Escape hides it; the main window has the focus again, and its menu
        # its letters.
        wait_for("the legend to have the focus", lambda: program.has_focus(legend_window))
        display.key("Escape")
        display.wait_no_window("Legenda", program.process.pid)
        wait_for("the main window to have the focus again",
                 lambda: program.has_focus(program.main_window))
        wait_for("the legend to leave the tree of what shows",
                 lambda: self.find(app, Atspi.Role.DIALOG, "Legenda") == [])
        program.menu("s", "n")
        dialog = display.wait_window("Open", program.process.pid)
        wait_for("the open dialog to have the focus", lambda: program.has_focus(dialog))
        display.key("Escape")
        display.wait_no_window("Open", program.process.pid)
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
