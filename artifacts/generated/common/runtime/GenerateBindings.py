#!/usr/bin/env python3
"""Turns one binding family's table into the two sides of its internal calls.

A table (NAME.bindings) lists, per registrar, the managed class and the calls in registration
order. From it come:
  --cpp OUT: the name table, the parallel function table and the registrar that walks them;
  --cs OUT:  the C# partial classes with one `extern` declaration per call.
So the name a registrar binds and the name the assembly declares cannot drift apart.

Table lines (blank lines and '#' comments are skipped):
  registrar RegisterTransformBindings       starts a registrar (native function of that name)
  class QueltEngine.Transform : Component   the managed class of the calls below; "struct" in place
                                            of "class" for a value type, "static class" for a
                                            static one, ": Base" optional; a class nested
                                            in another is "Namespace.Outer/Inner": its calls
                                            register as "Namespace.Outer/Inner::Member" (the
                                            runtime's name of a nested class) and its C# is a
                                            partial declaration inside "partial class Outer"
  call NativeFunction  DECLARATION          a method: DECLARATION is its C# signature without the
                                            trailing ';' (modifiers, extern, result, name, params);
                                            "public extern Name()" is the constructor (".ctor")
  get NativeFunction   DECLARATION          a property getter, registered as "get_NAME"; DECLARATION
  set NativeFunction   DECLARATION          is "modifiers extern Type NAME"; a getter and a setter
                                            of one property become one C# property
"""
import argparse
import re
import sys

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class TableError(Exception):
    pass


def method_name(declaration):
    head = declaration.split("(", 1)[0].split()
    if "(" not in declaration or not head:
        raise TableError("a call's declaration needs a parameter list: " + declaration)
    return head[-1]


def property_name(declaration):
    words = declaration.split()
    if len(words) < 2 or "(" in declaration:
        raise TableError("a property declaration is 'modifiers extern Type name': " + declaration)
    return words[-1]


def read_table(path):
    registrars = []
    current = None
    klass = None
    names = {}
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            keyword, _, rest = line.partition(" ")
            rest = rest.strip()
            try:
                if keyword == "registrar":
                    if not IDENTIFIER.fullmatch(rest):
                        raise TableError("a registrar needs a function name")
                    current = {"name": rest, "calls": []}
                    registrars.append(current)
                    klass = None
                elif keyword in ("class", "struct", "static"):
                    if current is None:
                        raise TableError("a class before any registrar")
                    if keyword == "static":
                        kind, _, rest = rest.partition(" ")
                        if kind != "class":
                            raise TableError("only a class can be static")
                        keyword = "static class"
                        rest = rest.strip()
                    name, _, base = rest.partition(":")
                    name = name.strip()
                    if "." not in name:
                        raise TableError("a class needs its namespace: " + name)
                    outer_name, nested, inner = name.partition("/")
                    namespace, _, short = outer_name.rpartition(".")
                    parts = namespace.split(".") + [short] + ([inner] if nested else [])
                    if not all(IDENTIFIER.fullmatch(part) for part in parts):
                        raise TableError("a class is 'Namespace.Name' or 'Namespace.Outer/Inner' of identifiers: " + name)
                    klass = {"kind": keyword, "namespace": namespace, "name": short + nested + inner,
                             "outer": short if nested else None, "short": inner if nested else short, "base": base.strip()}
                elif keyword in ("call", "get", "set"):
                    if klass is None:
                        raise TableError("a call before any class")
                    function, _, declaration = rest.partition(" ")
                    declaration = declaration.strip()
                    if not IDENTIFIER.fullmatch(function) or not declaration:
                        raise TableError("a call is 'call NativeFunction DECLARATION'")
                    if " extern " not in " " + declaration + " ":
                        raise TableError("a declaration must say extern: " + declaration)
                    if keyword == "call":
                        member = method_name(declaration)
                        # A method named after its class is the constructor: the runtime's ".ctor".
                        if member == klass["short"]:
                            member = ".ctor"
                    else:
                        member = keyword + "_" + property_name(declaration)
                    call = {"kind": keyword, "function": function, "declaration": declaration, "class": klass,
                            "member": member}
                    # The runtime keeps one function per name: a second call of the name (an
                    # overload) would run the first one's function, or the first the second's.
                    name = full_name(call)
                    if name in names:
                        raise TableError("'%s' is registered twice (first on line %d)" % (name, names[name]))
                    names[name] = number
                    current["calls"].append(call)
                else:
                    raise TableError("unknown keyword '%s'" % keyword)
            except TableError as error:
                raise TableError("%s:%d: %s" % (path, number, error))
    return registrars


def full_name(call):
    klass = call["class"]
    return "%s.%s::%s" % (klass["namespace"], klass["name"], call["member"])


def write_cpp(registrars, source, out):
    lines = ["// Generated from %s: do not edit." % source, ""]
    for registrar in registrars:
        name = registrar["name"]
        calls = registrar["calls"]
        lines.append("const char* const k%sNames[] = {" % name)
        lines += ['    "%s",' % full_name(call) for call in calls]
        lines += ["    nullptr,", "};"]
        if calls:
            lines.append("const void* const k%sFunctions[] = {" % name)
            lines += ["    reinterpret_cast<const void*>(&%s)," % call["function"] for call in calls]
            lines += ["};", "void %s()" % name, "{", "    RegisterBindingTable(k%sNames, k%sFunctions);" % (name, name), "}"]
        else:
            lines += ["void %s()" % name, "{", "    RegisterBindingTable(k%sNames, nullptr);" % name, "}"]
        lines.append("")
    with open(out, "w", encoding="utf-8") as output:
        output.write("\n".join(lines))


ATTRIBUTE = "[MethodImpl(MethodImplOptions.InternalCall)]"


def write_cs(registrars, source, out):
    # Classes in the order they first appear, each with its members in table order.
    classes = []
    members = {}
    for registrar in registrars:
        for call in registrar["calls"]:
            klass = call["class"]
            key = (klass["namespace"], klass["name"])
            if key not in members:
                members[key] = []
                classes.append(klass)
            members[key].append(call)
    lines = ["// Generated from %s: do not edit." % source, "using System;", "using System.Collections;",
             "using System.Collections.Generic;", "using System.Runtime.CompilerServices;", ""]
    for klass in classes:
        key = (klass["namespace"], klass["name"])
        base = " : " + klass["base"] if klass["base"] else ""
        # A nested class's declaration sits one level deeper, inside its outer class.
        indent = "        " if klass["outer"] else "    "
        lines += ["namespace " + klass["namespace"], "{"]
        if klass["outer"]:
            lines += ["    public partial class " + klass["outer"], "    {"]
        lines += [indent + "public %s %s%s" % (klass["kind"].replace("class", "partial class").replace("struct", "partial struct"),
                                              klass["short"], base), indent + "{"]
        # A getter and a setter of one property share one entry, in the place of the first.
        entries = []
        properties = {}
        for call in members[key]:
            if call["kind"] == "call":
                entries.append([call["declaration"], None])
            elif call["declaration"] in properties:
                properties[call["declaration"]][1].append(call["kind"])
            else:
                properties[call["declaration"]] = [call["declaration"], [call["kind"]]]
                entries.append(properties[call["declaration"]])
        for declaration, accessors in entries:
            if accessors is None:
                lines += [indent + "    " + ATTRIBUTE, indent + "    %s;" % declaration]
            else:
                body = " ".join("%s %s;" % (ATTRIBUTE, accessor) for accessor in accessors)
                lines.append(indent + "    %s { %s }" % (declaration, body))
        lines.append(indent + "}")
        if klass["outer"]:
            lines.append("    }")
        lines += ["}", ""]
    with open(out, "w", encoding="utf-8") as output:
        output.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("table")
    parser.add_argument("--cpp")
    parser.add_argument("--cs")
    arguments = parser.parse_args()
    try:
        registrars = read_table(arguments.table)
    except (TableError, OSError) as error:
        print("GenerateBindings: %s" % error, file=sys.stderr)
        return 1
    source = arguments.table.replace("\\", "/").rsplit("/", 1)[-1]
    if arguments.cpp:
        write_cpp(registrars, source, arguments.cpp)
    if arguments.cs:
        write_cs(registrars, source, arguments.cs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
