# SPDX-License-Identifier: GPL-2.0-or-later
"""lumaro.exe, the whole Windows program, under Wine on a virtual X server:
its zip unpacked into C:\\Program Files\\lumaro, started there by the user
李雷 with nothing on its command line but what a user types, from a folder
of its own or from a console.
What a user sees is checked: the window on the X server and its pixels, the
exit code, standard output and error, the run log in the user's roaming
application data folder, a close as a window manager asks for it.

Run by ctest in the Windows build (tests/windows/CMakeLists.txt), which
passes the folder, the test modules and Wine; every run of lumaro.exe is
bounded, and a bound that is hit fails the case at once, saying what it
waited for."""
import argparse
import calendar
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from x_client import XClient

# How long a broken run may hang a case before it is ended with everything
# it started. Never a measure of lumaro: a passing case takes seconds.
HANG_LIMIT = 180

OPTIONS = None  # set by main()


def wine_environment(extra):
    environment = dict(os.environ)
    environment.update(extra)
    return environment


# A Wine as strict as a fresh Windows without Microsoft's Visual C++
# Redistributable: Wine's own copies of its DLLs switched off.
WITHOUT_MICROSOFTS_RUNTIME = {
    "WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "") +
    ";vcruntime140,vcruntime140_1,msvcp140,msvcp140_1=d"}

RUNTIME_MISSING = ("lumaro: the engine cannot be loaded: its DLLs need Microsoft's "
                   "Visual C++ runtime, which is not installed (VCRUNTIME140.dll, "
                   "MSVCP140.dll, VCRUNTIME140_1.dll not found): install Microsoft's "
                   "Visual C++ Redistributable for Visual Studio 2015-2022 (x64), then "
                   "start lumaro again")


class LumaroRun:
    """One run of lumaro.exe (or of a test program that starts it) in a
    session of its own, its output in a file."""

    @classmethod
    def of_program(cls, program, arguments, environment, output_path):
        return cls(os.path.dirname(program), arguments, environment, output_path,
                   os.path.basename(program))

    def __init__(self, folder, arguments, environment, output_path,
                 program="lumaro.exe"):
        self.output_path = output_path
        # Started from a folder of the case's own, as from a user's
        # desktop: nothing may be written there.
        self.working_folder = os.path.join(os.path.dirname(output_path), "started-from")
        os.makedirs(self.working_folder, exist_ok=True)
        with open(output_path, "wb") as output:
            self.process = subprocess.Popen(
                [OPTIONS.wine, os.path.join(folder, program), *arguments],
                stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                env=environment, start_new_session=True, cwd=self.working_folder)

    def output(self):
        with open(self.output_path, "rb") as output:
            return output.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def running(self):
        return self.process.poll() is None

    def end_everything(self):
        """Ends the run and whatever it started in the prefix."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        subprocess.run([OPTIONS.wineserver, "-k"], env=os.environ, timeout=60,
                       check=False)
        self.process.wait()


class ProgramUnderWine(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="lumaro-windows-", dir=OPTIONS.scratch)
        self.addCleanup(shutil.rmtree, self.work, True)
        # The zip as a user unpacks it, into C:\Program Files\lumaro.
        self.folder = os.path.join(OPTIONS.prefix, "drive_c", "Program Files", "lumaro")
        shutil.rmtree(self.folder, ignore_errors=True)
        self.unpack()
        self.addCleanup(shutil.rmtree, self.folder, True)
        # The user's roaming application data: lumaro's and the sibling
        # application's folder "zandor", fresh for each case.
        self.zandor = os.path.join(OPTIONS.prefix, "drive_c", "users", OPTIONS.user,
                                   "AppData", "Roaming", "zandor")
        shutil.rmtree(self.zandor, ignore_errors=True)
        self.xclient = XClient(os.environ["DISPLAY"])
        self.addCleanup(self.xclient.close)
        self.runs = []
        self.addCleanup(self.end_runs)

    def unpack(self):
        unpacked = tempfile.mkdtemp(prefix="unpacked-", dir=self.work)
        with zipfile.ZipFile(OPTIONS.folder + ".zip") as archive:
            archive.extractall(unpacked)
        shutil.move(os.path.join(unpacked, os.path.basename(OPTIONS.folder)), self.folder)

    def end_runs(self):
        for run in self.runs:
            if run.running():
                run.end_everything()
        # What the engine's modules started and left behind ends with the
        # case: under Wine win-capture's graphics-offsets helper can stay
        # blocked in its start-up for good, which on Windows it does not.
        if self.runs:
            subprocess.run([OPTIONS.wineserver, "-k"], env=os.environ, timeout=60,
                           check=False)

    def add_module(self, name):
        """A module of the tests' own among the engine's, as a user adds a
        third party's."""
        shutil.copy(os.path.join(OPTIONS.test_modules, name + ".dll"),
                    os.path.join(self.folder, "obs-plugins"))

    def start(self, *arguments, **environment):
        run = LumaroRun(self.folder, arguments, wine_environment(environment),
                        os.path.join(self.work, f"output-{len(self.runs)}.txt"))
        self.runs.append(run)
        return run

    def finish(self, run, after):
        """The run's exit code, once it has ended by itself; a run that does
        not end within the bound fails the case, saying after what."""
        try:
            return run.process.wait(HANG_LIMIT)
        except subprocess.TimeoutExpired:
            run.end_everything()
            self.fail(f"lumaro.exe did not end within {HANG_LIMIT} s after "
                      f"{after}; its output:\n{run.output()}\n"
                      f"its run log's end:\n{self.newest_log()[-2000:]}")

    def newest_log(self):
        logs = os.path.join(self.zandor, "lumaro_logs")
        paths = [os.path.join(logs, name) for name in os.listdir(logs)] \
            if os.path.isdir(logs) else []
        if not paths:
            return ""
        # Two runs in one second: the second takes a name that sorts first.
        newest = max(paths, key=lambda path: os.stat(path).st_mtime_ns)
        with open(newest, "rb") as log:
            return log.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def wait_for_window(self, run, title="lumaro", other_than=None):
        """lumaro's window once shown (with other_than, one shown besides
        that one); fails the case when the run ends or the bound passes
        first."""
        which = f"a window named {title!r}" + (" besides the first" if other_than else "")
        deadline = time.monotonic() + HANG_LIMIT
        while time.monotonic() < deadline:
            shown = [window for window in self.xclient.shown_windows_named(title)
                     if window != other_than]
            if shown:
                return shown[0]
            if not run.running():
                self.fail(f"lumaro.exe ended (exit code {run.process.returncode}) "
                          f"without showing {which}; its output:\n{run.output()}")
            time.sleep(0.2)
        run.end_everything()
        self.fail(f"{which} was not shown within {HANG_LIMIT} s; "
                  f"lumaro.exe's output:\n{run.output()}")

    def wait_for_pixels(self, run, window, expected):
        """Waits until the window's pixels at the given points are the given
        colours (the engine draws a few frames after the window shows);
        returns what the points last held."""
        deadline = time.monotonic() + HANG_LIMIT
        seen = {}
        while time.monotonic() < deadline and run.running():
            picture = self.xclient.pixels(window)
            if picture:
                _, _, at = picture
                seen = {point: at(*point) for point in expected}
                if seen == expected:
                    return seen
            time.sleep(0.2)
        return seen

    def assert_log_ends_with_exit(self, code):
        log = self.newest_log()
        own = [line for line in log.split("\n") if "lumaro: " in line]
        self.assertTrue(own, f"no run log with lumaro's lines:\n{log}")
        self.assertTrue(own[-1].endswith(f"lumaro: exiting with code {code}"),
                        f"the run log's last line of lumaro's:\n{log[-3000:]}")
        return log

    def test_command_line_answers_on_its_stream(self):
        windows_help = ["-h, --help, /?", "--version",
                        "%APPDATA%\\zandor\\lumaro_logs\\",
                        r"(%APPDATA%\zandor\basic\service.json)"]
        cases = [
            # arguments, environment, exit code, what the output holds and
            # what it must not
            (["--version"], {}, 0,
             ["lumaro 0.1.0", "engine: libobs ", " (from the npm package noobs ",
              "Qt: 5.15.8", "system: Windows"], []),
            (["--help"], {}, 0, windows_help, ["-display", "XDG_CONFIG_HOME"]),
            (["/?"], {}, 0, windows_help, ["-display"]),
            (["--frobnicate"], {}, 2, ["lumaro: unknown option '--frobnicate'. "
                                       "Try 'lumaro --help'."], []),
            # Without the runtime the answers come all the same, and say
            # what the engine needs.
            (["--help"], WITHOUT_MICROSOFTS_RUNTIME, 0, windows_help, ["wine:"]),
            (["--version"], WITHOUT_MICROSOFTS_RUNTIME, 0,
             ["lumaro 0.1.0", "engine: cannot be loaded: its DLLs need "
              "Microsoft's Visual C++ runtime", "Qt: 5.15.8"], ["wine:"]),
        ]
        for arguments, environment, code, expected, absent in cases:
            with self.subTest(arguments=arguments, environment=environment):
                run = self.start(*arguments, **environment)
                self.assertEqual(self.finish(run, " ".join(arguments)), code,
                                 run.output())
                for text in expected:
                    self.assertIn(text, run.output())
                for text in absent:
                    self.assertNotIn(text, run.output())
        # Answered before any log is made.
        self.assertFalse(os.path.exists(os.path.join(self.zandor, "lumaro_logs")))

    def in_a_console(self, *arguments):
        """lumaro.exe started in a console, as from a command prompt, by the
        tests' console program; returns its report's lines."""
        run = LumaroRun.of_program(
            OPTIONS.console_parent,
            [r"C:\Program Files\lumaro\lumaro.exe", *arguments],
            wine_environment({}), os.path.join(self.work, f"console-{len(self.runs)}.txt"))
        self.runs.append(run)
        self.finish(run, "the console program's end")
        # Wine's own word on a thread that met the process's end under load
        # ("wine client error:1c4: " and perror's "sendmsg: ..." after
        # whatever else came between) shares the file: it is Wine's, not the
        # report's.
        output = re.sub(r"wine client error:[0-9a-f]+: ", "", run.output())
        report = [line for line in output.split("\n")
                  if not line.startswith("sendmsg: ")]
        waited = [line for line in report if line.startswith("waited ")]
        self.assertEqual(waited, [], run.output())
        return report

    def test_answers_reach_the_console_it_was_started_from(self):
        cases = [(["--version"], ["console: lumaro 0.1.0", "console: Qt: 5.15.8"]),
                 (["--help"], ["console:   -h, --help, /?  Shows this help and exits."])]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                report = self.in_a_console(*arguments)
                self.assertIn("exit 0", report)
                for line in expected:
                    self.assertIn(line, report)

    def test_ctrl_c_in_its_console_ends_with_zero(self):
        report = self.in_a_console()
        self.assertIn("exit 0", report)
        log = self.assert_log_ends_with_exit(0)
        self.assertIn("lumaro: stopping on Ctrl-C", log)

    def test_window_shows_the_engines_output_and_a_close_ends_with_zero(self):
        # The test module puts a colour of the canvas's size on the output:
        # 1920x1080 in the 800x600 window is 800x450, with bars above and
        # below that the engine clears to black.
        self.add_module("lumaro-test-services")
        run = self.start(LUMARO_TEST_OUTPUT_COLOUR="3366cc")
        window = self.wait_for_window(run)
        attributes = self.xclient.attributes(window)
        self.assertEqual((attributes.width, attributes.height), (800, 600))
        expected = {(400, 300): 0x3366CC, (2, 77): 0x3366CC, (797, 522): 0x3366CC,
                    (400, 10): 0x000000, (400, 590): 0x000000}
        seen = self.wait_for_pixels(run, window, expected)
        self.assertEqual(seen, expected,
                         "the window's pixels (x, y): colour, against the engine's "
                         f"picture; output:\n{run.output()}")
        self.xclient.send_close_request(window)
        self.assertEqual(self.finish(run, "a close request"), 0, run.output())
        # The engine's modules keep their files (win-capture its lists) in
        # the user's configuration folder, not where lumaro was started.
        self.assertTrue(os.path.isdir(os.path.join(self.zandor, "lumaro_plugin_config",
                                                   "win-capture")))
        self.assertEqual(os.listdir(run.working_folder), [])
        log = self.assert_log_ends_with_exit(0)
        self.assertRegex(log.split("\n")[0],
                         r"^info: [0-9:.]+: lumaro: lumaro 0\.1\.0, engine libobs .*, "
                         r"Qt 5\.15\.8, on Windows ")
        for text in ["lumaro: Qt's platform plugin: windows",
                     "lumaro-test-services: locale zh-CN"]:
            self.assertIn(text, log)

    def window_command(self, command):
        """Sends lumaro's window its system command, as its title bar does;
        for "minimized", whether it is; the helper's exit code."""
        return subprocess.run([OPTIONS.wine, OPTIONS.window_command, command],
                              env=wine_environment({}), timeout=HANG_LIMIT,
                              check=False, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode

    def wait_until_minimized(self, run, minimized):
        deadline = time.monotonic() + HANG_LIMIT
        while time.monotonic() < deadline and run.running():
            if (self.window_command("minimized") == 0) == minimized:
                return
            time.sleep(0.2)
        self.fail(f"lumaro's window was not {'minimized' if minimized else 'restored'} "
                  f"within {HANG_LIMIT} s; its output:\n{run.output()}")

    def test_a_minimized_window_shows_the_engines_picture_once_restored(self):
        self.add_module("lumaro-test-services")
        run = self.start(LUMARO_TEST_OUTPUT_COLOUR="3366cc")
        window = self.wait_for_window(run)
        expected = {(400, 300): 0x3366CC, (2, 77): 0x3366CC, (797, 522): 0x3366CC,
                    (400, 10): 0x000000, (400, 590): 0x000000}
        self.assertEqual(self.wait_for_pixels(run, window, expected), expected)
        for _ in range(2):
            self.assertEqual(self.window_command("minimize"), 0)
            self.wait_until_minimized(run, True)
            # Wine without a window manager keeps the minimized window on
            # the X server with its last picture: painted over, it shows
            # whether the engine draws again once it is restored.
            self.xclient.fill(window, 0xFF0000)
            self.assertEqual(self.window_command("restore"), 0)
            self.wait_until_minimized(run, False)
            self.assertEqual(self.wait_for_pixels(run, window, expected), expected,
                             "the restored window's pixels (x, y): colour")
        self.xclient.send_close_request(window)
        self.assertEqual(self.finish(run, "a close request"), 0, run.output())
        self.assert_log_ends_with_exit(0)

    def test_a_module_that_crashes_while_loading_costs_one_start(self):
        self.add_module("lumaro-test-services")
        self.add_module("lumaro-test-crash")
        crash = {"LUMARO_TEST_CRASH_ON_LOAD": "lumaro-test-crash"}
        run = self.start(**crash)
        self.assertEqual(self.finish(run, "the module's crash"), 1, run.output())
        line = ("lumaro: the engine module 'lumaro-test-crash' crashed while "
                "loading (EXCEPTION_ACCESS_VIOLATION); the next start leaves it out")
        self.assertIn(line, run.output())
        log = self.assert_log_ends_with_exit(1)
        self.assertIn(line, log)
        # Asked to crash again, it would; left out, it is not loaded. The
        # user, who saw nothing of the crash, is told in a box first, once;
        # then the window comes.
        left_out = "lumaro: module 'lumaro-test-crash' left out: it crashed while loading on "
        for told_before in (False, True):
            with self.subTest(told_before=told_before):
                run = self.start(**crash)
                window = self.wait_for_window(run)
                attributes = self.xclient.attributes(window)
                if not told_before:
                    self.assertNotEqual((attributes.width, attributes.height), (800, 600))
                    self.xclient.send_close_request(window)
                    window = self.wait_for_window(run, other_than=window)
                    attributes = self.xclient.attributes(window)
                self.assertEqual((attributes.width, attributes.height), (800, 600))
                self.xclient.send_close_request(window)
                self.assertEqual(self.finish(run, "a close request"), 0, run.output())
                log = self.assert_log_ends_with_exit(0)
                self.assertIn(left_out, log)

    def close_the_failure_box(self, run):
        """The message box that says a failure (no window of the program's:
        the engine never drew), closed as a user closes it; the run's exit
        code."""
        box = self.wait_for_window(run)
        attributes = self.xclient.attributes(box)
        self.assertNotEqual((attributes.width, attributes.height), (800, 600))
        self.xclient.send_close_request(box)
        return self.finish(run, "the failure box's close")

    def test_a_module_that_hangs_and_is_ended_by_a_close_message_is_left_out(self):
        # As Task Manager's End task or taskkill asks it, with no console
        # and before lumaro's window exists.
        self.add_module("lumaro-test-crash")
        hang = {"LUMARO_TEST_HANG_ON_LOAD": "lumaro-test-crash"}
        run = self.start(**hang)
        self.wait_for_log_line(run, "has been loading for 15 seconds and may hang")
        subprocess.run([OPTIONS.wine, "taskkill", "/IM", "lumaro.exe"],
                       env=wine_environment({}), timeout=HANG_LIMIT, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(self.finish(run, "taskkill's close message"), 0, run.output())
        log = self.newest_log()
        self.assertIn("lumaro: stopping on a close message (taskkill, Task Manager's "
                      "End task)", log)
        self.assertIn("the engine module 'lumaro-test-crash' hung while loading; "
                      "the next start leaves it out", log)
        # The next start says so in a box, then shows its window.
        run = self.start(**hang)
        box = self.wait_for_window(run)
        attributes = self.xclient.attributes(box)
        self.assertNotEqual((attributes.width, attributes.height), (800, 600))
        self.xclient.send_close_request(box)
        window = self.wait_for_window(run, other_than=box)
        self.xclient.send_close_request(window)
        self.assertEqual(self.finish(run, "a close request"), 0, run.output())
        log = self.assert_log_ends_with_exit(0)
        self.assertIn("lumaro: module 'lumaro-test-crash' left out: it hung "
                      "while loading on ", log)

    def wait_for_log_line(self, run, text):
        """Waits until the newest run log holds text; fails the case when the
        run ends or the bound passes first."""
        deadline = time.monotonic() + HANG_LIMIT
        while time.monotonic() < deadline:
            if text in self.newest_log():
                return
            if not run.running():
                self.fail(f"lumaro.exe ended (exit code {run.process.returncode}) "
                          f"before its log said {text!r}:\n{self.newest_log()}")
            time.sleep(0.2)
        run.end_everything()
        self.fail(f"the run log did not say {text!r} within {HANG_LIMIT} s:\n"
                  f"{self.newest_log()}")

    def test_what_keeps_it_from_starting_is_said_with_its_remedy(self):
        folder = "C:\\Program Files\\lumaro\\"
        cases = [
            # what is done to the folder, the environment, the line
            ("no Microsoft runtime", None, WITHOUT_MICROSOFTS_RUNTIME,
             re.escape(RUNTIME_MISSING)),
            ("a DLL of the engine's removed", "avcodec-61.dll", {},
             r"lumaro: the engine cannot be loaded: the DLLs avcodec-61\.dll that it "
             r"needs are neither in " + re.escape(folder) + r" nor on this Windows: "
             r"if the folder is damaged, unpack lumaro's zip again; lumaro needs "
             r"64-bit Windows 10 or later"),
            ("the engine's DLL removed", "obs.dll", {},
             r"lumaro: the engine cannot be loaded: obs\.dll is missing from " +
             re.escape(folder) + r": the folder is damaged; unpack lumaro's zip again"),
            ("the effects removed", os.path.join("data", "effects"), {},
             r"lumaro: the engine's effects are missing \(no default\.effect in " +
             re.escape(folder + "data\\effects\\") +
             r"\): lumaro's folder is damaged; unpack lumaro's zip again"),
            # Mesa offering less than the OpenGL 3.3 the engine asks for.
            ("an OpenGL older than the engine needs", None,
             {"MESA_GL_VERSION_OVERRIDE": "3.0"},
             r"lumaro: the engine could not start OpenGL: .*wglCreateContextAttribsARB "
             r"failed.*: the graphics driver does not make the OpenGL 3\.3 context the "
             r"engine needs; update the graphics driver"),
        ]
        for description, removed, environment, line in cases:
            with self.subTest(description):
                if removed:
                    path = os.path.join(self.folder, removed)
                    (shutil.rmtree if os.path.isdir(path) else os.remove)(path)
                run = self.start(**environment)
                self.assertEqual(self.close_the_failure_box(run), 1, run.output())
                # Nothing of Wine's own about a DLL it could not find.
                self.assertNotIn("wine:", run.output())
                # The line goes to the run log (and the debugger output, as
                # every message of the engine's log does on Windows).
                log = self.assert_log_ends_with_exit(1)
                self.assertRegex(log, r"(^|\n)error: [0-9:.]+: " + line + "\n")
                self.fresh_folders()

    def fresh_folders(self):
        """The zip unpacked anew and the user's folder fresh, for the next
        subcase."""
        self.end_runs()
        self.runs = []
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.zandor, ignore_errors=True)
        self.unpack()


class TheZipAsDownloaded(unittest.TestCase):
    """The zip itself, as a user gets it: its dates and its licences."""

    def setUp(self):
        self.archive = zipfile.ZipFile(OPTIONS.folder + ".zip")
        self.addCleanup(self.archive.close)
        self.names = set(self.archive.namelist())
        self.top = os.path.basename(OPTIONS.folder) + "/"

    def test_every_entry_is_dated_when_the_zip_was_made(self):
        # npm dates the engine's files 1985-10-26; a zip's dates are local
        # times, hence a day's slack either side.
        made = os.path.getmtime(OPTIONS.folder + ".zip")
        for entry in self.archive.infolist():
            dated = calendar.timegm(entry.date_time + (0, 0, 0))
            self.assertLess(abs(dated - made), 2 * 24 * 3600,
                            f"{entry.filename} is dated {entry.date_time}")

    def test_each_bundled_library_comes_with_its_notice(self):
        licences = self.top + "licences/"
        notice_of = {"obs.dll": "libobs", "libobs-opengl.dll": "libobs",
                     "obs-plugins/win-capture.dll": "libobs",
                     "w32-pthreads.dll": "w32-pthreads", "avcodec-61.dll": "ffmpeg",
                     "ffmpeg.exe": "ffmpeg", "libx264-164.dll": "x264",
                     "libcurl.dll": "curl", "zlib.dll": "zlib", "srt.dll": "srt",
                     "librist.dll": "librist", "datachannel.dll": "datachannel",
                     "lumaro.exe": "jansson"}
        for library, notice in notice_of.items():
            self.assertTrue(self.top + library in self.names, f"no {library}")
            self.assertTrue(f"{licences}{notice}.txt" in self.names,
                            f"{library} without licences/{notice}.txt")
        for text in ("GPL-2.0.txt", "Qt/LICENSE.LGPLv3.txt", "Qt/LICENSE.GPL3.txt",
                     "Qt/copyright.txt", "common-licenses/GPL-3.txt"):
            self.assertTrue(licences + text in self.names, f"no licences/{text}")
        # Qt's LGPL use needs none of its commercial terms.
        self.assertEqual([name for name in self.names if "AGREEMENT" in name.upper()], [])
        # Each notice quoted from Debian says from which package.
        for name in sorted(self.names):
            if (name.startswith(licences) and name.count("/") == 2
                    and name.endswith(".txt")
                    and name[len(licences):] not in ("GPL-2.0.txt", "datachannel.txt")):
                first = self.archive.read(name).decode("utf-8").split("\n", 1)[0]
                self.assertRegex(first, r"^From Debian's \S+ \S+ copyright file", name)

    def test_the_readme_is_a_windows_text_file(self):
        readme = self.archive.read(self.top + "README.txt")
        self.assertIn(b"\r\n", readme)
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True, help="the Windows folder")
    parser.add_argument("--test-modules", required=True)
    parser.add_argument("--console-parent", required=True)
    parser.add_argument("--window-command", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--scratch", required=True,
                        help="a folder on the build's file system for copies")
    OPTIONS, rest = parser.parse_known_args()
    os.makedirs(OPTIONS.scratch, exist_ok=True)
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False,
                            testRunner=unittest.TextTestRunner(
                                resultclass=RecordingResult, verbosity=2))
    write_report(program.result)
    sys.exit(0 if program.result.wasSuccessful() else 1)


def write_report(result):
    """The cases and their failures in GoogleTest's JSON form, where
    GTEST_OUTPUT asks for it as it asks the other Windows tiers (the
    reliability script reads it; "Z:" is Wine's name for the root)."""
    wanted = os.environ.get("GTEST_OUTPUT", "")
    if not wanted.startswith("json:"):
        return
    path = wanted[len("json:"):]
    if path[:2].upper() == "Z:":
        path = path[2:]
    failed = {test.id(): text for test, text in result.failures + result.errors}
    names = [test.id() for test, _ in result.failures + result.errors]
    names += getattr(result, "passed", [])
    cases = [{"name": name.rsplit(".", 1)[-1],
              **({"failures": [{"failure": failed[name]}]} if name in failed else {})}
             for name in names]
    with open(path, "w") as report:
        json.dump({"testsuites": [{"name": "ProgramUnderWine", "testsuite": cases}]},
                  report)


class RecordingResult(unittest.TextTestResult):
    """Also keeps the cases that passed, for the report."""

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed = getattr(self, "passed", []) + [test.id()]


if __name__ == "__main__":
    main()
