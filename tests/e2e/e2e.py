#!/usr/bin/env python3
"""End to end: packed files made with our packer, run as a user would.

Each case builds a package tree, packs it onto the stub with zipstub-pack
(or takes a damaged or hostile package from tests/fixtures/
extract_make_fixtures.py, packed onto the same stub and carrying hello),
runs the packed file (under Wine through box_reader, which reads back every
message box and presses OK; or the Linux launcher directly, whose boxes are
"title: text" lines on standard error) and checks what the user meets: the
boxes, the program that ran (hello, which records its path, working
directory, arguments and the files beside it), the exit code, that no work
directory is left behind and that nothing was written beside the temporary
directory or above it.

  e2e.py list BUILD                         the case names for BUILD
  e2e.py prepare --prefix P --session S     Wine: version emulation per case
  e2e.py run CASE --build BUILD --bin DIR --work DIR [--prefix P --session S]

BUILD is "win32" or "host". Every case has a directory of its own under the
work directory (removed when the case passes), so cases run side by side.
The cases (e2e_cases.py) are those whose outcome lies beyond the package
itself (the machine, the temporary directory, the wait); the packages whose
verdict the packer's view must share are the rows of tests/agree/agree.py,
which runs them through this runner.
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import linux_machine  # noqa: E402
import wine_session as ws  # noqa: E402
from e2e_cases import (  # noqa: E402
    ANSI_CODEC, BAD_PATH, CHOICE, Case, DEEP_TEMP, DIR, Dir, FIXTURES, HELLO, Hello, LOCALE, MB_ICONERROR,
    MB_ICONWARNING, NO_DOTNET, OLD_WINDOWS, PACKAGE_ERROR, PLANTED, REPORT, RUN_SETTING, ReadOnly,
    WINDIR_LAYOUTS, WRITERS, cases, find_case, fixture_names)


# ---- One run ---------------------------------------------------------------------
class Failure(Exception):
    pass


def expect(cond, message):
    if not cond:
        raise Failure(message)


class Runner:
    def __init__(self, args, case):
        self.args, self.case = args, case
        self.win = args.build == "win32"
        exe = ".exe" if self.win else ""
        self.stub = os.path.join(args.bin, case.stub + exe)
        self.packer = os.path.join(args.bin, "zipstub-pack" + exe)
        self.hello = os.path.join(args.bin, "hello" + exe)
        self.reader = os.path.join(args.bin, "box_reader.exe")
        self.root = os.path.join(os.path.abspath(args.work), case.name)
        self.input = os.path.join(self.root, "input")
        self.app = os.path.join(self.root, *case.folder.split("/"))
        # Entry names climb at most three levels out of the work directory
        # (the 600-byte one): whatever a climb wrote would land in temp or in
        # one of its parents a, b, c, inside the case root, where run() looks.
        self.temp = os.path.join(self.root, "a", "b", case.profile,
                                 "temp " if case.temp == "trailing_space" else "temp")
        self.above_temp = [os.path.dirname(self.temp)]
        while self.above_temp[-1] != self.root:
            self.above_temp.append(os.path.dirname(self.above_temp[-1]))
        self.windows = os.path.join(self.root, "windows")
        self.outside = os.path.join(self.root, "outside")
        self.sep = "\\" if self.win else "/"
        self.locale = case.locale or LOCALE
        # What the Windows programs write: the ANSI code page of the locale.
        self.encoding = ANSI_CODEC[self.locale[:2]] if self.win else "utf-8"
        if self.win:
            self.wine_env = ws.wine_env(args.prefix, args.session, self.locale)
        # TEMP as the launcher gets it (self.temp stays where run() looks).
        self.given_temp = self.temp
        if case.temp == "missing":
            self.given_temp = os.path.join(self.temp, "missing")
        elif case.temp == "deep" or case.temp_length:
            self.given_temp = os.path.join(self.root, "deep")
        elif case.temp == "relative":
            self.given_temp = os.path.relpath(self.temp, self.root)  # from the launcher's start

    def native(self, path):
        """A path as the build's launcher sees it."""
        return ws.windows_path(path) if self.win else path

    def long_form(self, reported):
        """A path that is there, as a program of the build reported it, in
        its long form: on Windows the launcher and hello take short (8.3)
        forms where the ANSI code page cannot spell a path."""
        if not self.win or "~" not in reported:
            return reported
        return ws.path_form(self.reader, reported, self.wine_env, "long")

    def temp_value(self):
        """TEMP (TMPDIR) as the launcher is given it."""
        if not self.win:
            return self.given_temp
        if self.case.temp == "short":
            return ws.path_form(self.reader, self.native(self.given_temp), self.wine_env)
        if self.case.temp == "trailing_space":
            return self.native(self.given_temp) + "\\"
        return self.native(self.given_temp)

    def run_program(self, program, args, windows=None, in_locale=False, timeout=120):
        """A program of the build (windows: of the Windows one), under Wine in
        the case's locale or natively, in it where in_locale; (exit status,
        stdout, stderr)."""
        if self.win if windows is None else windows:
            return ws.run_program(program, args, self.wine_env, timeout=timeout)
        env = dict(os.environ, LC_ALL=self.locale, LANG=self.locale) if in_locale else None
        return ws.run_program(program, args, env=env, timeout=timeout)

    # -- the package ----------------------------------------------------------------
    def package_files(self):
        files = dict(self.case.files)
        if self.case.tree:
            files.update(self.case.tree())
        if self.case.start is not None:
            files["ProgStart.name"] = self.case.start
        if self.case.make:
            files["hello.make"] = self.make_lines().encode(self.encoding)
        if self.case.loads_beside:
            files["hello.load"] = "".join(f"{name}\r\n" for name in self.case.loads_beside).encode()
        return files

    def written_files(self):
        """The package's files under the names the launcher writes."""
        return {self.case.written.get(rel, rel): content for rel, content in self.package_files().items()}

    def make_lines(self):
        """hello.make as hello reads it: the paths in the build's own form."""
        outside = self.native(self.outside)
        return "".join(line.format(outside=outside).replace("/", self.sep) + "\r\n"
                       for line in self.case.make)

    def write_files(self, root, files):
        """files ("a/b.txt" -> bytes, HELLO, DIR, ReadOnly) below root."""
        for rel, content in files.items():
            path = os.path.join(root, *rel.split("/"))
            read_only = isinstance(content, ReadOnly)
            if read_only:
                content = content.content
            if isinstance(content, Dir):
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if isinstance(content, Hello):
                shutil.copyfile(self.hello, path)
                os.chmod(path, 0o755)
            else:
                with open(path, "wb") as f:
                    f.write(content)
            if read_only:
                os.chmod(path, 0o444)

    # -- the files beside the temporary directory -------------------------------------
    def outside_state(self):
        """Every file beside the temporary directory: its bytes and mode."""
        state = {}
        for top, _, names in os.walk(self.outside):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    state[os.path.relpath(path, self.outside)] = (f.read(), oct(os.lstat(path).st_mode))
        return state

    def make_tree(self):
        os.makedirs(self.input)
        self.write_files(self.input, self.package_files())

    def pack(self, out):
        args = ["--stub", self.native(self.stub)]
        if self.case.pack_start:
            args += ["--start", self.case.pack_start]
        if self.case.codepage:
            args += ["--oem-codepage", str(self.case.codepage)]
        args += ["-o", self.native(out), self.native(self.input)]
        rc, stdout, stderr = self.run_program(self.packer, args)
        expect(rc == 0, f"zipstub-pack failed ({rc}): {stdout}{stderr}")

    def make_deep_temp(self, length):
        """A temporary directory of length characters with its separator, as
        the launcher sees it."""
        path = self.given_temp
        while len(self.native(path)) + 7 < length:
            path = os.path.join(path, "d")
        path = os.path.join(path, "x" * (length - len(self.native(path)) - 2))
        os.makedirs(path)
        self.given_temp = path

    def make_packed_file(self):
        os.makedirs(self.app)
        os.makedirs(self.temp)
        self.write_files(self.outside, self.case.beside_temp or {})
        if self.case.temp == "deep":
            self.make_deep_temp(DEEP_TEMP + 1)
        elif self.case.temp_length:
            self.make_deep_temp(self.case.temp_length)
        packed = os.path.join(self.app, self.case.launcher)
        self.write_files(self.temp, self.case.outside)
        if self.case.bare:
            shutil.copyfile(self.stub, packed)
        elif self.case.fixture:
            self.take_fixture(packed)
        elif self.case.writer:
            self.make_tree()
            self.append_archive(packed)
        else:
            self.make_tree()
            self.pack(packed)
        os.chmod(packed, 0o755)
        if self.case.planted:
            for name in PLANTED + self.case.loads_beside:
                shutil.copyfile(os.path.join(self.args.bin, "planted_library.dll"), os.path.join(self.app, name))
        if self.case.renamed:
            renamed = os.path.join(self.app, self.case.renamed)
            os.rename(packed, renamed)
            packed = renamed
        self.packed = packed
        return packed

    def append_archive(self, packed):
        """The tree as another tool writes it, behind the stub with the trailer."""
        archive = os.path.join(self.root, "other.zip")
        env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC")
        if self.case.writer == "infozip":
            subprocess.run(["zip", "-q", "-r", archive, "."], cwd=self.input, env=env, check=True)
        elif self.case.writer == "bsdtar":
            subprocess.run(["bsdtar", "--format", "zip", "-cf", archive, "."], cwd=self.input, env=env,
                           check=True)
        elif self.case.writer == "7zip":
            subprocess.run(["7zz", "a", "-tzip", "-bd", "-bso0", archive, "."], cwd=self.input, env=env,
                           check=True)
        else:
            import zipfile
            with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                for rel in sorted(self.package_files()):
                    z.write(os.path.join(self.input, *rel.split("/")), rel)
        with open(archive, "rb") as a:
            write_packed(self.stub, a.read(), packed)

    def take_fixture(self, packed):
        """The generator's packed file of the case, the build's hello in it."""
        made = os.path.join(self.root, "fixtures")
        done = subprocess.run([sys.executable, FIXTURES, "--out", made, "--stub", self.stub,
                               "--program", self.hello], capture_output=True, text=True)
        expect(done.returncode == 0, f"extract_make_fixtures.py failed: {done.stderr}")
        os.rename(os.path.join(made, self.case.fixture + ".exe"), packed)
        remove_tree(made)

    def windir_value(self):
        """WINDIR for the launcher; None leaves the system's own (Wine)."""
        layout = self.case.windir
        if layout is None and self.win:
            return None
        holds, tail = WINDIR_LAYOUTS[layout or "good"]
        dotnet = os.path.join(self.windows, linux_machine.DOTNET)
        os.makedirs(os.path.dirname(dotnet), exist_ok=True)
        if holds == "dir":
            os.makedirs(dotnet)
        elif holds == "file":
            with open(dotnet, "wb") as f:
                f.write(b"not a directory")
        return self.native(self.windows) + tail

    # -- running it -----------------------------------------------------------------
    def run_packed(self, packed):
        """Runs the packed file; returns (boxes, exit code, diagnostics)."""
        windir = self.windir_value()
        if self.win:
            env = {"TEMP": self.temp_value(), "TMP": self.temp_value()}
            if windir is not None:
                env["WINDIR"] = windir
            wine_env = self.wine_env
            if self.case.planted:
                # Every library load of every process, by process id; a
                # planted copy preferred to Wine's own wherever it is found.
                wine_env = dict(wine_env, WINEDEBUG="+pid,+loaddll")
                wine_env["WINEDLLOVERRIDES"] = ";".join(
                    [wine_env.get("WINEDLLOVERRIDES", "")] +
                    [f"{name[:-4]}=n,b" for name in PLANTED + self.case.loads_beside]).strip(";")
            run = ws.run_with_reader(self.reader, packed, wine_env, set_env=env,
                                     timeout_ms=60000, cwd=self.root)
            expect(not run.timed_out, f"the launcher did not end: {run.output}")
            return [(b.title, b.text, b.icon) for b in run.boxes], run.exit_code, run.output
        env = linux_machine.launcher_env(self.root, self.temp_value(), windir, self.locale)
        # Output through files: a program that outlived the launcher would
        # hold a pipe open and hide that the launcher did not wait.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            rc = subprocess.run([packed], cwd=self.root, env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err, timeout=120).returncode
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        return stderr, rc, (stdout + stderr).decode("utf-8", "replace")

    def expected_boxes(self):
        title = self.case.run_name
        if self.win:
            return [(title.encode(self.encoding), text, icon) for text, icon in self.case.boxes]
        # The stand-in: "title: text" in the locale's charset (UTF-8 here).
        return "".join(f"{title}: {text.decode('cp1251')}\n"
                       for text, _ in self.case.boxes).encode("utf-8")

    # -- what the program recorded --------------------------------------------------------
    def read_report(self):
        path = os.path.join(self.app, REPORT)
        if not os.path.exists(path):
            return None, None
        with open(path, "rb") as f:
            text = f.read().decode(self.encoding)
        return text, os.stat(path).st_mtime

    def expected_listing(self, program_dir):
        """What hello must find beside it: the package below program_dir."""
        files = self.written_files()
        if self.case.pack_start:
            files["ProgStart.name"] = self.case.pack_start.replace("/", "\\").encode()
        lines = set()
        prefix = program_dir + "/" if program_dir else ""
        for rel, content in files.items():
            if not rel.startswith(prefix):
                continue
            parts = rel[len(prefix):].split("/")
            for i in range(1, len(parts)):
                lines.add("dir: " + self.sep.join(parts[:i]))
            name = self.sep.join(parts)
            read_only = isinstance(content, ReadOnly)
            if read_only:
                content = content.content
            if isinstance(content, Dir):
                lines.add("dir: " + name)
                continue
            size = os.path.getsize(self.hello) if isinstance(content, Hello) else len(content)
            lines.add(f"file: {name} {size}" + (" read-only" if read_only else ""))
        return lines

    def check_report(self, text):
        fields = {}
        listing = set()
        for line in text.splitlines():
            key, _, value = line.partition(": ")
            if key in ("dir", "file"):
                listing.add(line)
            else:
                fields.setdefault(key, value)
        expect(text.endswith("end\n"), f"the report is incomplete:\n{text}")
        # Where it ran: a fresh work directory in the temporary directory.
        # (Where the ANSI code page cannot spell TEMP, the launcher and hello
        # name it in its short form, each in its own way: both are read back.)
        temp = self.native(self.given_temp if self.case.temp_length else self.temp)
        runs = self.case.runs.replace("\\", self.sep)
        pattern = r"(.*)" + re.escape(self.sep) + r"(\$NokTemp\d{1,6}\$)" + re.escape(self.sep + runs)
        m = re.fullmatch(pattern, fields.get("program", ""))
        expect(m and self.long_form(m.group(1)) == temp,
               f"ran {fields.get('program')!r}, not {runs!r} in a work directory under {temp!r}")
        # As it was started: in the launcher's directory, with no arguments.
        cwd = self.long_form(fields.get("working directory", "").rstrip("\\/"))
        expect(cwd == self.native(self.app),
               f"working directory {cwd!r}, not the launcher's {self.native(self.app)!r}")
        expect(fields.get("arguments") == "0", f"arguments: {fields.get('arguments')}")
        if self.win:
            # The path as started; the program's own path has the file's
            # spelling, which Windows takes for the same without regard to case.
            started = re.fullmatch(pattern, fields.get("command line", "")[1:-1], re.IGNORECASE)
            expect(fields.get("command line", "").startswith('"') and started and
                   self.long_form(started.group(1)).lower() == temp.lower() and
                   started.group(2).lower() == m.group(2).lower(),
                   f"command line {fields.get('command line')!r}")
        if self.case.system:
            expect(fields.get("system", "").startswith(self.case.system),
                   f"the program saw {fields.get('system')!r}, not {self.case.system!r}")
        # Beside it: the whole package, extracted with its directories and
        # attributes, and nothing else.
        program_dir = "/".join(self.case.runs.split("\\")[:-1])
        want = self.expected_listing(program_dir)
        expect(listing == want, "the files beside the program differ:\n"
               f"  missing: {sorted(want - listing)}\n  extra:   {sorted(listing - want)}")
        if self.case.waits_ms:
            expect(fields.get("waited") == f"{self.case.waits_ms} ms", "hello did not wait")
        if self.case.make:
            self.check_made(text)
        if self.case.access:
            self.check_access(text, fields)
        for name in self.case.loads_beside:
            beside = self.native(os.path.join(self.app, name))
            expect(f"loaded: {name} from {beside}".lower() in text.lower().splitlines(),
                   f"hello did not load {name} from beside the packed file:\n{text}")

    def check_made(self, text):
        """hello made everything it was asked to."""
        done = {}
        for line in text.splitlines():
            for state in ("made", "not made"):
                if line.startswith(state + ": "):
                    done[line[len(state) + 2:]] = state
        for line in self.make_lines().splitlines():
            expect(done.get(line) == "made", f"hello did not make {line!r}: {done.get(line)}")

    def check_access(self, text, fields):
        """The work directory grants its user and SYSTEM alone, inherited below."""
        if not self.win:
            expect(fields.get("mode") == "700", f"the work directory's mode: {fields.get('mode')}")
            return
        user = fields.get("user", "")
        expect(user.startswith("S-1-"), f"hello did not tell its user: {user!r}")
        grants = sorted(line[len("grant: "):] for line in text.splitlines() if line.startswith("grant: "))
        # OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS.
        want = sorted(f"allow {sid} flags 3 mask 0x001f01ff" for sid in (user, "S-1-5-18"))
        if self.case.owner_only:
            expect(grants == want, f"the work directory grants:\n  {grants}\n  not {want}")
        else:
            expect(grants and grants != want, f"the work directory was made owner-only: {grants}")

    def check_planted(self, output):
        """No library beside the packed file ran in the launcher's process:
        Wine's trace of the loads (+loaddll) names none from there, and no
        planted copy recorded the packed file as the process that loaded it."""
        packed = self.native(self.packed).lower()
        here = self.native(self.app).lower()
        loads = []
        for line in output.splitlines():
            m = re.match(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\S+ Loaded L"(.*)" at ', line)
            if m:
                loads.append((m.group(1), m.group(2).replace("\\\\", "\\").lower()))
        launcher = {pid for pid, path in loads if path == packed}
        expect(launcher, f"no trace of the launcher's library loads:\n{output}")
        beside = sorted(path for pid, path in loads
                        if pid in launcher and path != packed and path.rpartition("\\")[0] == here)
        expect(not beside, f"the launcher loaded libraries from beside the packed file: {beside}")
        for name in PLANTED + self.case.loads_beside:
            marker = os.path.join(self.app, name + ".loaded")
            if os.path.exists(marker):
                with open(marker, "rb") as f:
                    by = f.read().decode(self.encoding).lower().split()
                expect(packed not in by, f"{name} beside the packed file ran in the launcher")

    # -- the case ---------------------------------------------------------------------
    def run(self):
        if os.path.exists(self.root):
            remove_tree(self.root)
        os.makedirs(self.root)
        packed = self.make_packed_file()
        outside_before = self.outside_state()
        temp_before = os.stat(self.temp).st_mtime_ns
        above_before = {d: set(os.listdir(d)) for d in self.above_temp}
        started = time.monotonic()
        boxes, code, output = self.run_packed(packed)
        ended = time.time()
        elapsed = time.monotonic() - started
        detail = f"\n--- launcher output ---\n{output}" if output.strip() else ""

        expect(code == self.case.exit_code, f"exit code {code}, not {self.case.exit_code}{detail}")
        want = self.expected_boxes()
        if self.case.foreign_text:
            boxes, want = [(t, i) for t, _, i in boxes], [(t, i) for t, _, i in want]
        expect(boxes == want, f"boxes:\n  seen:     {boxes!r}\n  expected: {want!r}{detail}")
        left = sorted(set(os.listdir(self.temp)) - set(self.case.outside))
        expect(not left, f"left behind in the temporary directory: {left}")
        if self.case.temp == "deep" or self.case.temp_length:
            left = sorted(os.listdir(self.given_temp))
            expect(not left, f"left behind in the deep temporary directory: {left}")
        for d, before in above_before.items():
            new = set(os.listdir(d)) - before
            if d == self.root:
                new -= RUN_SETTING
            expect(not new, f"written outside the work directory, into {d}: {sorted(new)}")
        outside_after = self.outside_state()
        expect(outside_after == outside_before,
               f"files outside changed:\n  before: {outside_before}\n  after:  {outside_after}")
        # A machine that does not qualify is told so before anything is made:
        # not even a work directory came and went.
        if self.case.exit_code or any(text in (OLD_WINDOWS, NO_DOTNET) for text, _ in self.case.boxes):
            expect(os.stat(self.temp).st_mtime_ns == temp_before,
                   "something was created in the temporary directory")

        if self.case.planted:
            self.check_planted(output)
        report, written = self.read_report()
        if not self.case.runs:
            expect(report is None, f"a program ran:\n{report}")
            return elapsed
        expect(report is not None,
               "the program left no report: it did not run, or the launcher ended first"
               f"{detail}")
        self.check_report(report)
        # The work directory goes only after a pause of two seconds once the
        # program has ended (its report is the last thing it does).
        expect(ended - written >= 1.5,
               f"the launcher ended {ended - written:.2f} s after the program, not ~2 s")
        return elapsed


def write_packed(stub, archive, packed):
    """The packed file as the packer lays it out: stub, archive, and the
    trailer that holds the archive's length."""
    with open(stub, "rb") as f, open(packed, "wb") as out:
        out.write(f.read() + archive + len(archive).to_bytes(4, "little"))


def remove_tree(path):
    def writable(func, p, _):
        os.chmod(os.path.dirname(p), 0o755)
        os.chmod(p, stat.S_IWUSR | stat.S_IRUSR | stat.S_IXUSR)
        func(p)
    shutil.rmtree(path, onerror=writable)


# ---- Wine: version emulation for the gate cases -----------------------------------
def prepare(args):
    """Has Wine pretend each gate case's version, to its packed file alone.

    Wine reads HKCU\\Software\\Wine\\AppDefaults\\NAME\\Version before the
    prefix-wide setting, so the gate cases share the suite's prefix with every
    other case and run side by side with them.
    """
    lines = ["REGEDIT4", ""]
    for c in cases():
        if c.version:
            lines += [f"[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\{c.launcher}]",
                      f'"Version"="{c.version}"', ""]
    with tempfile.TemporaryDirectory() as d:
        reg = os.path.join(d, "versions.reg")
        with open(reg, "w", newline="\r\n") as f:
            f.write("\n".join(lines))
        env = ws.wine_env(args.prefix, args.session)
        stdout, stderr, rc = ws.run_wine(["wine", "reg", "import", ws.windows_path(reg)], env)
    if rc != 0:
        print(f"reg import failed ({rc}): {stdout}{stderr}")
        return 1
    return 0


def main(all_cases=None, runner_class=None, more_arguments=()):
    """The command line of the suite; tests/agree runs its own table of
    cases (all_cases) through its own runner with further options."""
    all_cases = all_cases or cases
    runner_class = runner_class or Runner
    p = argparse.ArgumentParser()
    p.add_argument("command", choices=("list", "prepare", "run"))
    p.add_argument("what", nargs="?")
    p.add_argument("--build", choices=("win32", "host"))
    p.add_argument("--bin")
    p.add_argument("--work")
    p.add_argument("--prefix")
    p.add_argument("--session")
    for option in more_arguments:
        p.add_argument(option)
    args = p.parse_args()
    if args.command == "list":
        print(";".join(c.name for c in all_cases() if args.what in c.builds))
        return 0
    if args.command == "prepare":
        return prepare(args)
    case = find_case(args.what, all_cases)
    runner = runner_class(args, case)
    try:
        elapsed = runner.run()
    except Failure as e:
        print(f"FAIL {case.name}: {e}\n(the case's files are kept in {runner.root})")
        return 1
    remove_tree(runner.root)
    print(f"ok {case.name} ({elapsed:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
