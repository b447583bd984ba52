#!/usr/bin/env python3
"""The docs' terminal sessions still do what the docs show. Every ```console block of README.md
and docs/*.md is run, command by command, as a user runs it in a terminal:

- a line "$ COMMAND" is a command, run by bash; the lines after it, up to the next command, are
  what the terminal shows (stdout and stderr together), exactly, trailing spaces included; the
  command must end with status 0 (a doc shows another status with "; echo $?");
- "…" in a line of output stands for any text within that line; a line that is "…" alone
  stands for any number of lines;
- a command ending in "&" is left running until the block ends, when it gets SIGTERM and must
  end with status 0 or as ended by that signal (143); the lines after it are the first lines
  it shows, waited for before the next command runs.

Each command runs in a bash of its own: no variable, export or cd carries over to the next.

Each block runs in a private folder of its own: it is the working folder (with build/release
leading to the build), the home folder and, in the commands and the output, /tmp; the programs
given are on PATH; messages are in the C locale; no ORVANECOMM_ variable is inherited; the
device directory and the sysfs root are empty folders of the session unless a command names
its own (ORVANECOMM_DEVICE_DIR=..., ...). A session never names the machine's own ports.

Usage: check_commands.py SOURCE_DIR BUILD_DIR PROGRAM...
"""
import difflib
import os
import re
import shutil
import signal
import sys
import tempfile

import doc_pages
import terminal

ANY_TEXT = "…"
STOPPED_WELL = (0, 128 + signal.SIGTERM, -signal.SIGTERM)
BACKGROUND = re.compile(r"(?<!&)&\s*(#.*)?$")


def steps(block):
    """[(command, background, expected lines)] of a console block."""
    found = []
    for offset, line in enumerate(block.lines, 1):
        if line.startswith("$ "):
            command = line[2:]
            background = BACKGROUND.search(command)
            if background:
                command = command[:background.start()].rstrip()
            found.append((command, bool(background), []))
        elif not found:
            raise ValueError("%s:%d: output before any command" % (block.page, block.line + offset))
        else:
            found[-1][2].append(line)
    return found


def pattern(expected):
    """A regular expression for the lines expected, one "\n" after each."""
    parts = []
    for line in expected:
        if line == ANY_TEXT:
            parts.append(r"(?:[^\n]*\n)*?")
        else:
            parts.append("[^\n]*?".join(re.escape(piece) for piece in line.split(ANY_TEXT)) + "\n")
    return re.compile("".join(parts))


def lines_of(shown, root):
    """What the terminal showed as text, the private folder shown as /tmp."""
    return shown.decode("utf-8", "replace").replace("\r\n", "\n").replace(os.path.join(root, "tmp/"), "/tmp/")


def difference(expected, text):
    return "\n".join(difflib.unified_diff(expected, text.split("\n")[:-1], "the doc shows", "the terminal shows",
                                          lineterm=""))


class Session:
    """One block's private folder, environment and programs left running."""

    def __init__(self, build_dir, programs):
        self.root = tempfile.mkdtemp(prefix="orvane-docs-")
        self.cwd = os.path.join(self.root, "work")
        bin_dir = os.path.join(self.root, "bin")
        for folder in ("tmp", "home", "bin", "work/build", "dev", "sys"):
            os.makedirs(os.path.join(self.root, folder))
        os.symlink(os.path.abspath(build_dir), os.path.join(self.cwd, "build", "release"))
        for program in programs:
            os.symlink(os.path.abspath(program), os.path.join(bin_dir, os.path.basename(program)))
        self.env = {name: value for name, value in os.environ.items() if not name.startswith("ORVANECOMM_")}
        self.env.update(PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                        HOME=os.path.join(self.root, "home"), TMPDIR=os.path.join(self.root, "tmp"),
                        LC_ALL="C.UTF-8", LANG="C.UTF-8", ORVANECOMM_DEVICE_DIR=os.path.join(self.root, "dev"),
                        ORVANECOMM_SYSFS_ROOT=os.path.join(self.root, "sys"))
        self.background = []

    def command_line(self, command):
        return command.replace("/tmp/", os.path.join(self.root, "tmp/"))

    def step(self, command, background, expected):
        """None when the step does what the doc shows, else why not."""
        if background:
            return self._start(command, expected)
        status, shown = terminal.run(self.command_line(command), self.cwd, self.env)
        text = lines_of(shown, self.root)
        if text and not text.endswith("\n"):
            text += "\n"  # the prompt would start the next line
        if status is None:
            return "did not end within %d s; it showed:\n%s" % (terminal.BOUND_S, text)
        if not pattern(expected).fullmatch(text):
            return "shows other lines than the doc:\n" + difference(expected, text)
        if status != 0:
            return "ended with status %d" % status
        return None

    def _start(self, command, expected):
        program = terminal.Background(self.command_line(command), self.cwd, self.env)
        self.background.append((command, program))
        wanted = pattern(expected)
        shown = lambda data: lines_of(data, self.root)
        # Settled once the lines match, nothing more can come, or (without a line of any number
        # of lines) as many lines as expected have come.
        settled = lambda text, more: (wanted.match(text) or not more or
                                      (ANY_TEXT not in expected and text.count("\n") >= len(expected)))
        program.wait_until(lambda data, running: settled(shown(data), running))
        text = shown(bytes(program.shown))
        if wanted.match(text):
            return None
        return "left running, did not show the doc's first lines:\n" + difference(expected, text)

    def close(self):
        """Stops what was left running; the reasons for any that did not end well."""
        faults = []
        for command, program in self.background:
            status = program.stop()
            if status not in STOPPED_WELL:
                faults.append("$ %s &: ended with status %s when stopped" % (command, status))
        shutil.rmtree(self.root, ignore_errors=True)
        return faults


def check(block, build_dir, programs):
    """The reasons the block does not do what it shows (empty when it does)."""
    session = Session(build_dir, programs)
    faults = []
    try:
        for command, background, expected in steps(block):
            why = session.step(command, background, expected)
            if why:
                faults.append("$ %s%s: %s" % (command, " &" if background else "", why))
                break
    finally:
        faults += session.close()
    return faults


def main(source_dir, build_dir, programs):
    blocks = [block for page in doc_pages.pages(source_dir) for block in doc_pages.parse(page)[0]
              if block.info == "console"]
    failed = 0
    for block in blocks:
        place = "%s:%d" % (os.path.relpath(block.page, source_dir), block.line)
        faults = check(block, build_dir, programs)
        print("%s: %s" % (place, "FAIL" if faults else "ok"))
        for fault in faults:
            print("  " + fault.replace("\n", "\n  "))
        failed += bool(faults)
    print("%d terminal sessions checked, %d failed" % (len(blocks), failed))
    return 1 if failed or not blocks else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
