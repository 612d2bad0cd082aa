#!/usr/bin/env python3
"""End to end, signed: a packed file signed with osslsigncode (with a
throwaway self-signed certificate made here with openssl) still runs under
Wine, and --verify and --list of the build's packer accept it and report
the signature. The signature goes behind the archive, into the launcher's
search window for the end record: a signature block that just fits still
runs; one step of 8 bytes more and the launcher shows its package box.

  signed.py --bin DIR --work DIR --prefix P --session S
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
import wine_session as ws  # noqa: E402

LOCALE = "ru_RU.UTF-8"
PACKAGE_ERROR = "Произошла ошибка при работе с пакетом файлов!".encode("cp1251")
REPORT = "hello-report.txt"
WINDOW = 0xFFFF


class Failure(Exception):
    pass


def expect(cond, message):
    if not cond:
        raise Failure(message)


def security_directory(data):
    """(offset, size) of the certificate table a PE names."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<II", data, pe + 24 + 128)


class Signing:
    def __init__(self, args):
        self.bin = args.bin
        self.root = os.path.join(os.path.abspath(args.work), "signed")
        self.env = ws.wine_env(args.prefix, args.session, LOCALE)
        self.reader = os.path.join(args.bin, "box_reader.exe")

    def wine(self, program, *args):
        out, err, rc = ws.run_wine(["wine", os.path.join(self.bin, program)] + list(args), self.env)
        return rc, out, err

    def make_certificate(self):
        self.key, self.cert = os.path.join(self.root, "key.pem"), os.path.join(self.root, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=zipstub signing test", "-keyout", self.key, "-out", self.cert],
                       check=True, capture_output=True)

    def pack(self):
        tree = os.path.join(self.root, "tree")
        os.makedirs(os.path.join(tree, "bin"))
        shutil.copyfile(os.path.join(self.bin, "hello.exe"), os.path.join(tree, "bin", "hello.exe"))
        with open(os.path.join(tree, "readme.txt"), "wb") as f:
            f.write(b"signed\r\n")
        self.packed = os.path.join(self.root, "unsigned.exe")
        rc, out, err = self.wine("zipstub-pack.exe", "--stub", ws.windows_path(os.path.join(self.bin, "launcher.exe")),
                                 "--start", "bin\\hello.exe", "-o", ws.windows_path(self.packed),
                                 ws.windows_path(tree))
        expect(rc == 0, f"packing failed: {out}{err}")

    def sign(self, name, description_length=0):
        """The packed file signed into app-NAME/app.exe; the table's size."""
        folder = os.path.join(self.root, "app-" + name)
        os.makedirs(folder)
        out = os.path.join(folder, "app.exe")
        cmd = ["osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-h", "sha256", "-in", self.packed,
               "-out", out]
        if description_length:
            cmd[2:2] = ["-n", "d" * description_length]
        r = subprocess.run(cmd, capture_output=True, text=True)
        expect(r.returncode == 0, f"osslsigncode failed: {r.stdout}{r.stderr}")
        with open(out, "rb") as f:
            data = f.read()
        offset, size = security_directory(data)
        expect(offset + size == len(data), "the signature is not at the end of the file")
        return out, size, data

    def sign_to(self, name, table_size, base_size):
        """Signed with a description grown until the table has table_size bytes."""
        length = table_size - base_size
        for _ in range(8):
            path, size, data = self.sign(name, length)
            if size == table_size:
                return path, data
            shutil.rmtree(os.path.dirname(path))
            length += table_size - size
        raise Failure(f"no signature of {table_size} bytes")

    def run_packed(self, path):
        temp = os.path.join(os.path.dirname(path), "temp")
        os.makedirs(temp)
        run = ws.run_with_reader(self.reader, path, self.env, timeout_ms=60000, cwd=os.path.dirname(path),
                                 set_env={"TEMP": ws.windows_path(temp), "TMP": ws.windows_path(temp)})
        expect(not run.timed_out, f"the launcher did not end: {run.output}")
        expect(run.exit_code == 0, f"exit code {run.exit_code}")
        expect(not os.listdir(temp), "a work directory was left behind")
        ran = os.path.exists(os.path.join(os.path.dirname(path), REPORT))
        return [b.text for b in run.boxes], ran

    def check(self, name, path, fits):
        boxes, ran = self.run_packed(path)
        if fits:
            expect(boxes == [] and ran, f"{name}: the program did not run (boxes {boxes!r})")
        else:
            expect(boxes == [PACKAGE_ERROR] and not ran, f"{name}: boxes {boxes!r}, ran: {ran}")
        rc, out, err = self.wine("zipstub-pack.exe", "--verify", ws.windows_path(path))
        expect(rc == (0 if fits else 1), f"{name}: --verify gave {rc}: {out}{err}")
        rc, out, err = self.wine("zipstub-pack.exe", "--list", "--json", ws.windows_path(path))
        if not fits:
            expect(rc == 1 and "searches only the last 65,535" in err, f"{name}: --list: {out}{err}")
            return
        expect(rc == 0, f"{name}: --list gave {rc}: {err}")
        seen = json.loads(out)
        offset, size = security_directory(open(path, "rb").read())
        expect(seen["signature"] == {"present": True, "offset": offset, "size": size, "behind_archive": True,
                                     "padding": offset - os.path.getsize(self.packed)},
               f"{name}: the signature as listed: {seen['signature']}")
        expect(seen["trailer"]["agrees"], f"{name}: the trailer")
        expect(seen["start"]["program"] == "bin\\hello.exe", f"{name}: the program: {seen['start']}")

    def run(self):
        if os.path.exists(self.root):
            shutil.rmtree(self.root)
        os.makedirs(self.root)
        self.make_certificate()
        self.pack()
        path, base, _ = self.sign("plain")
        self.check("plain", path, True)
        # The room behind the archive: the window less the end record, the
        # trailer and the padding that aligns the table to 8 bytes.
        size = os.path.getsize(self.packed)
        with open(self.packed, "rb") as f:
            end = f.read().rfind(b"PK\x05\x06")
        room = (WINDOW - (size - end) - (-size % 8)) // 8 * 8
        for name, table, fits in [("at_the_limit", room, True), ("past_the_limit", room + 8, False)]:
            path, _ = self.sign_to(name, table, base)
            self.check(name, path, fits)
        print(f"ok signed: a signature of {base} bytes; the room behind this archive is {room} bytes")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--session", required=True)
    args = p.parse_args()
    for tool in ("osslsigncode", "openssl"):
        if not shutil.which(tool):
            print(f"{tool} is missing (scripts/setup installs it)")
            return 1
    s = Signing(args)
    try:
        s.run()
    except Failure as e:
        print(f"FAIL signed: {e}\n(the files are kept in {s.root})")
        return 1
    shutil.rmtree(s.root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
