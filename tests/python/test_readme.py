"""What README.md and DEVELOPMENT.md show holds:

- every Python block of both runs as written, each in its own interpreter, in a temporary folder that holds a
  copy of examples/events.py (the guide's scripts import it from next to them, as it tells a reader to copy
  it), on the test display; the example game the README points to ends by itself after a step limit;
- every command of their shell blocks names a program that exists (a repository's tool, its script, or one on
  the PATH), and every option and ORVO_ variable given to a repository's tool is one that its --help names
  (or, for a variable, one that the engine reads);
- the README's numbered examples run from 1 up, each one block, and its table of examples names each one
  with the section that holds it;
- every link of both leads to a file of the repository and, for a heading, to one that exists; the README
  links DEVELOPMENT.md and the reference;
- every class, member and helper name the cheatsheet gives exists.

The event tables' rows are checked against the engine by test_script_guide and test_event_helper."""
import fnmatch
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

import orvoengine as oe
from testkit import children, docs
from testkit.limits import CHILD_SECONDS

ROOT = docs.ROOT
sys.path.insert(0, os.path.join(ROOT, "examples"))
import events  # noqa: E402

README = docs.read("README.md")
TEXTS = {name: docs.read(name) for name in docs.DOCUMENTS}


def run_python(args):
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(os.path.join(ROOT, "examples", "events.py"), folder)
        return children.run_python(args, env={"ORVO_SOURCE_PATH": ROOT}, cwd=folder)


class PythonBlocksTest(unittest.TestCase):
    def test_every_python_block_runs(self):
        self.assertGreaterEqual(len(docs.blocks(README, "python")), 7)
        for name, text in TEXTS.items():
            for number, script in enumerate(docs.blocks(text, "python"), 1):
                with self.subTest(document=name, block=number):
                    result = run_python(["-c", script])
                    self.assertEqual(result.returncode, 0, "%s block %d failed:\n%s" % (
                        name, number, result.stderr[-3000:]))

    def test_example_game_ends_after_its_steps(self):
        result = run_python([os.path.join(ROOT, "examples", "game.py"), "--steps", "120"])
        self.assertEqual(result.returncode, 0, result.stderr[-3000:])
        self.assertIn("simulated 1920 ms", result.stdout)
        self.assertIn("step limit reached", result.stdout)


EXAMPLE = re.compile(r"^\*\*Example (\d+): (.+)\*\*$", re.M)
EXAMPLE_ROW = re.compile(r"^\| (\d+) \| ([^|]+) \| \[([^\]]+)\]\(#([\w-]+)\) \|$", re.M)


class NumberedExamplesTest(unittest.TestCase):
    def test_examples_are_numbered_in_order_each_a_python_block(self):
        text = docs.prose(README)
        found = list(EXAMPLE.finditer(text))
        self.assertEqual([int(m.group(1)) for m in found], list(range(1, len(found) + 1)))
        self.assertGreaterEqual(len(found), 7)
        fences = [m for m in docs.FENCE.finditer(README)]
        for m in found:
            with self.subTest(example=m.group(1)):
                following = [f for f in fences if f.start() > m.end()]
                self.assertTrue(following, "no block after example %s" % m.group(1))
                self.assertEqual(following[0].group(1), "python")
                between = README[m.end():following[0].start()]
                self.assertEqual(between.strip(), "", "example %s: text between its title and its block"
                                 % m.group(1))

    def test_the_table_of_examples_names_each_with_its_section(self):
        table = docs.section(README, "Writing a game")
        rows = {int(n): (shows, topic, target) for n, shows, topic, target in EXAMPLE_ROW.findall(table)}
        heads = docs.headings(README)
        examples = list(EXAMPLE.finditer(docs.prose(README)))
        self.assertEqual(sorted(rows), [int(m.group(1)) for m in examples])
        for m in examples:
            number = int(m.group(1))
            with self.subTest(example=number):
                # The section that holds it: the last heading of level 2 or 3 before it.
                holder = [title for level, title, offset in heads if offset < m.start() and level <= 3][-1]
                shows, topic, target = rows[number]
                self.assertEqual((topic, target), (holder, docs.anchor(holder)))


def tool_help(path):
    """What a repository's tool prints for --help (a Python file run with this interpreter)."""
    if path.endswith(".py"):
        command, env = [sys.executable, path, "--help"], None
    else:
        # A shell tool runs without the sanitizer build's preloaded runtimes (they are for the
        # engine's programs; the shell's and sed's own allocations would be reported as leaks).
        command = [path, "--help"]
        env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    result = subprocess.run(command, capture_output=True, text=True, timeout=CHILD_SECONDS, cwd=ROOT, env=env)
    if result.returncode != 0:
        raise AssertionError("%s --help: exit status %d\n%s" % (path, result.returncode, result.stderr))
    return result.stdout


def engine_reads(name):
    """True when a source of the engine or of its tools names the variable."""
    for folder in ("src", "tools"):
        for path in glob.glob(os.path.join(ROOT, folder, "**", "*"), recursive=True):
            if os.path.isfile(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    if name in f.read():
                        return True
    return False


def commands(block):
    """The commands of a shell block: each line (continuations joined) as its words, comments left out."""
    return [words for words in (shlex.split(line, comments=True) for line in block.replace("\\\n", " ").splitlines())
            if words]


class ShellBlocksTest(unittest.TestCase):
    def check_program(self, words, variables):
        """Checks one command: its program, and for a repository's tool its options and variables, then the
        command it runs (the launchers run a script or a command given after their options)."""
        program, *args = words
        if "/" not in program:
            self.assertTrue(shutil.which(program), "no program %s on the PATH" % program)
            if program.startswith("python") and args and not args[0].startswith("-"):
                self.check_program(args, [])
            return
        pattern = os.path.expanduser(program)
        if program.startswith("~") or "*" in program:
            self.assertTrue(glob.glob(pattern) or fnmatch.fnmatch(sys.executable, pattern),
                            "no program matches %s" % program)
            return
        path = os.path.normpath(os.path.join(ROOT, program))
        self.assertTrue(os.path.isfile(path), "no file %s in the repository" % program)
        self.assertTrue(path.endswith(".py") or os.access(path, os.X_OK), "%s is not executable" % program)
        nested = None
        if os.path.basename(path) in ("run_script.sh", "with_display.sh"):
            positional = [i for i, word in enumerate(args) if not word.startswith("-")]
            if positional:
                nested, args = args[positional[0]:], args[:positional[0]]
        # Only what is given is looked up in --help (the benchmark drivers take no --help: they pass their
        # arguments on to the program they build).
        text = tool_help(path) if variables or any(word.startswith("-") for word in args) else ""
        for word in args:
            if word.startswith("-D") and "=" in word:
                self.assertIn("-DNAME=VALUE", text, program)
                self.assertTrue(engine_reads(word[2:].split("=")[0]) or
                                word[2:].split("=")[0] in docs.read("CMakeLists.txt"), word)
            elif word.startswith("-"):
                option = word.split("=")[0]
                self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" % re.escape(option),
                                 "%s --help does not name %s" % (program, option))
        for name in variables:
            self.assertTrue(name in text or engine_reads(name), "%s: nothing reads %s" % (program, name))
        if nested is not None:
            if nested[0].endswith(".py") and os.path.isfile(os.path.join(ROOT, nested[0])):
                self.check_program(nested, [])
            elif os.path.basename(path) == "with_display.sh":
                self.check_program(nested, [])

    def test_every_command_of_the_shell_blocks(self):
        seen = 0
        for name, text in TEXTS.items():
            for block in docs.blocks(text, "sh"):
                for words in commands(block):
                    with self.subTest(document=name, command=" ".join(words)):
                        assignments = []
                        while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
                            assignments.append(words.pop(0).split("=")[0])
                        self.check_program(words, [v for v in assignments if v.startswith("ORVO_")])
                        seen += 1
        self.assertGreaterEqual(seen, 10)


class LinksTest(unittest.TestCase):
    def test_every_link_leads_somewhere(self):
        for name, text in TEXTS.items():
            for label, target in docs.links(text):
                if re.match(r"^[a-z]+:", target):
                    continue
                with self.subTest(document=name, link=target):
                    path, _, heading = target.partition("#")
                    file = os.path.normpath(os.path.join(ROOT, os.path.dirname(name), path)) if path else \
                        os.path.join(ROOT, name)
                    self.assertTrue(os.path.exists(file), "%s: no file %s" % (name, path))
                    if heading:
                        self.assertIn(heading, docs.anchors(docs.read(os.path.relpath(file, ROOT))))

    def test_the_readme_links_development_and_the_reference(self):
        targets = {target.partition("#")[0] for _, target in docs.links(README)}
        self.assertLessEqual({"DEVELOPMENT.md", "docs/reference.md"}, targets)
        self.assertIn("README.md", {t.partition("#")[0] for _, t in docs.links(TEXTS["DEVELOPMENT.md"])})


NAME = re.compile(r"(?<![\w.\"'])([A-Za-z_]\w*)((?:\.\w+)*)")
KEYWORDS = {"True", "False", "None"}


class CheatsheetTest(unittest.TestCase):
    def resolve(self, head, members):
        """The object that head.member.member... names: the engine's class or function, the helper module
        (events), or a decoded event's field (Event); None for a name of no object (an argument)."""
        if head == "events":
            value = events
        elif head == "Event":
            value = events.decode(bytes(56))
        elif hasattr(oe, head):
            value = getattr(oe, head)
        elif head[0].isupper() and head not in KEYWORDS:
            raise AssertionError("the cheatsheet names %s, which the module does not have" % head)
        elif members:
            raise AssertionError("the cheatsheet names %s%s: a member of no class" % (head, members))
        else:
            return None
        for member in members.split(".")[1:]:
            self.assertTrue(hasattr(value, member), "%s%s: no member %s" % (head, members, member))
            value = getattr(value, member)
        return value

    def test_every_name_exists(self):
        names = 0
        rows = [line for line in docs.section(README, "Cheatsheet").splitlines() if line.startswith("|")]
        for span in docs.code_spans("\n".join(rows)):
            for head, members in NAME.findall(re.sub(r"\"[^\"]*\"", "", span)):
                with self.subTest(span=span, name=head + members):
                    if self.resolve(head, members) is not None:
                        names += 1
        self.assertGreater(names, 100)


if __name__ == "__main__":
    unittest.main()
