"""Call counts, steady where times are not.

Wine: a WINEDEBUG=+pid,+relay,+loaddll log, read as a stream. Every relayed
call of the program's own process is attributed by its return address to the
module it returns into (the loaded module with the highest base at or below
it). Counted are

  from the program: calls whose return address lies in the program's own
                    image, split into those to msvcrt and those to every
                    other system DLL (the Win32 calls);
  kernel in all:    calls into kernel32, kernelbase or ntdll made from any
                    module but those three: the program's own, and those
                    that msvcrt, dbghelp (MakeSureDirectoryPathExists), user32
                    and the rest make on its behalf. The kernel layer calling
                    itself (kernel32 forwarding to kernelbase, kernelbase to
                    ntdll) is not counted again.

Wine's relay leaves out a few calls by default (its RelayExclude: critical
sections, TLS and SetLastError); the counts leave them out too.

Linux: the stand-in's Win32 calls from a callgrind profile (calls from
outside platform/posix/ into the plain, un-namespaced functions defined
there), and system calls from strace -f -c.
"""
import bisect, collections, os, re, subprocess

KERNEL = {"kernel32", "kernelbase", "ntdll"}

_CALL = re.compile(r"^([0-9a-f]+):[0-9a-f]+:Call ([A-Za-z0-9_]+)\.([^(\s]+)\(")
_LOADED = re.compile(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\S+ Loaded L"(.*)" at ([0-9A-Fa-f]+): (\w+)')
_PE_DLL = re.compile(r'^([0-9a-f]+):[0-9a-f]+:Call PE DLL \(proc=[0-9A-Fa-f]+,module=([0-9A-Fa-f]+) L"([^"]*)"')


def windows_path(path):
    """The name Wine gives a Unix path: Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class _Modules:
    def __init__(self):
        self.bases, self.names = [], []

    def add(self, base, name):
        name = name.replace("\\\\", "\\").rsplit("\\", 1)[-1].lower()
        if name.endswith((".dll", ".drv", ".exe")):
            name = name.rsplit(".", 1)[0]
        i = bisect.bisect_left(self.bases, base)
        if i < len(self.bases) and self.bases[i] == base:
            self.names[i] = name
        else:
            self.bases.insert(i, base)
            self.names.insert(i, name)

    def at(self, address):
        i = bisect.bisect_right(self.bases, address) - 1
        return self.names[i] if i >= 0 else "?"


def relay_counts(log, program):
    """Counts of the process whose main image is the file `program` (a Unix
    path), from the relay log `log`. Returns a dict of Counters keyed by
    "Module.Function": win32 (from the program, msvcrt not included),
    msvcrt (from the program to msvcrt), kernel_all (see above)."""
    want = windows_path(program).lower()
    pid = None
    mods = _Modules()
    exe_name = None
    win32, msvcrt, kernel_all = (collections.Counter() for _ in range(3))
    with open(log, "r", encoding="utf-8", errors="replace") as f:
        for line in f:
            if pid is None or not line.startswith(pid):
                if pid is None and ":trace:loaddll:" in line:
                    m = _LOADED.match(line)
                    if m and m.group(2).replace("\\\\", "\\").lower() == want:
                        pid = m.group(1) + ":"
                        mods.add(int(m.group(3), 16), m.group(2))
                        exe_name = mods.at(int(m.group(3), 16))
                continue
            if ":Call " not in line:
                if ":trace:loaddll:" in line:
                    m = _LOADED.match(line)
                    if m:
                        mods.add(int(m.group(3), 16), m.group(2))
                continue
            m = _CALL.match(line)
            if not m:
                m = _PE_DLL.match(line)
                if m:
                    mods.add(int(m.group(2), 16), m.group(3))
                continue
            head, sep, ret = line.rpartition(" ret=")
            if not sep:
                continue
            try:
                caller = mods.at(int(ret.strip()[:8], 16))
            except ValueError:
                continue
            target = m.group(2).lower()
            name = f"{m.group(2)}.{m.group(3)}"
            if caller == exe_name:
                (msvcrt if target == "msvcrt" else win32)[name] += 1
            if target in KERNEL and caller not in KERNEL:
                kernel_all[name] += 1
    if pid is None:
        raise RuntimeError(f"{log}: no process of {program}")
    return {"win32": win32, "msvcrt": msvcrt, "kernel_all": kernel_all}


# ---- Linux ---------------------------------------------------------------------

def standin_calls(callgrind_out, root):
    """Counter of the stand-in's Win32 calls made from outside platform/posix/,
    from a callgrind output file (compressed names)."""
    posix = os.path.join(root, "platform", "posix") + os.sep
    files, fns = {}, {}
    counts = collections.Counter()

    def name_of(table, text):
        # "(id) name" defines, "(id)" refers.
        m = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not m:
            return text
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), "?")

    fl = fn_file = None
    fn = None
    cfn = cfl = None
    pending = None
    with open(callgrind_out, "r", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("fl="):
                fl = fn_file = name_of(files, line[3:])
            elif line.startswith(("fi=", "fe=")):
                fl = name_of(files, line[3:])
            elif line.startswith("fn="):
                fn = name_of(fns, line[3:])
                fn_file = fl
            elif line.startswith(("cfl=", "cfi=")):
                cfl = name_of(files, line[4:])
            elif line.startswith("cfn="):
                cfn = name_of(fns, line[4:])
            elif line.startswith("calls="):
                pending = int(line[6:].split()[0])
            elif pending is not None:
                # The cost line after calls= belongs to the call.
                callee_file = cfl or fn_file
                bare = cfn.split("(")[0]
                if (callee_file and callee_file.startswith(posix) and "::" not in bare
                        and bare[:1].isupper() and not (fl or "").startswith(posix)):
                    counts[bare] += pending
                pending = None
                cfl = None
    return counts


def strace_counts(summary):
    """Counter of system calls from the table that strace -c -f writes."""
    counts = collections.Counter()
    for line in open(summary, errors="replace"):
        parts = line.split()
        # % time, seconds, usecs/call, calls, [errors], syscall
        if len(parts) >= 5 and parts[0].replace(".", "").isdigit() and parts[-1] != "total":
            try:
                counts[parts[-1]] += int(parts[3])
            except ValueError:
                pass
    return counts


def top(counter, n=6, per=1):
    """The n most frequent calls, each with its count divided by per."""
    def num(v):
        x = v / per
        return f"{x:.0f}" if x >= 10 or x == int(x) else f"{x:.1f}"
    return ", ".join(f"{k.split('.', 1)[-1]} {num(v)}" for k, v in counter.most_common(n))
