#!/usr/bin/env python3
"""The build configures without its tests: the player and its shipped data alone, no test runner or
benchmark program, which build on the tests' fixtures."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CMAKE = os.environ.get("QUELT_CMAKE", "cmake")
CXX = os.environ.get("QUELT_CXX")
CC = os.environ.get("QUELT_CC")


class BuildOptionsTests(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quelt-options-")

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def configure(self, *options):
        command = [CMAKE, "-S", SOURCE, "-B", self.scratch, "-G", "Ninja", *options]
        if CXX:
            command.append("-DCMAKE_CXX_COMPILER=" + CXX)
        if CC:
            command.append("-DCMAKE_C_COMPILER=" + CC)
        result = subprocess.run(command, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(self.scratch, "build.ninja")) as file:
            return set(re.findall(r"^build (\S+): phony", file.read(), re.MULTILINE))

    def test_without_the_tests_the_player_configures_alone(self):
        targets = self.configure("-DQUELT_BUILD_TESTS=OFF")
        self.assertIn("QueltPlayer", targets)
        self.assertIn("QueltShipped", targets)
        self.assertNotIn("PlatformTests", targets)
        self.assertEqual([t for t in targets if t.endswith("Benchmarks") and "/" not in t], [])


if __name__ == "__main__":
    unittest.main()
