#!/usr/bin/env python3
"""The layering check passes today's tree and names the broken rule in a scratch copy of it."""
import importlib.util
import os
import shutil
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))

loader_spec = importlib.util.spec_from_file_location("check_layering", os.path.join(TREE, "scripts", "check-layering.py"))
check_layering = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(check_layering)


class LayeringCheckTests(unittest.TestCase):
    def test_todays_tree_keeps_to_the_matrix(self):
        self.assertEqual(check_layering.check(TREE), [])

    def test_a_wrong_way_include_in_a_scratch_copy_fails_with_its_file_line_and_rule(self):
        memory_rule = "module Runtime/Memory may include only Runtime/Core/Threads/Mutex.h"
        cases = [
            # (file to write, include line, the text the report must hold; None: no report)
            ("Runtime/Memory/Scratch.cpp", '#include "Runtime/Math/Vector3.h"',
             "Runtime/Memory/Scratch.cpp:2: includes Runtime/Math/Vector3.h (Runtime/Math), but " + memory_rule),
            ("Runtime/Memory/Scratch.cpp", '#include "../Math/Vector3.h"',
             "includes Runtime/Math/Vector3.h (Runtime/Math)"),
            # Spaces around the hash count, and the report names the include's own line; a directive
            # broken over two lines is none.
            ("Runtime/Memory/Scratch.cpp", '\n\t#  include "Runtime/Math/Vector3.h"',
             "Runtime/Memory/Scratch.cpp:3: includes Runtime/Math/Vector3.h (Runtime/Math)"),
            ("Runtime/Memory/Scratch.cpp", '#\ninclude "Runtime/Math/Vector3.h"', None),
            ("Runtime/Math/Scratch.cpp", '#include "Platform/Linux/LaunchApplication.h"',
             "but module Runtime/Math may include only Runtime/Memory, Runtime/Core/Logging/LogEntry.h"),
            ("Runtime/Core/Scratch.cpp", '#include "Runtime/Math/Vector3.h"', "module Runtime/Core may include only"),
            # The log capture is a test helper: engine code of Memory may not use it, its tests may.
            ("Runtime/Memory/Scratch.cpp", '#include "Runtime/Core/Logging/Tests/LogCapture.h"', memory_rule),
            ("Runtime/Memory/Tests/Scratch.cpp", '#include "Runtime/Core/Logging/Tests/LogCapture.h"', None),
            ("Runtime/Memory/Scratch.cpp", '#include "Runtime/Core/Threads/Mutex.h"', None),
            ("Runtime/Memory/Scratch.cpp", '#include "Runtime/Core/Jobs/JobQueue.h"', memory_rule),
            ("Runtime/Memory/Scratch.cpp", '#include <lz4.h>', None),
            # A module nested in a lower module's folder is not reached through that folder's entry.
            ("Runtime/Objects/Scratch.cpp", '#include "Runtime/Serialization/StoredObjects/Scratch.h"',
             "(Runtime/Serialization/StoredObjects), but module Runtime/Objects may include only"),
            ("Runtime/Objects/Scratch.cpp", '#include "Runtime/Serialization/TransferOptions.h"', None),
            ("Runtime/Unlisted/Scratch.cpp", '#include "Runtime/Memory/Allocation.h"',
             "Runtime/Unlisted/Scratch.cpp: belongs to no module"),
        ]
        # One copy of the tree serves every case: each adds its file, and the folders it made, and
        # takes them away again (a copy per case was most of the test step's slowest entry).
        with tempfile.TemporaryDirectory() as scratch:
            for top in check_layering.SOURCE_FOLDERS:
                shutil.copytree(os.path.join(TREE, top), os.path.join(scratch, top))
            os.makedirs(os.path.join(scratch, "scripts"))
            shutil.copy(os.path.join(TREE, check_layering.MATRIX), os.path.join(scratch, "scripts"))
            for path, include, expected in cases:
                with self.subTest(path=path, include=include):
                    scratch_file = os.path.join(scratch, path)
                    self.assertFalse(os.path.exists(scratch_file), "the tree has a file of the scratch file's name")
                    made = os.path.dirname(scratch_file)
                    while not os.path.isdir(os.path.dirname(made)):
                        made = os.path.dirname(made)
                    made = None if os.path.isdir(made) else made
                    os.makedirs(os.path.dirname(scratch_file), exist_ok=True)
                    try:
                        with open(scratch_file, "w", encoding="utf-8") as source:
                            source.write("// scratch\n" + include + "\n")

                        problems = check_layering.check(scratch)
                    finally:
                        os.remove(scratch_file)
                        if made is not None:
                            shutil.rmtree(made)
                    if expected is None:
                        self.assertEqual(problems, [])
                    else:
                        self.assertEqual(len(problems), 1, problems)
                        self.assertIn(expected, problems[0])
                        if "may include only" in problems[0]:
                            self.assertIn("(scripts/layering.txt:", problems[0])

    def test_an_unreadable_matrix_line_is_reported(self):
        with tempfile.TemporaryDirectory() as scratch:
            os.makedirs(os.path.join(scratch, "scripts"))
            with open(os.path.join(scratch, check_layering.MATRIX), "w", encoding="utf-8") as matrix:
                matrix.write("Runtime/Memory\nmodule Runtime/Core\n  one two three\nmodule Runtime/Core/\n  Runtime/Math\n")
            self.assertEqual(check_layering.check(scratch), [
                "scripts/layering.txt:1: an entry before the first module",
                "scripts/layering.txt:3: cannot read 'one two three'",
                "scripts/layering.txt:4: a second entry for module Runtime/Core (the first is at line 2)"])


if __name__ == "__main__":
    unittest.main()
