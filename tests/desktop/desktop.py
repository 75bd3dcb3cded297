"""Runs the real trasomat on a virtual X display and drives it as a user would.

Xvfb picks a free display number itself; xdotool types and reads windows; xwd
takes screenshots, which this module reads and can save as PNG. Every wait is
a bounded poll that fails with what it was waiting for.

Used by the end-to-end test; also usable on its own to take a screenshot:

    python3 tests/desktop/desktop.py screenshot build/trasomat examples/route.txt shot.png [--legend]
"""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024
WAIT_SECONDS = 20.0
POLL_SECONDS = 0.05


def wait_for(what, predicate, timeout=WAIT_SECONDS):
    """Polls predicate until it gives a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL_SECONDS)


def stop(process):
    """Ends a process that has its own clean-up, waiting a bounded time before killing it."""
    process.terminate()
    try:
        process.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Screenshot:
    """A picture of the whole screen: pixel(x, y) gives (r, g, b)."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self._rows = rows  # one bytes object a row, 3 bytes a pixel

    @classmethod
    def from_xwd(cls, data):
        fields = struct.unpack(">25I", data[:100])
        (header_size, _, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel,
         bytes_per_line, _, red_mask, green_mask, blue_mask, _, _, ncolors) = fields[:20]
        if bits_per_pixel not in (24, 32):
            raise ValueError(f"screenshot has {bits_per_pixel} bits a pixel, expected 24 or 32")
        size = bits_per_pixel // 8
        start = header_size + 12 * ncolors
        # Where in a pixel's bytes each of red, green and blue lies.
        offsets = []
        for mask in (red_mask, green_mask, blue_mask):
            byte = ((mask & -mask).bit_length() - 1) // 8
            offsets.append(byte if byte_order == 0 else size - 1 - byte)
        rows = []
        for y in range(height):
            line = data[start + y * bytes_per_line: start + y * bytes_per_line + size * width]
            row = bytearray(3 * width)
            for channel, offset in enumerate(offsets):
                row[channel::3] = line[offset::size]
            rows.append(bytes(row))
        return cls(width, height, rows)

    def pixel(self, x, y):
        row = self._rows[y]
        return tuple(row[3 * x: 3 * x + 3])

    def paste(self, other, x, y):
        """Puts another screenshot onto this one with its top-left corner at (x, y)."""
        left, right = max(x, 0), min(x + other.width, self.width)
        for row in range(max(y, 0), min(y + other.height, self.height)):
            source = other._rows[row - y]
            target = self._rows[row]
            self._rows[row] = target[:3 * left] + source[3 * (left - x): 3 * (right - x)] + target[3 * right:]

    def crop(self, x, y, width, height):
        return Screenshot(width, height, [row[3 * x: 3 * (x + width)] for row in self._rows[y: y + height]])

    def save_png(self, path):
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        raw = b"".join(b"\x00" + row for row in self._rows)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            out.write(chunk(b"IEND", b""))


class Display:
    """An Xvfb server of its own on a display number it picks itself."""

    def __init__(self, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        for tool in ("Xvfb", "xdotool", "xwd", "xwininfo", "xprop"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed (./setup installs it)")
        read_end, write_end = os.pipe()
        self._server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
        self.name = f":{number}"
        self.width, self.height = width, height
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        wait_for(f"display {self.name} to answer",
                 lambda: self._run(["xdotool", "getdisplaygeometry"], check=False).returncode == 0)

    def _read_display_number(self, fd):
        text = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while not text.endswith(b"\n"):
            if self._server.poll() is not None:
                raise RuntimeError("Xvfb ended before it told its display number")
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("gave up waiting for Xvfb to tell its display number")
            ready, _, _ = select.select([fd], [], [], min(left, 0.5))
            if ready:
                text += os.read(fd, 64)
        return int(text)

    def _run(self, args, check=True):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=check,
                              timeout=WAIT_SECONDS)

    def close(self):
        stop(self._server)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Keyboard: xdotool key names, e.g. key("alt+s"), key("Return").
    def key(self, *keys):
        self._run(["xdotool", "key", "--clearmodifiers", *keys])

    def type(self, text):
        self._run(["xdotool", "type", "--delay", "10", text])

    def wheel(self, x, y, button, held=None):
        """One notch of the mouse wheel over (x, y) of the screen: button 4
        turns it up, 5 down; `held` a key held down meanwhile, e.g. "shift"."""
        around = (["keydown", held], ["keyup", held]) if held else ([], [])
        self._run(["xdotool", "mousemove", str(x), str(y), *around[0], "click", str(button),
                   *around[1]])

    def windows(self, name=None, pid=None):
        """Ids of the visible windows, of the process `pid` if given, titled
        exactly `name` if given."""
        args = ["xdotool", "search", "--all", "--onlyvisible"]
        if pid is not None:
            args += ["--pid", str(pid)]
        # Every window, its name compared here: xdotool's own match reads only
        # the legacy WM_NAME, which Qt writes in the locale's encoding, and
        # breaks outside ASCII where that locale is not installed.
        args += ["--name", ""]
        found = [int(w) for w in self._run(args, check=False).stdout.split()]
        return [w for w in found if name is None or self.window_name(w) == name]

    def wait_window(self, name, pid=None):
        return wait_for(f"a window named {name!r}", lambda: self.windows(name, pid))[0]

    def wait_no_window(self, name, pid=None):
        wait_for(f"the window {name!r} to go", lambda: not self.windows(name, pid))

    def window_name(self, window):
        result = self._run(["xdotool", "getwindowname", str(window)], check=False)
        return result.stdout.rstrip("\n") if result.returncode == 0 else None

    def is_popup(self, window):
        """True for a window that is no top-level window of its own: a menu, a pop-up."""
        out = self._run(["xwininfo", "-id", str(window)], check=False).stdout
        return "Override Redirect State: yes" in out

    def window_geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        # xwininfo, not xdotool: xdotool's place of a window in a window
        # manager's frame is off by the frame.
        out = self._run(["xwininfo", "-id", str(window)]).stdout

        def value(label):
            return int(re.search(rf"^\s*{label}:\s*(-?\d+)", out, re.M).group(1))

        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame a window manager put around
        the window, or None before it has put one."""
        out = self._run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False).stdout
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in found.groups()) if found else None

    def outer_geometry(self, window):
        """(x, y, width, height) of the window with its frame, if any."""
        x, y, width, height = self.window_geometry(window)
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom

    def transient_for(self, window):
        """The window that owns this one (WM_TRANSIENT_FOR), or None."""
        out = self._run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], check=False).stdout
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(found.group(1), 16) if found else None

    def stacking(self):
        """The managed windows from the bottom of the stack up, as a window
        manager tells them."""
        out = self._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False).stdout
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def click(self, x, y):
        self._run(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def close_window(self, window):
        """Asks the window to close, as a window manager's close box does: the
        WM_DELETE_WINDOW message of the window protocols."""
        send_close_request(self.name, window)

    def focus(self, window):
        self._run(["xdotool", "windowfocus", "--sync", str(window)])

    def focused_window(self):
        """The window with the keyboard focus, None while no window has it."""
        result = self._run(["xdotool", "getwindowfocus"], check=False)
        return int(result.stdout) if result.returncode == 0 else None

    def _xwd(self, *which):
        data = subprocess.run(["xwd", *which, "-silent", "-display", self.name],
                              capture_output=True, check=True, timeout=WAIT_SECONDS).stdout
        return Screenshot.from_xwd(data)

    def screenshot(self):
        """The screen as it looks. The root's image leaves windows of another
        depth (Qt's dialogs) black, so each visible window is laid over it,
        from the bottom of the stack up."""
        shot = self._xwd("-root")
        visible = set(self.windows())
        tree = self._run(["xwininfo", "-root", "-children"]).stdout
        stack = [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) ", tree, re.M)]
        for window in reversed(stack):  # xwininfo lists the top of the stack first
            if window in visible:
                x, y, _, _ = self.window_geometry(window)
                shot.paste(self._xwd("-id", str(window)), x, y)
        return shot


class WindowManager:
    """openbox on a Display, with folders of its own for what it keeps."""

    def __init__(self, display):
        if not shutil.which("openbox"):
            raise RuntimeError("openbox is not installed (./setup installs it)")
        self._home = tempfile.mkdtemp(prefix="trasomat-openbox-")
        env = dict(display.env, XDG_CONFIG_HOME=os.path.join(self._home, "config"),
                   XDG_CACHE_HOME=os.path.join(self._home, "cache"))
        self._process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def running():
            if self._process.poll() is not None:
                raise RuntimeError("openbox ended at its start")
            out = display._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
            return "window id" in out

        wait_for("openbox to manage the display", running)

    def close(self):
        stop(self._process)
        shutil.rmtree(self._home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SessionBus:
    """A D-Bus session bus of its own for the programs on a Display, as a desktop
    session has one: the accessibility bus and its registry start on it when
    first asked for. `env` holds what a program needs to find it."""

    def __init__(self, display):
        if not shutil.which("dbus-daemon"):
            raise RuntimeError("dbus-daemon is not installed (./setup installs it)")
        self._runtime = tempfile.mkdtemp(prefix="trasomat-bus-")
        self._process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            env=dict(display.env, XDG_RUNTIME_DIR=self._runtime), stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        try:
            self.address = self._read_address()
        except BaseException:
            self.close()
            raise
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def _read_address(self):
        text = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while not text.endswith(b"\n"):
            if self._process.poll() is not None:
                raise RuntimeError("dbus-daemon ended before it told its address")
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("gave up waiting for dbus-daemon to tell its address")
            ready, _, _ = select.select([self._process.stdout], [], [], min(left, 0.5))
            if ready:
                text += os.read(self._process.stdout.fileno(), 256)
        return text.decode().strip()

    def _owner(self, name):
        """The process that owns the name on the bus, None while no process does."""
        result = subprocess.run(
            ["dbus-send", f"--bus={self.address}", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
             f"string:{name}"], capture_output=True, text=True, timeout=WAIT_SECONDS, check=False)
        found = re.search(r"uint32 (\d+)", result.stdout)
        return int(found.group(1)) if found else None

    def close(self):
        # The accessibility bus's launcher, which the bus started, ends with a
        # bus of its own once it has lost this one: waited for, so that nothing
        # outlives the test.
        launcher = self._owner("org.a11y.Bus") if self._process.poll() is None else None
        stop(self._process)
        self._process.stdout.close()
        if launcher is not None:
            wait_for("the accessibility bus to end",
                     lambda: not os.path.exists(f"/proc/{launcher}"))
        shutil.rmtree(self._runtime, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Weston:
    """The weston compositor on a Display, through its X11 back end: its output
    is a window of the display, and its keyboard the display's, so that keys
    typed there reach weston's clients. With xwayland, it runs an XWayland
    server for X clients, which `x_display` looks at. Its debug protocol is
    on, for the scene graph: where it has put each window."""

    # The shadow weston draws around every frame it decorates, part of the
    # frame's surface: the visible frame starts this far inside it.
    FRAME_SHADOW = 32

    def __init__(self, display, xwayland):
        for tool in ("weston", "weston-debug"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed (./setup installs weston)")
        self.display = display
        self._runtime = tempfile.mkdtemp(prefix="trasomat-weston-")
        self.socket = os.path.join(self._runtime, "wayland-trasomat")
        log = os.path.join(self._runtime, "weston.log")
        command = ["weston", "--backend=x11-backend.so", "--use-pixman",
                   f"--width={display.width}", f"--height={display.height}",
                   "--socket=wayland-trasomat", "--no-config", "--debug", f"--log={log}"]
        if xwayland:
            command.append("--xwayland")
        self._process = subprocess.Popen(command, env=dict(display.env, XDG_RUNTIME_DIR=self._runtime),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Its clients find it by the socket's full name, whatever their own
        # runtime folder, in a session that says it is Wayland's, as a
        # desktop's does (and where Qt would choose Wayland of its own accord).
        self.env = dict(os.environ, WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland")
        self.env.pop("DISPLAY", None)

        def started():
            if self._process.poll() is not None:
                raise RuntimeError("weston ended at its start")
            return os.path.exists(self.socket) and "panel for output" in self._scene_graph()

        wait_for("weston to start its shell", started)
        output = wait_for("weston's output window", lambda: display.windows())[0]
        display.focus(output)
        self.x_display = None
        if xwayland:
            def listening():
                found = re.search(r"xserver listening on display (:\d+)", _read(log))
                return found and found.group(1)

            self.x_display = XWaylandDisplay(display, wait_for("XWayland", listening), self.socket)

    def _scene_graph(self):
        result = subprocess.run(["weston-debug", "scene-graph"], env=self.env, capture_output=True,
                                text=True, timeout=WAIT_SECONDS, check=False)
        return result.stdout + result.stderr

    def windows(self):
        """{title: (x, y)} of the top-level windows, where weston put their surfaces."""
        found = re.finditer(r"top-level window '(.*?)'.*\n\s+position: \((-?\d+), (-?\d+)\)",
                            self._scene_graph())
        return {m.group(1): (int(m.group(2)), int(m.group(3))) for m in found}

    def frame_place(self, title):
        """The top-left corner of the frame weston drew around an X window."""
        x, y = self.windows()[title]
        return x + self.FRAME_SHADOW, y + self.FRAME_SHADOW

    def close(self):
        stop(self._process)
        shutil.rmtree(self._runtime, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


class XWaylandDisplay(Display):
    """The X display of weston's XWayland: windows are looked up there, and keys
    go in through weston's keyboard, the Display weston runs on."""

    def __init__(self, outer, name, wayland_socket):  # pylint: disable=super-init-not-called
        self._outer = outer
        self.name = name
        self.width, self.height = outer.width, outer.height
        self.env = dict(os.environ, DISPLAY=name, WAYLAND_DISPLAY=wayland_socket,
                        XDG_SESSION_TYPE="wayland")
        wait_for(f"XWayland {name} to answer",
                 lambda: self._run(["xdotool", "getdisplaygeometry"], check=False).returncode == 0)

    def close(self):
        pass  # weston ends it

    def focus(self, window):
        pass  # weston hands the focus on, to a window it has activated

    def key(self, *keys):
        self._outer.key(*keys)

    def type(self, text):
        self._outer.type(text)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_close_request(display_name, window):
    """Sends WM_DELETE_WINDOW to the window through Xlib, which no command-line
    tool here does without a window manager."""
    name = ctypes.util.find_library("X11")
    if not name:
        raise RuntimeError("libX11 is not installed")
    x11 = ctypes.CDLL(name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display_name.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


class Trasomat:
    """The real program on a Display, with the steps a user takes."""

    def __init__(self, display, executable, scale=None, language="C.UTF-8", arguments=(),
                 choose_platform=True, environment=None):
        """scale: the device pixels to a pixel Qt is told to use (QT_SCALE_FACTOR);
        language: the desktop's language (LANG), which Qt's own texts follow;
        arguments: a command line, which the program ignores;
        choose_platform: tell Qt to use X11 (QT_QPA_PLATFORM), else let the
        program choose;
        environment: further variables of the program's environment, e.g. a
        SessionBus's."""
        self.display = display
        self._config = tempfile.mkdtemp(prefix="trasomat-config-")
        # An empty settings folder of its own, where anything stored would
        # show and none of the user's is read or touched.
        runtime = os.path.join(self._config, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(display.env, XDG_CONFIG_HOME=self._config, XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="xcb", LANG=language)
        if not choose_platform:
            del env["QT_QPA_PLATFORM"]
        for overriding in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(overriding, None)
        if scale is not None:
            env["QT_SCALE_FACTOR"] = str(scale)
        env.update(environment or {})
        self.process = subprocess.Popen([executable, *arguments], env=env,
                                        stdin=subprocess.DEVNULL)
        try:
            self.main_window = display.wait_window("Trasomat", self.process.pid)
            wait_for("the main window to have the focus",
                     lambda: self.has_focus(self.main_window))
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self._config, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def stored_files(self):
        """What the program has put into its settings folder, beside the
        runtime folder."""
        found = []
        for folder, folders, files in os.walk(self._config):
            if folder == self._config:
                folders.remove("runtime")
            found += [os.path.relpath(os.path.join(folder, name), self._config)
                      for name in folders + files]
        return sorted(found)

    def has_focus(self, window):
        return self.display.focused_window() == window

    def windows(self, name=None):
        return self.display.windows(name, self.process.pid)

    def menu(self, letter, item=None):
        """Opens a menu of the bar with Alt and its letter, then chooses its item's letter."""
        # Alt and a letter reach the menu only while the main window has the focus.
        wait_for("the main window to have the focus",
                 lambda: self.has_focus(self.main_window))
        self.display.key(f"alt+{letter}")
        if item is not None:
            self.display.key(item)

    def choose_file(self, dialog_title, path):
        """Types a full path into the file dialog that is open and takes it with Return."""
        dialog = self.display.wait_window(dialog_title, self.process.pid)
        wait_for("the file dialog to have the focus", lambda: self.has_focus(dialog))
        self.display.key("ctrl+a")
        self.display.type(path)
        # The name box's completion pop-up takes the first Return for itself,
        # so press it until the dialog has gone.
        for _ in range(3):
            self.display.key("Return")
            try:
                self.display.wait_no_window(dialog_title, self.process.pid)
                break
            except AssertionError:
                continue
        else:
            raise AssertionError(f"the {dialog_title!r} dialog did not take {path!r}")
        self.assert_no_popup()
        # With no window manager on the display, the focus can stay on the root
        # window once a reused file dialog has closed; a desktop would give it
        # back. A failure box that took it keeps it.
        if self.display.focused_window() not in self.windows():
            self.display.focus(self.main_window)

    def popups(self):
        return [w for w in self.windows() if self.display.is_popup(w)]

    def assert_no_popup(self):
        """A closed dialog leaves nothing of itself: no completion list that
        would take the next key."""
        left = self.popups()
        if left:
            raise AssertionError(f"pop-up windows {left} outlived the dialog")

    def load_map(self, path):
        self.menu("s", "n")
        self.choose_file("Open", path)

    def quit(self):
        self.display.focus(self.main_window)
        self.menu("s", "k")
        return self.wait_ended()

    def wait_ended(self):
        try:
            return self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise AssertionError("trasomat did not end") from None


def has_open(pid, path):
    """Whether the process `pid` has the file at `path` (a real path) open."""
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == path:
                return True
        except OSError:
            continue
    return False


def find_picture(shot, window, width, height):
    """The screen position of a map picture of width by height pixels shown in the
    window's client area: the top-left corner of a black frame that size."""
    x, y, w, h = window

    def black(px, py):
        return shot.pixel(px, py) == (0, 0, 0)

    for top in range(y, min(y + h, shot.height) - height + 1):
        if all(black(x + i, top) for i in range(width)) and \
                all(black(x, top + j) for j in range(height)):
            return x, top
    raise AssertionError(f"no {width} x {height} map frame in the main window")


def find_any_picture(shot, width, height):
    """The screen position of a map picture of width by height pixels anywhere
    on the screen: a black frame that size around white at its top left."""
    black_run = b"\x00" * (3 * width)
    for top in range(shot.height - height + 1):
        row = shot._rows[top]
        start = row.find(black_run)
        while start >= 0:
            if start % 3 == 0:
                x = start // 3
                if all(shot.pixel(x, top + j) == (0, 0, 0) for j in range(height)) and \
                        all(shot.pixel(x + width - 1, top + j) == (0, 0, 0) for j in range(height)) and \
                        shot.pixel(x + 2, top + 2) == (255, 255, 255):
                    return x, top
            start = row.find(black_run, start + 1)
    return None


def take_screenshot(executable, map_path, png_path, legend=False):
    """Starts the program, loads a map, optionally shows the legend, and saves
    a screenshot of the screen's part that holds the windows."""
    with Display() as display, Trasomat(display, executable) as program:
        program.load_map(os.path.abspath(map_path))
        if legend:
            program.menu("l")
            display.wait_window("Legenda", program.process.pid)
        shot = display.screenshot()
        left, top, width, height = display.window_geometry(program.main_window)
        shot.crop(left, top, width, height).save_png(png_path)
        program.quit()


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "screenshot":
        take_screenshot(sys.argv[2], sys.argv[3], sys.argv[4], legend="--legend" in sys.argv[5:])
    else:
        sys.exit(__doc__)
