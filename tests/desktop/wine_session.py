"""Runs the Windows program trasomat.exe under wine on a virtual X display and
drives it as a user would.

A wine prefix of its own in a temporary folder, made afresh (wineboot) for a
64-bit or a 32-bit Windows, looks like a Windows the program was made for:
a Czech Windows, as the program's users have, whose ANSI code page is 1250;
its fonts in the system's font folder, its windows drawn with their own frames
(the window manager only stacks them and hands the focus on). Keys go in
through xdotool; a screenshot is taken of one window at a time (xwd -id),
since a shot of the whole screen shows wine's dialogs black inside. What the
program's windows hold (their places, texts, scroll bars) is asked of the
system by win32_probe.exe, run in the same prefix. Every wait is a bounded
poll that fails with what it was waiting for.

    python3 tests/desktop/wine_session.py screenshot PROGRAM.exe PROBE.exe MAP SHOT.png \\
        [--legend] [--32] [--dpi=96]

The core's tests run in a prefix kept in a folder of the build, made once:

    python3 tests/desktop/wine_session.py prefix FOLDER 32|64
    python3 tests/desktop/wine_session.py run FOLDER 32|64 PROGRAM.exe [ARGUMENTS...]
"""

import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (WAIT_SECONDS, Display, Screenshot, WindowManager, find_any_picture,  # noqa: E402
                     stop, wait_for)

# Making a prefix runs the whole set-up of a Windows: half a minute and more
# on a busy machine.
BOOT_SECONDS = 180.0
WINE_FONTS = "/usr/share/wine/fonts"
# The program's users are Czech: wine takes its code pages and its own texts
# from the locale, which is made from glibc's sources into the prefix's
# folder, so that the machine needs no Czech locale of its own.
LOCALE = "cs_CZ.UTF-8"
# The titles of the system's file dialogs in Czech.
OPEN_DIALOG, SAVE_DIALOG = "Otevřít", "Uložit jako"


def unix_to_windows(path):
    """A Unix path as the program is given it in a dialog: on drive Z:, which
    wine maps to the root folder."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_environment(folder, bits, env):
    """`env` with the prefix in `folder` (prefix/), its home folders (home/)
    and its locale (locale/)."""
    home = os.path.join(folder, "home")
    env = dict(env, WINEPREFIX=os.path.join(folder, "prefix"), WINEARCH=f"win{bits}",
               WINEDEBUG="-all", LANG=LOCALE, LOCPATH=os.path.join(folder, "locale"),
               # Wine puts what it would tell the desktop (menu entries,
               # icons) into folders of its own here, and no menu entry at all.
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               # Neither .NET nor the HTML engine is asked for at boot.
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    for overriding in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"):
        env.pop(overriding, None)
    return env


def make_locale(folder):
    """The Czech locale in folder/locale, from glibc's sources (Debian's locales)."""
    locales = os.path.join(folder, "locale")
    os.makedirs(locales, exist_ok=True)
    subprocess.run(["localedef", "-i", LOCALE.split(".")[0], "-f", "UTF-8",
                    os.path.join(locales, LOCALE)], capture_output=True, timeout=WAIT_SECONDS,
                   check=True)


class WinePrefix:
    """A wine prefix of its own: `bits` 64 (WINEARCH=win64, which runs 32-bit
    programs too) or 32 (WINEARCH=win32, as a 32-bit Windows is). In a
    temporary folder removed at the end, or made afresh in `folder` and kept."""

    def __init__(self, env, bits, folder=None):
        for tool in ("wine", "wineboot", "wineserver", "localedef"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed (./setup windows installs it)")
        self.bits = bits
        self._kept = folder is not None
        if folder is None:
            self._folder = tempfile.mkdtemp(prefix=f"trasomat-wine{bits}-")
        else:
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            self._folder = folder
        self.env = wine_environment(self._folder, bits, env)
        self.path = self.env["WINEPREFIX"]
        try:
            make_locale(self._folder)
            self._run(["wineboot", "--init"], BOOT_SECONDS)
            self.wait_idle()
            self._install_fonts()
            # Wine draws each window's own frame and caption, as Windows does:
            # the X window is the whole window, at the place the program gave it.
            self.run_windows(["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated",
                              "/t", "REG_SZ", "/d", "N", "/f"])
            self.wait_idle()
        except BaseException:
            self.close()
            raise

    def set_dpi(self, dpi):
        """The screen's dots per inch, 96 at 100 %, for the programs started after."""
        self.run_windows(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                          "/t", "REG_DWORD", "/d", str(dpi), "/f"])
        self.wait_idle()

    def _run(self, args, timeout=WAIT_SECONDS):
        return subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=True)

    def wait_idle(self):
        """Until the prefix's wine server has nothing left running."""
        self._run(["wineserver", "--wait"], BOOT_SECONDS)

    def _install_fonts(self):
        """Wine's own fonts, "MS Sans Serif" among them, where Windows keeps its
        system fonts: Debian's wine registers them there but reads them from
        there only."""
        fonts = os.path.join(self.path, "drive_c", "windows", "Fonts")
        os.makedirs(fonts, exist_ok=True)
        for name in os.listdir(WINE_FONTS):
            target = os.path.join(fonts, name)
            if not os.path.exists(target):
                os.symlink(os.path.join(WINE_FONTS, name), target)

    def run_windows(self, args, timeout=WAIT_SECONDS):
        """A Windows program of the prefix (reg, a test's own .exe); its output as text."""
        return self._run(["wine", *args], timeout).stdout.decode("utf-8", "replace")

    def registry(self):
        """The prefix's registry as it is now: {key: set of its value lines},
        without the times wine stamps on keys it touches."""
        keys = {}
        for name in ("system.reg", "user.reg", "userdef.reg"):
            with open(os.path.join(self.path, name), encoding="utf-8", errors="replace") as f:
                key = None
                for line in f:
                    line = line.rstrip("\n")
                    if line.startswith("["):
                        key = name + ":" + line[:line.rindex("]") + 1]
                        keys[key] = set()
                    elif key and line and not line.startswith("#time="):
                        keys[key].add(line)
        return keys

    def close(self):
        subprocess.run(["wineserver", "--kill"], env=self.env, capture_output=True,
                       timeout=WAIT_SECONDS, check=False)
        if not self._kept:
            shutil.rmtree(self._folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Probe:
    """win32_probe.exe: what the system says of a program's windows."""

    def __init__(self, prefix, executable):
        self._prefix = prefix
        self._executable = executable

    def windows(self, title):
        """[{outer, client, style, enabled, dpi, children: [(class, text)]}] of
        the visible top-level windows titled `title`."""
        return self._ask(title)[1]

    def foreground(self):
        """The title of the window that has the user's input, as the system has it."""
        return self._ask("")[0]

    def face(self):
        """The windows' face colour (clBtnFace) as (r, g, b)."""
        return self._ask("")[2]

    def _ask(self, title):
        found, foreground, face = [], None, None
        for line in self._prefix.run_windows([self._executable, title]).splitlines():
            line = line.rstrip("\r")
            if line.startswith("foreground "):
                foreground = line[len("foreground "):]
                continue
            if line.startswith("face "):
                face = tuple(int(v) for v in line.split()[1:])
                continue
            window = re.match(r"window .*: outer (-?\d+) (-?\d+) (-?\d+) (-?\d+) client (-?\d+) "
                              r"(-?\d+) (-?\d+) (-?\d+) style 0x([0-9a-f]+) enabled (\d) dpi (\d+)$",
                              line)
            if window:
                v = [int(g) for g in window.groups()[:8]]
                found.append({"outer": tuple(v[:4]), "client": tuple(v[4:8]),
                              "style": int(window.group(9), 16),
                              "enabled": window.group(10) == "1", "dpi": int(window.group(11)),
                              "children": []})
            elif line.startswith("child ") and found:
                kind, _, text = line[len("child "):].partition(": ")
                found[-1]["children"].append((kind, text))
        return foreground, found, face

    def window(self, title):
        return wait_for(f"the system to know the window {title!r}", lambda: self.windows(title))[0]


def window_name(display, window):
    """The window's title (_NET_WM_NAME, which wine writes in UTF-8 whatever
    the locale), or None."""
    out = display._run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_NAME", "8x",
                        "_NET_WM_NAME"], check=False).stdout
    if "=" not in out:
        return None
    values = re.findall(r"0x([0-9a-f]+)", out.partition("=")[2])
    return bytes(int(v, 16) for v in values).decode("utf-8", "replace")


def windows_named(display, name):
    """The visible X windows titled `name`."""
    found = display._run(["xdotool", "search", "--all", "--onlyvisible", "--name", ""],
                         check=False).stdout.split()
    return [int(w) for w in found if window_name(display, int(w)) == name]


def window_shot(display, window):
    """A screenshot of the window alone, its own pixels. xwd fails on a window
    that is not viewable for the moment: that is waited out."""
    def taken():
        result = subprocess.run(["xwd", "-id", str(window), "-silent", "-display", display.name],
                                capture_output=True, check=False, timeout=WAIT_SECONDS)
        return Screenshot.from_xwd(result.stdout) if result.returncode == 0 else None

    return wait_for(f"a screenshot of window {window}", taken)


class WineTrasomat:
    """trasomat.exe under wine on a Display, with the steps a user takes."""

    def __init__(self, display, prefix, executable, probe):
        self.display = display
        self.prefix = prefix
        self.probe = Probe(prefix, probe)
        self.process = subprocess.Popen(["wine", executable], env=prefix.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # The window manager's own windows of that kind, which are none of the program's.
        self._others = set(self._override_redirect())
        try:
            self.main_window = self.wait_window("Trasomat")
            self.wait_active("Trasomat")
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.process.poll() is None:
            stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def windows(self, name):
        return windows_named(self.display, name)

    def wait_window(self, name):
        return wait_for(f"a window named {name!r}", lambda: self.windows(name))[0]

    def wait_no_window(self, name):
        wait_for(f"the window {name!r} to go", lambda: not self.windows(name))

    def active(self):
        """The title of the window that has the keyboard, as the system has it:
        wine's active window, which the X focus does not always follow."""
        return self.probe.foreground()

    def wait_active(self, title):
        wait_for(f"the window {title!r} to be active", lambda: self.active() == title)

    def activate_main_window(self):
        """A click into the main window's client area, which does nothing there
        but make the window active."""
        left, top, right, bottom = self.probe.window("Trasomat")["client"]
        self.display.click((left + right) // 2, (top + bottom) // 2)
        self.wait_active("Trasomat")

    def key(self, *keys):
        self.display.key(*keys)

    def menu(self, letter, item=None):
        """Opens a menu of the bar with Alt and its letter, then chooses its item's letter."""
        self.wait_active("Trasomat")
        self.key(f"alt+{letter}")
        if item is not None:
            wait_for("the menu to open", self.popups)
            self.key(item)

    def _override_redirect(self):
        found = self.display._run(["xdotool", "search", "--all", "--onlyvisible", "--name", ""],
                                  check=False).stdout.split()
        return [int(w) for w in found if self.display.is_popup(int(w))]

    def popups(self):
        """The program's menus and other windows that are no top-level windows of their own."""
        return [w for w in self._override_redirect() if w not in self._others]

    def choose_file(self, dialog_title, path):
        """Types a full path (Z:\\...) into the file dialog and takes it with Return."""
        self.wait_window(dialog_title)
        self.wait_active(dialog_title)
        self.display.type(unix_to_windows(path))
        self.key("Return")
        self.wait_no_window(dialog_title)

    def cancel_dialog(self, dialog_title):
        self.wait_window(dialog_title)
        self.wait_active(dialog_title)
        self.key("Escape")
        self.wait_no_window(dialog_title)

    def load_map(self, path):
        self.menu("s", "n")
        self.choose_file(OPEN_DIALOG, path)

    def failure_box(self):
        """The text of the failure box that shows, once it has the focus; OK closes it."""
        self.wait_window(self.title)
        self.wait_active(self.title)
        texts = [text for kind, text in self.probe.window(self.title)["children"]
                 if kind.lower() == "static" and text]
        self.key("Return")
        self.wait_no_window(self.title)
        self.wait_active("Trasomat")
        return texts

    @property
    def title(self):
        """The application's title, the caption of failure boxes: trasomat.exe gives "trasomat"."""
        return "trasomat"

    def shot(self):
        return window_shot(self.display, self.main_window)

    def quit(self):
        if self.active() != "Trasomat":
            self.activate_main_window()
        self.menu("s", "k")
        return self.wait_ended()

    def wait_ended(self):
        try:
            return self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise AssertionError("trasomat.exe did not end") from None


def take_screenshot(executable, probe, map_path, png_path, legend=False, bits=64, dpi=96):
    """Starts the program under wine (in a prefix of `bits`, at `dpi`), loads a
    map, optionally shows the legend, and saves a screenshot of the main
    window (and the legend over it)."""
    with open(map_path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    scale = dpi / 96
    width = math.floor(scale * 20 * len(lines[0].rstrip(b"\r")) + 0.5)
    height = math.floor(scale * 20 * max(len(lines), 1) + 0.5)
    with Display(2560, 1600) as display, WindowManager(display), \
            WinePrefix(display.env, bits) as prefix:
        prefix.set_dpi(dpi)
        with WineTrasomat(display, prefix, executable, probe) as program:
            program.load_map(map_path)
            wait_for("the map's picture", lambda: find_any_picture(program.shot(), width, height))
            shot = program.shot()
            if legend:
                program.menu("l")
                legend_window = program.wait_window("Legenda")
                main = program.probe.window("Trasomat")["outer"]
                shown = program.probe.window("Legenda")["outer"]
                shot.paste(window_shot(display, legend_window), shown[0] - main[0],
                           shown[1] - main[1])
            shot.save_png(png_path)
            program.quit()


def run_in_prefix(folder, bits, program, arguments):
    """Runs a Windows program in the prefix that `prefix` made in `folder`,
    with no display: its exit code."""
    env = wine_environment(folder, bits, os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return subprocess.run(["wine", program, *arguments], env=env, stdin=subprocess.DEVNULL,
                          check=False).returncode


if __name__ == "__main__":
    if len(sys.argv) >= 6 and sys.argv[1] == "screenshot":
        options = sys.argv[6:]
        take_screenshot(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5],
                        legend="--legend" in options,
                        bits=32 if "--32" in options else 64,
                        dpi=int(next((o[6:] for o in options if o.startswith("--dpi=")), 96)))
    elif len(sys.argv) == 4 and sys.argv[1] == "prefix":
        quiet = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        WinePrefix(quiet, int(sys.argv[3]), os.path.abspath(sys.argv[2])).close()
    elif len(sys.argv) >= 5 and sys.argv[1] == "run":
        sys.exit(run_in_prefix(os.path.abspath(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
                               sys.argv[5:]))
    else:
        sys.exit(__doc__)
