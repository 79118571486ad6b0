#!/usr/bin/env python3
"""The binding table generator: the names it registers, the C# it declares, and the table errors
it refuses with the table's file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GenerateBindings.py")


def generate(table_text):
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "Family.bindings")
        with open(table, "w", encoding="utf-8") as file:
            file.write(table_text)
        cpp = os.path.join(folder, "Family.gen.h")
        cs = os.path.join(folder, "Family.gen.cs")
        run = subprocess.run([sys.executable, GENERATOR, table, "--cpp", cpp, "--cs", cs], capture_output=True, text=True)
        if run.returncode != 0:
            return run.returncode, run.stderr, None
        with open(cpp, encoding="utf-8") as native, open(cs, encoding="utf-8") as managed:
            return 0, native.read(), managed.read()


class GenerateBindingsTests(unittest.TestCase):
    def test_names_functions_and_declarations_follow_the_table(self):
        status, cpp, cs = generate("""
# comment
registrar RegisterFirst
class QueltEngine.Thing : Object
call Thing_Do public extern void Do(int value)
get Thing_get_size public extern int size
call Thing_Other static extern Thing Other()
set Thing_set_size public extern int size
static class QueltEngine.Sub.Tool
call Tool_Run public static extern void Run()

registrar RegisterEmpty
""")
        self.assertEqual(status, 0, cpp)
        names = [line.strip() for line in cpp.splitlines() if line.strip().startswith('"')]
        self.assertEqual(names, ['"QueltEngine.Thing::Do",', '"QueltEngine.Thing::get_size",', '"QueltEngine.Thing::Other",',
                                 '"QueltEngine.Thing::set_size",', '"QueltEngine.Sub.Tool::Run",'])
        functions = [line.strip() for line in cpp.splitlines() if "reinterpret_cast" in line]
        self.assertEqual(functions, ["reinterpret_cast<const void*>(&Thing_Do),", "reinterpret_cast<const void*>(&Thing_get_size),",
                                     "reinterpret_cast<const void*>(&Thing_Other),", "reinterpret_cast<const void*>(&Thing_set_size),",
                                     "reinterpret_cast<const void*>(&Tool_Run),"])
        self.assertIn("void RegisterEmpty()\n{\n    RegisterBindingTable(kRegisterEmptyNames, nullptr);", cpp)
        # The getter and setter of one property make one declaration, in the getter's place.
        self.assertEqual(cs.count("extern int size"), 1)
        self.assertLess(cs.index("extern int size"), cs.index("Thing Other()"))
        self.assertIn("get; [MethodImpl(MethodImplOptions.InternalCall)] set; }", cs)
        self.assertIn("public partial class Thing : Object", cs)
        self.assertIn("namespace QueltEngine.Sub", cs)
        self.assertIn("public static partial class Tool", cs)

    def test_a_nested_class_registers_under_the_runtime_name_and_declares_inside_its_outer_class(self):
        status, cpp, cs = generate("""
registrar RegisterOuter
class QueltEngine.Outer : Object
call Outer_Add public extern bool Add(int value)
registrar RegisterInner
struct QueltEngine.Outer/Inner
call Outer_Inner_Check static extern string Check(Shader shader, int pass)
""")
        self.assertEqual(status, 0, cpp)
        self.assertIn('"QueltEngine.Outer/Inner::Check",', cpp)
        self.assertIn("reinterpret_cast<const void*>(&Outer_Inner_Check),", cpp)
        self.assertIn('"QueltEngine.Outer::Add",', cpp)
        # The inner struct's declaration is a partial one inside a partial declaration of Outer.
        inner = cs.index("namespace QueltEngine\n{\n    public partial class Outer\n    {\n        public partial struct Inner\n        {")
        self.assertLess(inner, cs.index("static extern string Check(Shader shader, int pass);"))
        self.assertNotIn("partial struct Outer/Inner", cs)
        self.assertIn("public partial class Outer : Object", cs)

    def test_table_errors_name_the_file_and_line(self):
        cases = [
            ("registrar R\nclass QueltEngine.A\ncall F public void M()\n", "Family.bindings:3: a declaration must say extern"),
            ("class QueltEngine.A\n", "Family.bindings:1: a class before any registrar"),
            ("registrar R\ncall F public extern void M()\n", "Family.bindings:2: a call before any class"),
            ("registrar R\nclass A\n", "Family.bindings:2: a class needs its namespace"),
            ("registrar R\nclass QueltEngine.A\nmethod F public extern void M()\n", "Family.bindings:3: unknown keyword 'method'"),
            ("registrar R\nclass QueltEngine.A\ncall F public extern int M\n", "Family.bindings:3: a call's declaration needs a parameter list"),
            ("registrar R\nclass QueltEngine.A\nget F public extern int M()\n", "Family.bindings:3: a property declaration"),
            ("registrar R\nstatic struct QueltEngine.A\n", "Family.bindings:2: only a class can be static"),
            ("registrar R\nclass QueltEngine.Outer/Inner/Deep\n", "Family.bindings:2: a class is 'Namespace.Name' or"),
            ("registrar R\nclass QueltEngine.Outer/\n", "Family.bindings:2: a class is 'Namespace.Name' or"),
            ("registrar R\nclass Quelt-Engine.A\n", "Family.bindings:2: a class is 'Namespace.Name' or"),
            ("registrar R\nstatic class QueltEngine.A\ncall F public static extern bool M()\ncall G public static extern bool M(int a)\n",
             "Family.bindings:4: 'QueltEngine.A::M' is registered twice (first on line 3)"),
            ("registrar R\nclass QueltEngine.A\nget F public extern int size\nregistrar S\nclass QueltEngine.A\ncall G public extern int get_size()\n",
             "Family.bindings:6: 'QueltEngine.A::get_size' is registered twice (first on line 3)"),
        ]
        for table, message in cases:
            status, error, _ = generate(table)
            self.assertNotEqual(status, 0, table)
            self.assertIn(message, error, table)


if __name__ == "__main__":
    unittest.main()
