#!/usr/bin/env python3
"""What killed runs leave behind, and what the next run takes away: packed
files run as a user would (the Windows stub under Wine through box_reader,
the Linux launcher natively), killed as the Task Manager or a shutdown
kills them, with the files they made looked at from outside.

  cleanup.py list BUILD
  cleanup.py run CASE --build BUILD --bin DIR --work DIR [--prefix P --session S]

The cases:
- kill_* (both builds): the launcher is killed (its Wine process, or the
  Linux launcher, with SIGKILL) during the extraction, while its program
  runs, during the pause after it and during the removal. Each kill is seen
  to land where it was aimed (a partial work directory, a program that runs,
  a whole one, a shrinking one). Once its program has ended, the next run of
  another packed file leaves the temporary directory without a work
  directory or a record of either run.
- live_program: the next run sweeps while the killed launcher's program
  still runs: the program finds all its files at its end, and the run after
  that takes them.
- foreign_directories: work directories without a record (another tool's,
  an older version's), with another build's record or with a damaged one,
  and a file of such a name, are left as they are.
- sweepers_at_once: launchers that end at the same time meet the same stale
  directories; every one runs as usual and the stale ones all go.
- signal_* (Linux): SIGTERM, SIGINT and SIGHUP to the launcher alone while
  its program runs are passed on to the program, once; a terminal's Ctrl+C,
  which reaches the program itself, is not passed on again; during the
  extraction the launcher stops; after its program it only ends sooner.
  Each time it cleans up and then ends by the signal. Started with SIGHUP
  ignored (nohup), it keeps ignoring it.
"""
import dataclasses
import os
import pty
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import e2e  # noqa: E402
import e2e_cases  # noqa: E402
from e2e import Failure, expect  # noqa: E402
import linux_machine  # noqa: E402
import wine_session as ws  # noqa: E402

WORK_DIRECTORY = re.compile(r"\$NokTemp\d{1,7}\$")
RECORD = re.compile(r"\$NokTemp\d{1,7}\$\.run")
# A record whose launcher names no process (no id is that large on Linux
# or under Wine), in each build's own form: its mark, then the stamp.
DEAD_RECORD = {"win32": b"ZSW1", "host": b"ZSL1"}
DEAD_STAMP = (0x7FFFFFF0).to_bytes(4, "little") + (1).to_bytes(8, "little")
# Files of the packages whose extraction and removal are caught midway:
# enough to take a second or so on each build.
MANY = {"win32": 3000, "host": 20000}
ATTEMPTS = 3  # a kill that lands elsewhere than aimed is tried again


@dataclasses.dataclass
class Case:
    name: str
    point: str = None     # kill_*: where the kill lands
    signal: int = None    # signal_*: what the launcher is sent ...
    during: str = None    # ... and when: "program", "extraction", "pause"
    terminal: bool = False  # ... from its terminal (Ctrl+C), not to it alone
    nohup: bool = False   # ... started with SIGHUP ignored
    builds: tuple = ("win32", "host")


def cases():
    out = [Case(f"kill_{point}", point=point)
           for point in ("during_extraction", "while_program_runs", "during_pause", "during_removal")]
    out += [Case("live_program"), Case("foreign_directories"), Case("sweepers_at_once")]
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(sig).name[3:].lower()
        out.append(Case(f"signal_{name}_while_program_runs", signal=sig, during="program", builds=("host",)))
    out += [
        Case("signal_ctrl_c_from_terminal", signal=signal.SIGINT, during="program", terminal=True,
             builds=("host",)),
        Case("signal_term_during_extraction", signal=signal.SIGTERM, during="extraction", builds=("host",)),
        Case("signal_term_during_pause", signal=signal.SIGTERM, during="pause", builds=("host",)),
        Case("signal_hup_under_nohup", signal=signal.SIGHUP, during="program", nohup=True, builds=("host",)),
    ]
    return out


# A program for the signal cases (Linux): it notes each stop signal it gets,
# with who sent it (si_code 0 and the sender's pid for a process, 128 for
# the kernel, which sends a terminal's Ctrl+C), in signals.txt beside the
# launcher (its working directory), and ends half a second after the first,
# to see whether a second comes. It tells that it runs in started.txt and
# that it ends in ended.txt, and otherwise runs until stop.txt appears.
SIGNAL_PROGRAM = """#!{python}
import os, signal, time
stops = {{signal.SIGTERM, signal.SIGINT, signal.SIGHUP}}
signal.pthread_sigmask(signal.SIG_BLOCK, stops)
open("started.txt", "w").close()
got, end = [], time.monotonic() + 30
while time.monotonic() < end and not os.path.exists("stop.txt"):
    info = signal.sigtimedwait(stops, 0.02)
    if info:
        got.append(f"{{signal.Signals(info.si_signo).name}} {{info.si_code}} {{info.si_pid}}")
        end = min(end, time.monotonic() + 0.5)
with open("signals.txt", "w") as f:
    f.write("".join(line + "\\n" for line in got))
open("ended.txt", "w").close()
""".format(python=sys.executable).encode()
SI_USER, SI_KERNEL = 0, 0x80


def wait_until(what, condition, timeout=60.0, step=0.005):
    """Polls condition until it holds; its last value. Fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"waited {timeout:.0f} s in vain for {what}")
        time.sleep(step)


def listing(path):
    try:
        return sorted(os.listdir(path))
    except FileNotFoundError:
        return []


def first_arguments():
    """(pid, first argument) of every process that can be read; a process
    that ends while it is read is left out."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                yield int(pid), f.read().split(b"\0")[0].decode("latin-1")
        except OSError:
            continue


class Launch:
    """One packed file started in the background."""

    def __init__(self, runner, packed, cwd, preexec=None, terminal=False):
        self.runner, self.packed, self.cwd = runner, packed, cwd
        self.pty = None
        if runner.win:
            args = ws.reader_command(runner.reader, packed, set_env=runner.launch_env(), timeout_ms=150000)
            self.out = tempfile.TemporaryFile()
            self.process = subprocess.Popen(args, env=runner.wine_env, cwd=cwd, stdin=subprocess.DEVNULL,
                                            stdout=self.out, stderr=subprocess.STDOUT)
        elif terminal:
            # A terminal of its own, the launcher in its foreground group.
            pid, fd = pty.fork()
            if pid == 0:
                os.chdir(cwd)
                os.execve(packed, [packed], runner.launch_env())
            self.pid, self.pty = pid, fd
            self.reader = threading.Thread(target=self.drain, daemon=True)
            self.reader.start()
        else:
            self.out = tempfile.TemporaryFile()
            self.process = subprocess.Popen([packed], env=runner.launch_env(), cwd=cwd, stdin=subprocess.DEVNULL,
                                            stdout=self.out, stderr=subprocess.STDOUT, preexec_fn=preexec)

    def drain(self):
        try:
            while os.read(self.pty, 4096):
                pass
        except OSError:
            pass

    def launcher_pids(self):
        """Under Wine: the Unix processes of the stub itself (box_reader, which
        names it among its arguments, is not one)."""
        name = os.path.basename(self.packed).lower()
        return [pid for pid, first in first_arguments() if re.split(r"[\\/]", first)[-1].lower() == name]

    def kill(self, sig=signal.SIGKILL):
        if self.runner.win:
            pids = self.launcher_pids()
            expect(pids, "the stub's Wine process was not found")
            for pid in pids:
                os.kill(pid, sig)
        elif self.pty is not None:
            os.kill(self.pid, sig)
        else:
            self.process.send_signal(sig)

    def launcher_pid(self):
        return self.pid if self.pty is not None else self.process.pid

    def interrupt_from_terminal(self):
        os.write(self.pty, b"\x03")

    def wait(self, timeout=150):
        """The launcher's end: its status as subprocess gives it (negative:
        the signal it ended by); under Wine box_reader's output."""
        if self.pty is not None:
            end = time.monotonic() + timeout
            while True:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
                if pid:
                    os.close(self.pty)
                    return -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status), ""
                expect(time.monotonic() < end, "the launcher did not end")
                time.sleep(0.02)
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the launcher did not end")
        self.out.seek(0)
        return code, self.out.read().decode("latin-1")


class Runner:
    def __init__(self, args, case):
        self.args, self.case = args, case
        self.win = args.build == "win32"
        exe = ".exe" if self.win else ""
        self.stub = os.path.join(args.bin, "launcher" + exe)
        self.hello = os.path.join(args.bin, "hello" + exe)
        self.reader = os.path.join(args.bin, "box_reader.exe")
        self.root = os.path.join(os.path.abspath(args.work), case.name)
        self.temp = os.path.join(self.root, "temp")
        self.windows = os.path.join(self.root, "windows")
        self.serial = 0
        if self.win:
            self.wine_env = ws.wine_env(args.prefix, args.session, e2e_cases.LOCALE)

    # -- packages ---------------------------------------------------------------------
    def packed_file(self, files, start="prog.exe"):
        """A packed file of its own directory (the program's working
        directory): its path. files: name -> bytes, or None for hello."""
        self.serial += 1
        folder = os.path.join(self.root, f"run{self.serial}")
        os.makedirs(folder)
        exe = ".exe" if self.win else ""
        packed = os.path.join(folder, f"{self.case.name}-{self.serial}{exe}")
        archive = os.path.join(self.root, "archive.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            z.writestr("ProgStart.name", start)
            # The Linux launcher makes every file runnable, as Windows may
            # start any file.
            for name, content in files.items():
                if content is None:
                    z.write(self.hello, name)
                else:
                    z.writestr(name, content)
        with open(archive, "rb") as a:
            e2e.write_packed(self.stub, a.read(), packed)
        os.remove(archive)
        os.chmod(packed, 0o755)
        return packed

    def many_files(self):
        return {f"f{i:05}.txt": b"x" for i in range(MANY[self.args.build])}

    def quick(self):
        """The next run: another packed file, whose program ends at once."""
        return self.packed_file({"prog.exe": None})

    # -- running ------------------------------------------------------------------------
    def launch_env(self):
        """The launcher's environment (under Wine: what box_reader sets)."""
        if self.win:
            temp = ws.windows_path(self.temp)
            return {"TEMP": temp, "TMP": temp}
        return linux_machine.launcher_env(self.root, self.temp, linux_machine.windows_directory(self.windows),
                                          e2e_cases.LOCALE)

    def start(self, packed, **kwargs):
        return Launch(self, packed, os.path.dirname(packed), **kwargs)

    def run_to_end(self, packed, what):
        """A run as a user makes it: it must show nothing, start its program
        and end with 0."""
        launch = self.start(packed)
        code, output = launch.wait()
        folder = os.path.dirname(packed)
        if self.win:
            boxes, code = ws.parse_reader_output(output)
            expect(not boxes, f"{what}: boxes {[str(b) for b in boxes]}")
        expect(code == 0, f"{what}: exit {code}: {output[-500:]}")
        expect(os.path.exists(os.path.join(folder, e2e_cases.REPORT)), f"{what}: its program did not run")

    def program_done(self, report):
        """hello has written its whole report (its last line is "end") and
        its process is gone: a run that sweeps now finds it ended."""
        try:
            with open(report, "rb") as f:
                if not f.read().endswith(b"end\n"):
                    return False
        except OSError:
            return False
        return not self.programs_running()

    def programs_running(self):
        """Processes started from this case's temporary directory (the
        programs of its work directories), by their first argument."""
        temp = (ws.windows_path(self.temp) if self.win else self.temp).replace("\\", "/").lower() + "/"
        return [pid for pid, first in first_arguments() if first.replace("\\", "/").lower().startswith(temp)]

    def work_directories(self):
        return [n for n in listing(self.temp) if WORK_DIRECTORY.fullmatch(n)]

    def entries(self, name):
        return len(listing(os.path.join(self.temp, name)))

    def expect_clean(self, what):
        left = listing(self.temp)
        expect(not left, f"{what}: left in the temporary directory: {left[:10]}")

    def fresh_temp(self):
        if os.path.exists(self.temp):
            e2e.remove_tree(self.temp)
        os.makedirs(self.temp)

    # -- the cases --------------------------------------------------------------------------
    def kill_at(self, point):
        """Kills a launcher where point says; the name of its work directory,
        or None when the kill landed elsewhere (too early or too late)."""
        files = {"prog.exe": None}
        if point in ("during_extraction", "during_removal"):
            files.update(self.many_files())
        if point == "while_program_runs":
            files["hello.wait"] = b"3000"
        total = len(files) + 1  # and ProgStart.name
        packed = self.packed_file(files)
        folder = os.path.dirname(packed)
        report = os.path.join(folder, e2e_cases.REPORT)
        launch = self.start(packed)
        try:
            if point == "during_extraction":
                wait_until("the extraction", lambda: any(self.entries(n) >= 20 for n in self.work_directories()))
            elif point == "while_program_runs":
                wait_until("the program", lambda: os.path.exists(os.path.join(folder, "hello-started.txt")))
            else:
                wait_until("the program's end", lambda: self.program_done(report))
                if point == "during_removal":
                    wait_until("the removal", lambda: any(0 < self.entries(n) < total
                                                          for n in self.work_directories()), step=0.001)
            launch.kill()
        finally:
            launch.wait()
        names = self.work_directories()
        expect(len(names) == 1, f"the killed run left {names}")
        name = names[0]
        expect(name + ".run" in listing(self.temp), f"no record beside {name}")
        left = self.entries(name)
        if point == "during_extraction":
            landed = left < total and not os.path.exists(os.path.join(folder, "hello-started.txt"))
        elif point == "while_program_runs":
            landed = left == total and not os.path.exists(report)
            # Its program goes on, and ends by itself.
            wait_until("the program's end", lambda: self.program_done(report))
        elif point == "during_pause":
            landed = left == total
        else:
            landed = 0 < left < total
        return name if landed else None

    def run_kill(self):
        for attempt in range(ATTEMPTS):
            self.fresh_temp()
            name = self.kill_at(self.case.point)
            if name:
                break
        expect(name, f"no kill landed {self.case.point.replace('_', ' ')} in {ATTEMPTS} attempts")
        self.run_to_end(self.quick(), "the next run")
        self.expect_clean("after the next run")

    def run_live_program(self):
        self.fresh_temp()
        files = {"prog.exe": None, "hello.wait": b"5000", "data/one.txt": b"1", "data/two.txt": b"2"}
        packed = self.packed_file(files)
        folder = os.path.dirname(packed)
        launch = self.start(packed)
        wait_until("the program", lambda: os.path.exists(os.path.join(folder, "hello-started.txt")))
        launch.kill()
        launch.wait()
        names = self.work_directories()
        expect(len(names) == 1, f"the killed run left {names}")
        before = sorted(os.path.relpath(os.path.join(top, f), self.temp)
                        for top, _, fs in os.walk(os.path.join(self.temp, names[0])) for f in fs)
        self.run_to_end(self.quick(), "the run while the program runs")
        after = sorted(os.path.relpath(os.path.join(top, f), self.temp)
                       for top, _, fs in os.walk(os.path.join(self.temp, names[0])) for f in fs)
        expect(after == before, f"the sweep took files of a running program: {sorted(set(before) - set(after))}")
        wait_until("the program's end", lambda: self.program_done(os.path.join(folder, e2e_cases.REPORT)))
        with open(os.path.join(folder, e2e_cases.REPORT), "rb") as f:
            text = f.read().decode("latin-1")
        sep = "\\" if self.win else "/"
        for name in ("ProgStart.name", "prog.exe", "hello.wait", f"data{sep}one.txt", f"data{sep}two.txt"):
            expect(re.search(rf"^file: {re.escape(name)} \d+", text, re.M),
                   f"the program did not find {name} at its end:\n{text}")
        self.run_to_end(self.quick(), "the run after the program")
        self.expect_clean("after the program's end")

    def run_foreign(self):
        self.fresh_temp()
        other = DEAD_RECORD["host" if self.win else "win32"]
        mine = DEAD_RECORD[self.args.build]
        foreign = {
            "$NokTemp71$/tool.txt": b"another tool's, or an older version's",
            "$NokTemp72$/keep.txt": b"beside another build's record",
            "$NokTemp72$.run": other + DEAD_STAMP,
            "$NokTemp73$/keep.txt": b"beside a damaged record",
            "$NokTemp73$.run": (mine + DEAD_STAMP)[:-1],
            "$NokTemp74$": b"a file of a work directory's name",
            "$NokTemp75$.run.bak": mine + DEAD_STAMP,
        }
        for rel, content in foreign.items():
            path = os.path.join(self.temp, *rel.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        self.run_to_end(self.quick(), "the run")
        now = {}
        for top, _, names in os.walk(self.temp):
            for n in names:
                path = os.path.join(top, n)
                with open(path, "rb") as f:
                    now[os.path.relpath(path, self.temp).replace(os.sep, "/")] = f.read()
        expect(now == foreign, "what was not the launcher's changed:\n"
               f"  missing or changed: {sorted(k for k in foreign if now.get(k) != foreign[k])}\n"
               f"  new: {sorted(set(now) - set(foreign))}")

    def run_sweepers(self):
        self.fresh_temp()
        stale = 30
        files = 100 if not self.win else 30
        record = DEAD_RECORD[self.args.build] + DEAD_STAMP
        for k in range(stale):
            name = f"$NokTemp{800 + k}$"
            for i in range(files):
                path = os.path.join(self.temp, name, f"d{i % 5}", f"f{i}.txt")
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(b"stale")
            with open(os.path.join(self.temp, name + ".run"), "wb") as f:
                f.write(record)
        os.makedirs(os.path.join(self.temp, "$NokTemp799$"))
        packed = [self.quick() for _ in range(4)]
        errors = []

        def one(p):
            try:
                self.run_to_end(p, os.path.basename(p))
            except Failure as e:
                errors.append(str(e))
        threads = [threading.Thread(target=one, args=(p,)) for p in packed]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        expect(not errors, "; ".join(errors))
        left = listing(self.temp)
        expect(left == ["$NokTemp799$"], f"left in the temporary directory: {left[:10]}")

    def run_signal(self):
        """The Linux launcher asked to stop while it works, as a service
        manager, a shell's kill or a terminal asks."""
        c = self.case
        self.fresh_temp()
        files = {"prog.py": SIGNAL_PROGRAM}
        if c.during == "extraction":
            files.update(self.many_files())
        packed = self.packed_file(files, start="prog.py")
        folder = os.path.dirname(packed)
        preexec = (lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)) if c.nohup else None
        launch = self.start(packed, preexec=preexec, terminal=c.terminal)
        in_folder = lambda name: os.path.exists(os.path.join(folder, name))  # noqa: E731
        if c.during == "extraction":
            wait_until("the extraction", lambda: any(self.entries(n) >= 20 for n in self.work_directories()))
        elif c.during == "program":
            wait_until("the program", lambda: in_folder("started.txt"))
        else:
            wait_until("the program", lambda: in_folder("started.txt"))
            with open(os.path.join(folder, "stop.txt"), "w"):
                pass
            wait_until("the program's end", lambda: in_folder("ended.txt"))
        if c.terminal:
            launch.interrupt_from_terminal()
        else:
            launch.kill(c.signal)
        if c.nohup:
            time.sleep(0.5)  # it would have ended by now
            with open(os.path.join(folder, "stop.txt"), "w"):
                pass
        code, output = launch.wait()
        detail = f"\n--- launcher output ---\n{output}" if output.strip() else ""
        want = 0 if c.nohup else -c.signal
        expect(code == want, f"the launcher ended with {code}, not {want}{detail}")
        got = None
        if in_folder("signals.txt"):
            with open(os.path.join(folder, "signals.txt")) as f:
                got = f.read().splitlines()
        name = signal.Signals(c.signal).name
        if c.during == "extraction":
            want_got = None  # no program ran
        elif c.during == "pause" or c.nohup:
            want_got = []
        elif c.terminal:
            want_got = [f"{name} {SI_KERNEL} 0"]  # from the terminal, and not again from the launcher
        else:
            want_got = [f"{name} {SI_USER} {launch.launcher_pid()}"]  # passed on by the launcher, once
        expect(got == want_got, f"the program got {got}, not {want_got}")
        if c.during == "extraction":
            expect(not in_folder("started.txt"), "the program was started after the stop")
        self.expect_clean("after the launcher's end")

    def run(self):
        if os.path.exists(self.root):
            e2e.remove_tree(self.root)
        os.makedirs(self.root)
        started = time.monotonic()
        if self.case.point:
            self.run_kill()
        elif self.case.signal:
            self.run_signal()
        elif self.case.name == "live_program":
            self.run_live_program()
        elif self.case.name == "foreign_directories":
            self.run_foreign()
        else:
            self.run_sweepers()
        return time.monotonic() - started


if __name__ == "__main__":
    sys.exit(e2e.main(cases, Runner))
