#!/usr/bin/env python3
"""Every command the README and the pages of docs/ show in a code block is run as written: by CI
(.ci/run runs it), as a prerequisite of a make target CI runs, by a named test that replays it,
or by this test itself. A page that shows a new command adds its row to RUNNERS."""
import os
import re
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))

# The README and every page of docs/.
PAGES = ["README.md"] + sorted("docs/" + name for name in os.listdir(os.path.join(TREE, "docs")) if name.endswith(".md"))

SAMPLE_GAME_TESTS = "Tests/SampleGame/Tests/SampleGameTests.cpp"

# What runs each shown command:
#   ("ci",)                                  .ci/run runs it as written
#   ("prerequisite", TARGET)                 a prerequisite of `make TARGET`, which CI runs
#   ("replay", FILE, SUITE, TEST, FORM)      the test replays it, with the player arguments of
#                                            the constant FORM, which the Makefile's run target gives
#   ("here", TEXT)                           this test runs it: it exits 0 and prints TEXT (the
#                                            commands run in this order, in one scratch folder)
RUNNERS = {
    "make run": ("replay", SAMPLE_GAME_TESTS, "SampleGameRunWindow",
                 "OnOpenGLInThePrivateXServerTheScreenshotShowsTheScene", "kSampleGameRunOpenGL"),
    "make run DEVICE=vulkan": ("replay", SAMPLE_GAME_TESTS, "SampleGameRunWindow",
                               "OnVulkanInThePrivateXServerTheScreenshotShowsTheScene", "kSampleGameRunVulkan"),
    "make run HEADLESS=1": ("replay", SAMPLE_GAME_TESTS, "SampleGameRun",
                            "HeadlessThePlayerRunsTheBuiltGameInBatchModeUntilItsScriptQuitsWithStatus0",
                            "kSampleGameRunHeadless"),
    "make build": ("ci",),
    "make test": ("ci",),
    "make build-sanitize": ("ci",),
    "make test-shipped": ("ci",),
    "make build-tsan": ("ci",),
    "make test-tsan": ("ci",),
    "make fuzz FUZZ_SECONDS=60 FUZZ_SEED=1 FUZZ_RUNS=2000": ("ci",),
    "make layering": ("prerequisite", "test"),
    "build/Runtime/Math/MathTests --gtest_filter='Matrix4x4.*'": ("here", "[  PASSED  ]"),
    "build/Tests/NavigationGame/QueltNavigationGameWriter nav/QueltPlayer_Data --export-table nav/NavigationGame.table":
        ("here", ""),
    "cp build/Player/QueltPlayer nav/ && nav/QueltPlayer -batchmode -nographics -logfile -": ("here", "NavigationGame|done|"),
    "build/Tests/Physics2DGame/QueltPhysics2DGameWriter p2d/QueltPlayer_Data": ("here", ""),
    "cp build/Player/QueltPlayer p2d/ && p2d/QueltPlayer -batchmode -nographics -logfile -": ("here", "step=200 pose self=Box"),
}


def read(relative):
    with open(os.path.join(TREE, relative), encoding="utf-8") as file:
        return file.read()


def shown_commands(text):
    """(line number, command) of every line of a code block: fenced, or indented by four spaces
    after a blank line; a trailing "# comment" is not part of the command."""
    commands = []
    fenced = False
    indented = False
    previous_blank = True
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("```"):
            fenced = not fenced
            previous_blank = False
            continue
        if fenced:
            code = line
        elif line.startswith("    ") and (previous_blank or indented) and line.strip():
            indented = True
            code = line
        else:
            if line.strip():
                indented = False
            previous_blank = not line.strip()
            continue
        previous_blank = False
        command = re.sub(r"\s+#.*$", "", code).strip()
        if command:
            commands.append((number, command))
    return commands


def makefile_recipe(target):
    """The lines of the Makefile's rule for the target, up to the next blank line."""
    lines = read("Makefile").splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(target + ":"))
    end = next((i for i in range(start, len(lines)) if not lines[i].strip()), len(lines))
    return "\n".join(lines[start:end])


class DocCommandsTests(unittest.TestCase):
    def shown(self):
        return {page: shown_commands(read(page)) for page in PAGES}

    def test_the_readme_shows_the_two_getting_started_commands(self):
        commands = [command for _, command in shown_commands(read("README.md"))]
        self.assertIn("make run", commands)
        self.assertIn("make test", commands)

    def test_every_shown_command_has_what_runs_it_and_every_row_is_shown(self):
        unknown = []
        shown = set()
        for page, commands in self.shown().items():
            for number, command in commands:
                shown.add(command)
                if command not in RUNNERS:
                    unknown.append("%s:%d: %s" % (page, number, command))
        self.assertEqual(unknown, [], "commands that nothing runs; add a row to RUNNERS naming what runs them")
        self.assertEqual(sorted(set(RUNNERS) - shown), [], "rows for commands no page shows")

    def test_ci_runs_its_commands_as_written(self):
        ci = read(".ci/run").splitlines()
        for command, runner in RUNNERS.items():
            if runner[0] == "ci":
                with self.subTest(command=command):
                    self.assertTrue(any(re.search(r"(^|\s)" + re.escape(command) + r"\s*$", line) for line in ci),
                                    ".ci/run does not run: " + command)

    def test_prerequisites_are_prerequisites_of_a_ci_command(self):
        for command, runner in RUNNERS.items():
            if runner[0] == "prerequisite":
                with self.subTest(command=command):
                    target = command.split()[1]
                    rule = makefile_recipe(runner[1]).splitlines()[0]
                    self.assertIn(target, rule.split(":", 1)[1].split(), rule)
                    self.assertEqual(RUNNERS.get("make " + runner[1]), ("ci",))

    def test_replaying_tests_exist_and_give_the_player_the_run_targets_arguments(self):
        source = read(SAMPLE_GAME_TESTS)
        recipe = makefile_recipe("run")
        for command, runner in RUNNERS.items():
            if runner[0] != "replay":
                continue
            with self.subTest(command=command):
                _, path, suite, name, form = runner
                text = read(path)
                self.assertRegex(text, r"TEST(_F)?\(%s, %s\)" % (suite, name))
                found = re.search(r"%s = \{\"([^\"]*)\"" % form, source)
                self.assertIsNotNone(found, form)
                for argument in found.group(1).split():
                    given = re.search(r"(?<![\w-])" + re.escape(argument) + r"(?![\w-])", recipe)
                    self.assertTrue(given, "the run target does not give %s (%s)" % (argument, form))
                for variable in re.findall(r"\b([A-Z]+)=(\S+)", command):
                    self.assertIn("$(%s)" % variable[0], recipe)

    def test_the_commands_this_test_runs_succeed_as_written(self):
        build = os.environ.get("QUELT_BUILD_DIR", os.path.join(TREE, "build"))
        # In a scratch folder whose `build` links the build folder, as a reader's checkout holds
        # it: what the commands write stays out of the checkout.
        with tempfile.TemporaryDirectory() as scratch:
            os.symlink(build, os.path.join(scratch, "build"))
            for command, runner in RUNNERS.items():
                if runner[0] != "here":
                    continue
                with self.subTest(command=command):
                    run = subprocess.run(command, shell=True, cwd=scratch, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, text=True, timeout=300)
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertIn(runner[1], run.stdout)

    def test_the_code_block_reader_takes_fenced_and_indented_blocks_and_drops_comments(self):
        text = "Prose\n\n    make a  # a comment\n    make b\n\n- a list\n    not code\n\n```\nmake c\n```\n"
        self.assertEqual(shown_commands(text), [(3, "make a"), (4, "make b"), (10, "make c")])


if __name__ == "__main__":
    unittest.main()
