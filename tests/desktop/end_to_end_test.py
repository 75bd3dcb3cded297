"""The real trasomat on a virtual display, driven from the keyboard.

usage: end_to_end_test.py PATH_TO_TRASOMAT
"""

import os
import resource
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (SCREEN_HEIGHT, SCREEN_WIDTH, WAIT_SECONDS, Display, Trasomat,  # noqa: E402
                     WindowManager, find_picture, wait_for)

EXECUTABLE = None  # set from the command line

PROGRESS_TITLE = "Načítání mapy"

WHITE, BLACK, RED, GREEN = (255, 255, 255), (0, 0, 0), (255, 0, 0), (0, 128, 0)


def cell_colours(shot, origin, column, row):
    """The colours inside cell (column, row), counted from 1, between its lines."""
    x0 = origin[0] + 20 * (column - 1) + 1
    y0 = origin[1] + 20 * (row - 1) + 1
    return {shot.pixel(x, y) for x in range(x0, x0 + 19) for y in range(y0, y0 + 19)}


def show_framed_legend(test, program):
    """Chooses "Legenda" and waits for the legend's frame at (555, 282), around
    a client area of 127 x 89; gives the legend's window."""
    display = program.display
    program.menu("l")
    legend = display.wait_window("Legenda", program.process.pid)
    wait_for("the legend's frame", lambda: display.frame_extents(legend))
    wait_for("the legend's frame at (555, 282)",
             lambda: display.outer_geometry(legend)[:2] == (555, 282))
    test.assertEqual(display.window_geometry(legend)[2:], (127, 89))
    return legend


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
        self.assertEqual(self.display.window_name(self.program.main_window), "Trasomat")
        self.fails_to_load_a_missing_file()
        self.loads_and_shows_a_map()
        self.writes_an_empty_output_file()
        self.shows_one_legend_window()
        # "Konec" ends the program, also while the legend is shown.
        self.assertEqual(self.program.quit(), 0)
        # It keeps no settings: nothing of the dialogs' is stored.
        self.assertEqual(self.program.stored_files(), [])

    def test_a_long_load_can_be_stopped(self):
        """A load that reads on shows its progress; Escape stops it without a box."""
        display, program = self.display, self.program
        pid = program.process.pid
        # /dev/zero is one endless line: it fails as soon as the line is wider
        # than any picture, long before memory runs out.
        program.load_map("/dev/zero")
        box = display.wait_window("trasomat", pid)
        wait_for("the failure box to have the focus", lambda: program.has_focus(box))
        display.key("Return")
        display.wait_no_window("trasomat", pid)
        huge = self._terabyte_map()
        wait_for("the main window to have the focus again",
                 lambda: program.has_focus(program.main_window))
        program.load_map(huge)
        progress = display.wait_window(PROGRESS_TITLE, pid)
        wait_for("the progress window to have the focus", lambda: program.has_focus(progress))
        display.key("Escape")
        display.wait_no_window(PROGRESS_TITLE, pid)
        wait_for("the main window to have the focus again",
                 lambda: program.has_focus(program.main_window))
        self.assertEqual(program.windows("trasomat"), [])  # no box
        self.loads_and_shows_a_map()
        self.assertEqual(program.windows("trasomat"), [])
        self.assertEqual(program.quit(), 0)

    def test_closing_the_main_window_during_a_load_ends_the_program(self):
        """As "Konec" does, while the progress window is up."""
        display, program = self.display, self.program
        program.load_map(self._terabyte_map())
        display.wait_window(PROGRESS_TITLE, program.process.pid)
        display.close_window(program.main_window)
        self.assertEqual(program.wait_ended(), 0)

    def test_a_fifo_load_can_be_stopped_while_it_reads(self):
        """A FIFO fed a row every 20 ms never ends: the progress window shows,
        "Zrušit" stops the load without a box, the writer sees its reader go,
        and the map shown before stays."""
        display, program = self.display, self.program
        self.loads_and_shows_a_map()
        fifo = os.path.join(self.folder.name, "fifo.txt")
        os.mkfifo(fifo)
        writer = RowWriter(fifo, program.process.pid)
        try:
            program.load_map(fifo)
            progress = display.wait_window(PROGRESS_TITLE, program.process.pid)
            self.assertTrue(writer.rows_written() > 0)
            wait_for("the progress window to have the focus", lambda: program.has_focus(progress))
            display.key("space")  # on "Zrušit", the window's one button
            display.wait_no_window(PROGRESS_TITLE, program.process.pid)
            wait_for("the writer to see its reader go", writer.reader_gone.is_set)
        finally:
            writer.stop()
        self.assertEqual(program.windows("trasomat"), [])  # no box
        self.shows_the_map()
        self.assertEqual(program.quit(), 0)

    def test_a_fifo_fed_once_shows_its_map(self):
        """A FIFO whose writer writes 20 rows of "XS..:..C" once, with pauses,
        and closes it: the 8 x 20 map is shown with its characters, drawn from
        the bytes the measuring kept, and no box."""
        display, program = self.display, self.program
        fifo = os.path.join(self.folder.name, "fed-once.txt")
        os.mkfifo(fifo)
        writer = RowWriter(fifo, program.process.pid, row=b"XS..:..C\n", rows=20, pause=0.05)
        try:
            program.load_map(fifo)
            wait_for("the writer to have written its rows", writer.done.is_set)
        finally:
            writer.stop()
        window = display.window_geometry(program.main_window)
        shot, origin = wait_for("the map's picture", lambda: self._picture(window, 160, 400))
        for row in (1, 20):
            self.assertIn(BLACK, cell_colours(shot, origin, 1, row))  # "X"
            self.assertIn(RED, cell_colours(shot, origin, 3, row))  # "."
            self.assertIn(GREEN, cell_colours(shot, origin, 5, row))  # ":"
            self.assertIn(BLACK, cell_colours(shot, origin, 8, row))  # "C"
        self.assertEqual(program.windows("trasomat"), [])  # no box
        self.assertEqual(program.quit(), 0)

    def _terabyte_map(self):
        """A map whose second line is a terabyte of zeros, on no room of the disk."""
        huge = os.path.join(self.folder.name, "huge.txt")
        with open(huge, "wb") as out:
            out.write(b"S.X\r\n")
        os.truncate(huge, 1 << 40)
        return huge

    def fails_to_load_a_missing_file(self):
        """A failure box captioned with the program's title; OK gives the focus back."""
        display, program = self.display, self.program
        program.load_map(os.path.join(self.folder.name, "missing.txt"))
        box = display.wait_window("trasomat", program.process.pid)
        # A key sent before the box has the focus would reach the window below.
        wait_for("the failure box to have the focus", lambda: program.has_focus(box))
        display.key("Return")
        display.wait_no_window("trasomat", program.process.pid)
        wait_for("the main window to have the focus again",
                 lambda: program.has_focus(program.main_window))

    def loads_and_shows_a_map(self):
        """The picture, unscaled at the top left of the image below the label."""
        self.program.load_map(self.map)
        self.shows_the_map()

    def shows_the_map(self):
        """The picture of self.map, unscaled at the top left of the image below the label."""
        window = self.display.window_geometry(self.program.main_window)
        shot, origin = wait_for("the map's picture", lambda: self._picture(window))
        x0, y0 = origin
        frame = [(x0 + i, y0) for i in range(60)] + [(x0 + i, y0 + 39) for i in range(60)] + \
                [(x0 + 59, y0 + j) for j in range(40)]
        lines = [(x0 + 20, y0 + j) for j in range(40)] + [(x0 + i, y0 + 20) for i in range(60)]
        for x, y in frame + lines:
            self.assertEqual(shot.pixel(x, y), BLACK, (x - x0, y - y0))
        self.assertEqual(shot.pixel(x0 + 2, y0 + 2), WHITE)
        self.assertIn(RED, cell_colours(shot, origin, 2, 1))  # "."
        self.assertIn(GREEN, cell_colours(shot, origin, 1, 2))  # ":"
        self.assertIn(BLACK, cell_colours(shot, origin, 1, 1))  # "S"
        # The image starts 24 pixels below the top of the scrolled content,
        # which starts below the menu bar.
        self.assertEqual(x0, window[0])
        self.assertTrue(window[1] + 24 < y0 < window[1] + 24 + 40, origin)

    def shows_one_legend_window(self):
        """At its place, active, and once however often it is chosen."""
        display, program = self.display, self.program
        program.menu("l")
        legend = display.wait_window("Legenda", program.process.pid)
        self.assertEqual(display.window_geometry(legend), (555, 282, 127, 89))
        display.focus(program.main_window)
        program.menu("l")
        wait_for("the legend to be active", lambda: program.has_focus(legend))
        self.assertEqual(program.windows("Legenda"), [legend])

    def writes_an_empty_output_file(self):
        """The output file emptied and the map as it was; a cancel empties nothing."""
        display, program = self.display, self.program
        output = os.path.join(self.folder.name, "out.txt")
        with open(output, "wb") as out:
            out.write(b"earlier output")
        program.menu("s", "v")
        program.choose_file("Save As", output)
        wait_for("the output file to be emptied", lambda: os.path.getsize(output) == 0)
        with open(output, "wb") as out:
            out.write(b"written since")
        # The menu answers only once the command has ended with no failure box.
        program.menu("s", "v")
        dialog = display.wait_window("Save As", program.process.pid)
        wait_for("the save dialog to have the focus", lambda: program.has_focus(dialog))
        display.key("Escape")
        display.wait_no_window("Save As", program.process.pid)
        self.assertEqual(program.windows("trasomat"), [])
        with open(output, "rb") as out:
            self.assertEqual(out.read(), b"written since")
        with open(self.map, "rb") as map_file:
            self.assertEqual(map_file.read(), b"S.X\r\n:.C\r\n")

    def _picture(self, window, width=60, height=40):
        shot = self.display.screenshot()
        try:
            return shot, find_picture(shot, window, width, height)
        except AssertionError:
            return None


class RowWriter:
    """Writes a row of a map into a FIFO every `pause` seconds, from a thread,
    until it has written `rows` rows (None: no end), the FIFO's reader goes or
    stop() is called; then it closes the FIFO.

    Until the program has opened the FIFO the writer holds a reader end of its
    own, so that the program's first read finds a writer and waits for data
    rather than taking the FIFO for an empty file; then the program is the
    only reader, and its going breaks the pipe."""

    def __init__(self, fifo, pid, row=b"X.:X\n", rows=None, pause=0.02):
        self._fifo = os.path.realpath(fifo)
        self._pid = pid
        self._row, self._most, self._pause = row, rows, pause
        self._stopping = threading.Event()
        self.reader_gone = threading.Event()
        self.done = threading.Event()  # all its rows written and the FIFO closed
        self._rows = 0
        self._both_ends = os.open(fifo, os.O_RDWR)  # waits for no reader
        self._thread = threading.Thread(target=self._write, daemon=True)
        self._thread.start()

    def rows_written(self):
        return self._rows

    def _program_has_it_open(self):
        folder = f"/proc/{self._pid}/fd"
        for fd in os.listdir(folder):
            try:
                if os.readlink(os.path.join(folder, fd)) == self._fifo:
                    return True
            except OSError:
                continue
        return False

    def _write(self):
        try:
            while not self._program_has_it_open():
                if self._stopping.wait(0.005):
                    return
            out = os.open(self._fifo, os.O_WRONLY)
        finally:
            os.close(self._both_ends)
        try:
            while self._rows != self._most and not self._stopping.wait(self._pause):
                os.write(out, self._row)
                self._rows += 1
        except BrokenPipeError:
            self.reader_gone.set()
        finally:
            os.close(out)
        if self._rows == self._most:
            self.done.set()

    def stop(self):
        self._stopping.set()
        self._thread.join(timeout=WAIT_SECONDS)


class AddressSpaceTest(unittest.TestCase):
    """The program under an address-space limit (prlimit --as): a 3 x 2 map
    loads in little more address space than the program holds without one."""

    MIB = 1 << 20

    def setUp(self):
        if not shutil.which("prlimit"):
            self.skipTest("prlimit is not installed")
        self.folder = tempfile.TemporaryDirectory(prefix="trasomat-e2e-")
        self.map = os.path.join(self.folder.name, "map.txt")
        with open(self.map, "wb") as out:
            out.write(b"S.X\r\n:.C\r\n")
        self.display = Display()

    def tearDown(self):
        self.display.close()
        self.folder.cleanup()

    def _address_space(self, pid):
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024
        raise AssertionError("no VmSize")

    def _held_without_a_map(self):
        """The address space the program holds once its open dialog has been
        shown, and cancelled, with no map loaded."""
        with Trasomat(self.display, EXECUTABLE) as program:
            pid = program.process.pid
            program.menu("s", "n")
            self.display.wait_window("Open", pid)
            wait_for("the open dialog to have the focus",
                     lambda: program.has_focus(self.display.windows("Open", pid)[0]))
            self.display.key("Escape")
            self.display.wait_no_window("Open", pid)
            return self._address_space(pid)

    def _loads(self, limit):
        """Whether the map loads under the limit; else it is refused in a box."""
        with Trasomat(self.display, shutil.which("prlimit"),
                      arguments=(f"--as={limit}", EXECUTABLE)) as program:
            program.load_map(self.map)
            window = self.display.window_geometry(program.main_window)

            def outcome():
                if program.windows("trasomat"):
                    return "refused"
                try:
                    find_picture(self.display.screenshot(), window, 60, 40)
                    return "loaded"
                except AssertionError:
                    return None
            return wait_for("the map or a failure box", outcome) == "loaded"

    def test_a_small_map_loads_with_little_more_than_the_program_holds(self):
        held = self._held_without_a_map()
        # The program's own need besides: the stack of the save dialog's
        # thread, still to come. Then the record's chunks and a few MiB.
        stack = resource.getrlimit(resource.RLIMIT_STACK)[0]
        if stack == resource.RLIM_INFINITY:
            stack = 2 * self.MIB
        refused, loaded = held, held + 64 * self.MIB
        self.assertTrue(self._loads(loaded))
        while loaded - refused > self.MIB:
            limit = (refused + loaded) // 2
            if self._loads(limit):
                loaded = limit
            else:
                refused = limit
        print(f"\nwithout a map the program holds {held / self.MIB:.1f} MiB of address space; "
              f"a 3 x 2 map loads with --as={loaded} ({(loaded - held) / self.MIB:.1f} MiB more)",
              file=sys.stderr)
        self.assertLessEqual(loaded, held + stack + 12 * self.MIB)


class AtTwoDevicePixelsTest(unittest.TestCase):
    """The program at two device pixels to a pixel (QT_SCALE_FACTOR=2) on a
    screen twice as large, with a map larger than its view: 100 x 100 cells
    of "X", but for a last column of ":" (green) and a last row of "." (red)."""

    SCALE = 2

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trasomat-e2e-")
        self.map = self._write_map("large.txt", 100, 100)
        self.display = Display(SCREEN_WIDTH * self.SCALE, SCREEN_HEIGHT * self.SCALE)
        self.program = Trasomat(self.display, EXECUTABLE, scale=self.SCALE)

    def tearDown(self):
        self.program.close()
        self.display.close()
        self.folder.cleanup()

    def _write_map(self, name, columns, rows):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as out:
            for _ in range(rows - 1):
                out.write(b"X" * (columns - 1) + b":\r\n")
            out.write(b"." * columns + b"\r\n")
        return path

    def test_a_large_map_fills_the_whole_view(self):
        """No pixel of the window's face colour where the picture is, at the
        top-left and at the bottom-right corner."""
        self._load_at_top_left(self.map)
        self._assert_picture_fills_the_view()
        self.display.key("ctrl+End")
        self._wait_for_view("the bottom-right corner", label=False, red=True, green=True)
        self._assert_picture_fills_the_view()
        self.assertEqual(self.program.quit(), 0)

    def test_keys_and_the_wheel_move_the_view(self):
        """Home and End go to the top and the bottom, Ctrl with them to the
        corners; Shift with the wheel scrolls sideways, three rows of cells a
        notch; a map loaded after PageDown starts at the top-left."""
        self._load_at_top_left(self.map)
        for keys, where, at_bottom, at_right in [
                ("End", "the bottom", True, False),
                ("Home", "the top", False, False),
                ("ctrl+End", "the bottom-right corner", True, True),
                ("Home", "the top, still at the right", False, True),
                ("ctrl+Home", "the top-left corner", False, False)]:
            self.display.key(keys)
            self._wait_for_view(where, label=not at_bottom, red=at_bottom, green=at_right)
        before = self._label_row()
        x, y, width, height = self.client
        self.display.wheel(x + width // 2, y + height // 2, 5, held="shift")
        step = 3 * 20 * self.SCALE
        wait_for("Shift and the wheel to move the view sideways",
                 lambda: self._label_row()[:-step] == before[step:])
        self.display.key("Next")
        self._wait_for_view("a page down", label=False, red=False, green=False)
        self._load_at_top_left(self._write_map("other.txt", 90, 120))
        self.assertEqual(self.program.quit(), 0)

    def _load_at_top_left(self, path):
        """Loads the map and waits for its picture at the view's top-left,
        below the label: the top and left edges of its frame there."""
        self.program.load_map(path)
        self.client = self.display.window_geometry(self.program.main_window)
        x, y, width, height = self.client
        content_top = getattr(self, "content_top", None)

        def at_top_left():
            shot = self.display.screenshot()
            for top in range(y, y + height // 2):
                if all(shot.pixel(x + i, top) == BLACK for i in range(400)) and \
                        all(shot.pixel(x, top + j) == BLACK for j in range(400)):
                    return shot, top
            return None

        shot, top = wait_for("the map's picture at the view's top-left", at_top_left)
        if content_top is not None:
            self.assertEqual(top - 24 * self.SCALE, content_top)
        self.content_top = top - 24 * self.SCALE
        # The view ends where the frame's top and left edges, larger than the
        # view, are cut off.
        self.view_right = max(i for i in range(x, x + width) if shot.pixel(i, top) == BLACK) + 1
        self.view_bottom = max(j for j in range(top, y + height) if shot.pixel(x, j) == BLACK) + 1
        self.assertGreater(self.view_right, x + width - 32 * self.SCALE)
        self.assertGreater(self.view_bottom, y + height - 32 * self.SCALE)
        # The window's face colour, right of Label1's text.
        self.face = shot.pixel(self.view_right - 100, self.content_top + 4)
        self._wait_for_view("the top-left corner", label=True, red=False, green=False)

    def _wait_for_view(self, where, label, red, green):
        """Waits for the view to show Label1 or not, and the red last row and
        the green last column or not."""
        def shown():
            shot = self.display.screenshot()
            colours = set()
            for y in range(self.content_top, self.view_bottom, 2):
                colours.update(shot.pixel(x, y) for x in range(self.client[0], self.view_right))
            seen = (self._shows_label(shot), RED in colours, GREEN in colours)
            return seen == (label, red, green)

        wait_for(f"the view at {where}", shown)

    def _shows_label(self, shot):
        """Label1 at its place: its row shows the face colour, which the
        picture never has."""
        return any(shot.pixel(x, self.content_top + 4) == self.face
                   for x in range(self.client[0], self.client[0] + 100))

    def _label_row(self):
        """The pixels of a row through Label1's text, from the view's left edge."""
        shot = self.display.screenshot()
        y = self.content_top + 14 * self.SCALE
        return [shot.pixel(x, y) for x in range(self.client[0], self.client[0] + 800)]

    def _assert_picture_fills_the_view(self):
        shot = self.display.screenshot()
        top = self.content_top + 24 * self.SCALE
        for y in range(top, self.view_bottom):
            for x in range(self.client[0], self.view_right):
                if shot.pixel(x, y) == self.face:
                    self.fail(f"the window's face colour at {x - self.client[0]}, "
                              f"{y - top} of the picture's part of the view")


class UnderWindowManagerTest(unittest.TestCase):
    """The program with openbox managing the display, which puts frames
    around its windows and hands the focus on."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trasomat-e2e-")
        self.map = os.path.join(self.folder.name, "map.txt")
        with open(self.map, "wb") as out:
            out.write(b"S.X\r\n:.C\r\n")
        self.display = Display()
        self.window_manager = WindowManager(self.display)
        self.program = Trasomat(self.display, EXECUTABLE)

    def tearDown(self):
        self.program.close()
        self.window_manager.close()
        self.display.close()
        self.folder.cleanup()

    def test_outer_sizes_include_the_frame(self):
        """The main window's frame is 870 x 640 at (258, 139); a file dialog's
        outer size places it on the screen."""
        display, program = self.display, self.program
        main = program.main_window
        wait_for("the main window's frame", lambda: display.frame_extents(main))
        wait_for("the main window's frame to be 870 x 640 at (258, 139)",
                 lambda: display.outer_geometry(main) == (258, 139, 870, 640))
        for _ in range(2):  # a dialog's first showing, and a later one
            program.menu("s", "n")
            dialog = display.wait_window("Open", program.process.pid)
            wait_for("the open dialog's frame", lambda: display.frame_extents(dialog))
            x, y, width, height = display.outer_geometry(dialog)
            self.assertEqual((x, y), ((SCREEN_WIDTH - width) // 2, (SCREEN_HEIGHT - height) // 3))
            wait_for("the open dialog to have the focus", lambda: program.has_focus(dialog))
            display.key("Escape")
            display.wait_no_window("Open", program.process.pid)

    def test_the_legend_stays_above_the_main_window(self):
        """Its frame at (555, 282) and its client area 127 x 89, owned by the
        main window: a click on the main window leaves it above; its close
        box hides it and the program goes on."""
        display, program = self.display, self.program
        main = program.main_window
        legend = show_framed_legend(self, program)
        self.assertEqual(display.transient_for(legend), main)
        x, y, width, height = display.window_geometry(main)
        display.click(x + width // 2, y + height // 2)
        wait_for("the main window to have the focus", lambda: program.has_focus(main))
        stack = display.stacking()
        self.assertGreater(stack.index(legend), stack.index(main))
        display.close_window(legend)
        display.wait_no_window("Legenda", program.process.pid)
        program.menu("l")
        shown = display.wait_window("Legenda", program.process.pid)
        wait_for("the legend's frame at its place again",
                 lambda: display.outer_geometry(shown)[:2] == (555, 282))
        self.assertEqual(program.windows("Legenda"), [shown])
        self.assertEqual(program.quit(), 0)

    def test_menu_takes_the_first_key_after_a_load(self):
        """Return taken while the completion list shows; the next Alt+S opens
        the menu at once."""
        display, program = self.display, self.program
        program.menu("s", "n")
        dialog = display.wait_window("Open", program.process.pid)
        wait_for("the open dialog to have the focus", lambda: program.has_focus(dialog))
        display.key("ctrl+a")
        display.type(self.map)
        wait_for("the completion list", program.popups)
        display.key("Return")
        display.wait_no_window("Open", program.process.pid)
        program.assert_no_popup()
        program.menu("s", "n")
        reopened = display.wait_window("Open", program.process.pid)
        wait_for("the open dialog to have the focus", lambda: program.has_focus(reopened))
        display.key("Escape")
        display.wait_no_window("Open", program.process.pid)
        self.assertEqual(program.quit(), 0)


class SmallScreenTest(unittest.TestCase):
    """On a screen of 1366 x 768 pixels, under openbox: the main window's
    designed rectangle reaches past the bottom, so the window is moved up
    just enough, keeping its size; the legend fits where it is designed to be."""

    def setUp(self):
        self.display = Display(1366, 768)
        self.window_manager = WindowManager(self.display)
        self.program = Trasomat(self.display, EXECUTABLE)

    def tearDown(self):
        self.program.close()
        self.window_manager.close()
        self.display.close()

    def test_the_whole_main_window_is_on_the_screen(self):
        display, program = self.display, self.program
        main = program.main_window
        wait_for("the main window's frame", lambda: display.frame_extents(main))
        wait_for("the main window's frame to be 870 x 640 at (258, 128)",
                 lambda: display.outer_geometry(main) == (258, 128, 870, 640))
        x, y, width, height = display.window_geometry(main)
        self.assertLessEqual(y + height, 768)
        show_framed_legend(self, program)
        self.assertEqual(program.quit(), 0)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
