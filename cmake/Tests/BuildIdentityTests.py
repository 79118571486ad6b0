#!/usr/bin/env python3
"""The build identity header follows the checkout it is written for, and only the checkout's own."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(os.path.dirname(HERE), "QueltBuildIdentityWrite.cmake")
CMAKE = os.environ.get("QUELT_CMAKE", "cmake")


def git(folder, *arguments):
    environment = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=folder, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t",
                       GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t")
    return subprocess.run(["git", *arguments], cwd=folder, env=environment, check=True, capture_output=True,
                          text=True).stdout.strip()


def commit(folder, text, when):
    with open(os.path.join(folder, "file.txt"), "w") as file:
        file.write(text)
    git(folder, "add", "file.txt")
    stamp = "%d +0000" % when
    os.environ["GIT_AUTHOR_DATE"] = os.environ["GIT_COMMITTER_DATE"] = stamp
    try:
        git(folder, "commit", "-q", "-m", text)
    finally:
        del os.environ["GIT_AUTHOR_DATE"], os.environ["GIT_COMMITTER_DATE"]
    return git(folder, "rev-parse", "HEAD")


class BuildIdentityTests(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quelt-identity-")
        self.header = os.path.join(self.scratch, "out", "QueltBuildIdentity.h")

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def write(self, source, epoch=None):
        environment = dict(os.environ)
        environment.pop("SOURCE_DATE_EPOCH", None)
        if epoch is not None:
            environment["SOURCE_DATE_EPOCH"] = epoch
        subprocess.run([CMAKE, "-DQUELT_SOURCE_DIR=" + source, "-DQUELT_IDENTITY_HEADER=" + self.header, "-P", WRITER],
                       env=environment, check=True, capture_output=True)
        with open(self.header) as file:
            text = file.read()
        revision = re.search(r'#define QUELT_ENGINE_REVISION "([^"]*)"', text).group(1)
        build_time = int(re.search(r"#define QUELT_ENGINE_BUILD_TIME (\d+)", text).group(1))
        return revision, build_time

    def test_the_identity_is_the_checkouts_own_commit_or_none(self):
        checkout = os.path.join(self.scratch, "checkout")
        os.makedirs(checkout)
        git(checkout, "init", "-q")
        first = commit(checkout, "one", 1700000000)
        nested = os.path.join(checkout, "unpacked", "tree")
        os.makedirs(nested)
        plain = os.path.join(self.scratch, "plain")
        os.makedirs(plain)
        cases = [
            # (source folder, SOURCE_DATE_EPOCH, expected revision, expected time)
            (checkout, None, first[:12], 1700000000),            # the commit and its time
            (checkout, "1800000000", first[:12], 1800000000),    # a reproducible build's time wins
            (checkout, "soon", first[:12], 1700000000),          # a time that is no number is ignored
            (plain, None, "000000000000", 0),                     # no checkout at all
            (nested, None, "000000000000", 0),                    # a tree inside someone else's checkout
        ]
        for source, epoch, revision, build_time in cases:
            with self.subTest(source=source, epoch=epoch):
                self.assertEqual(self.write(source, epoch), (revision, build_time))

    def test_a_new_commit_rewrites_the_header_and_an_unchanged_one_leaves_it_alone(self):
        checkout = os.path.join(self.scratch, "checkout")
        os.makedirs(checkout)
        git(checkout, "init", "-q")
        commit(checkout, "one", 1700000000)
        self.write(checkout)
        old = time.time() - 1000
        os.utime(self.header, (old, old))
        self.write(checkout)
        self.assertEqual(os.path.getmtime(self.header), old)
        second = commit(checkout, "two", 1700000100)
        self.assertEqual(self.write(checkout), (second[:12], 1700000100))
        self.assertNotEqual(os.path.getmtime(self.header), old)


if __name__ == "__main__":
    unittest.main()
