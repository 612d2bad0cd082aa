#!/usr/bin/env python3
"""The command line as users read it: --help, the manual page as `man -l`
shows it, and the README with docs/ name the same options, and the manual
has the sections a manual page is looked up for."""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_support import main, pack, text  # noqa: E402

MANUAL = os.environ.get("ZS_MANUAL", "")
SOURCE = os.environ.get("ZS_SOURCE", "")

# An option as --help lists it: "  -j, --jobs N   ...", "  --stub STUB   ...".
HELP_OPTION = re.compile(r"^  (?:(-[a-zA-Z]), )?(--[a-z][a-z0-9-]*)", re.M)
# A name of an option anywhere in a text; "MyApp-packed" or "32-bit" are none.
NAMED_OPTION = re.compile(r"(?<![\w/.-])(--?[a-zA-Z][a-z0-9-]*)")
# The docs pages about the packer, where a code span starting with a dash
# is one of its options (the others name options of cmake, zip, 7zz, gcc, ...).
PACKER_PAGES = ["README.md", "docs/packing.md", "docs/looking-inside.md", "docs/signing.md",
                "docs/names-and-codepages.md", "docs/message-boxes.md", "docs/safety.md"]


def help_options():
    """Each option of --help as the set of its names."""
    r = pack(["--help"])
    assert r.returncode == 0, r
    return [{n for n in m if n} for m in HELP_OPTION.findall(text(r.stdout))]


def rendered_manual():
    """The page as man shows it, one paragraph a line (no breaks inside an option's name)."""
    done = subprocess.run(["man", "-l", "-P", "cat", MANUAL], capture_output=True, text=True,
                          env=dict(os.environ, MANWIDTH="2000", LC_ALL="C.UTF-8"))
    assert done.returncode == 0, done.stderr
    return done.stdout


def docs_pages():
    pages = {}
    for page in ["README.md"] + ["docs/" + n for n in sorted(os.listdir(os.path.join(SOURCE, "docs")))
                                 if n.endswith(".md")]:
        with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
            pages[page] = f.read()
    return pages


def packer_commands(page_text):
    """The zipstub-pack command lines of a page's code blocks, continuations joined."""
    commands = []
    for block in re.split(r"```", page_text)[1::2]:
        joined = re.sub(r"\\\n\s*", " ", block)
        commands += [line.strip() for line in joined.splitlines() if line.strip().startswith("zipstub-pack ")]
    return commands


class OneCommandLine(unittest.TestCase):

    def setUp(self):
        if not MANUAL or not SOURCE:
            self.fail("ZS_MANUAL and ZS_SOURCE not set (tests/pack/CMakeLists.txt sets them)")
        self.options = help_options()
        self.known = set().union(*self.options)

    def test_help_lists_the_options(self):
        # The parser's own answers: every name --help lists is taken, none
        # other is. Options taking a value get one; the rest none.
        self.assertTrue({"--stub", "-o", "--list", "--extract"} <= self.known, self.known)
        for name in sorted(self.known):
            r = pack([name, "x"])
            self.assertNotIn("unknown option", text(r.stderr), name)
        for name in ["--frob", "-x", "--jobs-max", "--lis"]:
            self.assertIn("unknown option", text(pack([name, "x"]).stderr), name)

    def test_manual_names_every_option_and_no_other(self):
        page = rendered_manual()
        named = set(NAMED_OPTION.findall(page))
        for names in self.options:
            self.assertTrue(names <= named, f"the manual lacks {sorted(names - named)}")
        self.assertEqual(named - self.known, set(), "the manual names options --help does not")
        for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                        "FILES", "EXAMPLES"]:
            self.assertRegex(page, rf"(?m)^{section}$", section)
        # Every mode, and where the stub is found.
        for mode in ["--list", "--verify", "--extract"]:
            self.assertRegex(page, rf"(?m)^ +{mode} PACKED", mode)
        for place in ["PREFIX/share/zipstub/launcher.exe", "PREFIX/lib/zipstub/launcher-linux"]:
            self.assertIn(place, page)

    def test_docs_name_every_option_and_no_other(self):
        pages = docs_pages()
        everything = "\n".join(pages.values())
        spans = re.findall(r"`([^`\n]+)`", everything)
        in_spans = {n for span in spans for n in NAMED_OPTION.findall(span)}
        for names in self.options:
            self.assertTrue(names & in_spans, f"no page names {sorted(names)}")
        for page, body in pages.items():
            for command in packer_commands(body):
                words = command.split("#")[0]
                self.assertEqual(set(NAMED_OPTION.findall(words)) - self.known, set(), f"{page}: {command}")
            if page in PACKER_PAGES:
                for span in re.findall(r"`(--?[a-zA-Z][^`\n]*)`", body):
                    self.assertIn(span.split()[0], self.known, f"{page}: `{span}`")


if __name__ == "__main__":
    main()
