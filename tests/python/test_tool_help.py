"""Every file in tools/ answers --help (and -h) with a usage text that names the environment variables the
tool reads, exits with status 0 and writes nothing: no build started, no file made, changed or touched in the
work tree, its temporary folder or its home folder. An unknown option exits with status 2, before any work.

The tools run in a copy of the work tree (its files that git tracks or does not ignore), made a git
repository of its own, with an environment that holds no display, no PYTHONPATH and nothing of the test
run's, as on a fresh clone."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from testkit.limits import CHILD_SECONDS

ROOT = os.environ.get("ORVO_SOURCE_PATH") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

# git runs without the sanitizer build's preloaded runtimes (they are for the engine's programs).
GIT_ENV = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
HAVE_GIT = shutil.which("git") is not None

# What a tool reads from the environment: ${NAME} or $NAME in a shell script, os.environ.get("NAME") or
# os.environ["NAME"] in Python.
SHELL_READS = re.compile(r"\$\{?(ORVO_[A-Z0-9_]+)")
PYTHON_READS = re.compile(r"environ(?:\.get\(|\[)\s*[\"'](ORVO_[A-Z0-9_]+)")


def work_tree_files(root):
    """The files of the work tree below `root` that git tracks or does not ignore (every file but the
    build folders when it is no git checkout)."""
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, timeout=CHILD_SECONDS, env=GIT_ENV) if HAVE_GIT else None
    if listed and listed.returncode == 0:
        names = [n for n in listed.stdout.decode().split("\0") if n]
        return sorted(n for n in names if os.path.isfile(os.path.join(root, n)))
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, subfolders, files in os.walk(root)
                  if not os.path.relpath(folder, root).startswith(("build", ".git"))
                  for name in files)


def git(copy, *args):
    """What git says of the copy (nothing without git: the files' times are compared all the same)."""
    if not HAVE_GIT:
        return ""
    return subprocess.run(["git", "-C", copy, "-c", "user.name=test", "-c", "user.email=test@localhost", *args],
                          capture_output=True, text=True, check=True, timeout=CHILD_SECONDS, env=GIT_ENV).stdout


def snapshot(*folders):
    """Every file and folder below `folders` (a git folder's insides apart) with its kind, size and
    modification time."""
    seen = {}
    for top in folders:
        for folder, subfolders, files in os.walk(top):
            subfolders[:] = [s for s in subfolders if s != ".git"]
            for name in subfolders + files:
                path = os.path.join(folder, name)
                info = os.lstat(path)
                seen[path] = (info.st_mode, info.st_size, info.st_mtime_ns)
            seen[folder] = os.lstat(folder).st_mtime_ns
    return seen


class ToolHelpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="orvo_tool_help_")
        cls.copy = os.path.join(cls.scratch.name, "tree")
        for name in work_tree_files(ROOT):
            target = os.path.join(cls.copy, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), target)
        git(cls.copy, "init", "-q")
        git(cls.copy, "add", "-A")
        git(cls.copy, "commit", "-q", "-m", "copy")
        cls.home = os.path.join(cls.scratch.name, "home")
        cls.temporary = os.path.join(cls.scratch.name, "tmp")
        os.mkdir(cls.home)
        os.mkdir(cls.temporary)
        cls.tools = sorted(os.listdir(os.path.join(cls.copy, "tools")))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def run_tool(self, tool, *args):
        """Runs the copy's `tool` from the copy's root; fails when it changed anything. Gives the
        CompletedProcess."""
        path = os.path.join(self.copy, "tools", tool)
        command = [sys.executable, path] if tool.endswith(".py") else [path]
        # (The interpreter's byte-code cache of the tools that import each other is not the tools' writing.)
        env = {"PATH": os.environ["PATH"], "HOME": self.home, "TMPDIR": self.temporary, "LANG": "C.UTF-8",
               "PYTHONDONTWRITEBYTECODE": "1"}
        before = snapshot(self.copy, self.home, self.temporary)
        status_before = git(self.copy, "status", "--porcelain", "--ignored")
        try:
            result = subprocess.run([*command, *args], cwd=self.copy, env=env, capture_output=True, text=True,
                                    timeout=CHILD_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("%s %s was still running after %d s" % (tool, " ".join(args), CHILD_SECONDS))
        self.assertEqual(git(self.copy, "status", "--porcelain", "--ignored"), status_before,
                         "%s %s changed the work tree" % (tool, " ".join(args)))
        after = snapshot(self.copy, self.home, self.temporary)
        changed = sorted(set(before.items()) ^ set(after.items()))
        self.assertEqual(changed, [], "%s %s made, changed or touched files" % (tool, " ".join(args)))
        return result

    def reads(self, tool):
        with open(os.path.join(self.copy, "tools", tool)) as f:
            text = f.read()
        return set((PYTHON_READS if tool.endswith(".py") else SHELL_READS).findall(text))

    def test_every_tool_prints_its_usage_and_writes_nothing(self):
        self.assertIn("build.sh", self.tools)
        for tool in self.tools:
            for option in ("--help", "-h"):
                with self.subTest(tool=tool, option=option):
                    result = self.run_tool(tool, option)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                    self.assertTrue(result.stdout.startswith("usage: %s" % tool), result.stdout[:300])
                    self.assertGreater(len(result.stdout.splitlines()), 3, "the usage says no more than its line")
                    self.assertIn("-h, --help", result.stdout)
                    for name in sorted(self.reads(tool)):
                        self.assertIn(name, result.stdout, "the usage does not name %s, which %s reads"
                                      % (name, tool))

    def test_an_unknown_option_is_refused_before_any_work(self):
        for tool in self.tools:
            with self.subTest(tool=tool):
                result = self.run_tool(tool, "--no-such-option")
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertIn("usage: ", result.stderr)


if __name__ == "__main__":
    unittest.main()
