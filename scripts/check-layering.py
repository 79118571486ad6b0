#!/usr/bin/env python3
"""Checks every quoted #include of the engine's sources against the layering matrix, and keeps the
navigation peer's <recastnavigation/...> headers to the peer tests and the navigation benchmarks.

Usage: check-layering.py [TREE]   (TREE defaults to the repository this script lives in)

Prints one line per include that breaks the matrix (file, line, the include and the rule it breaks)
and exits with status 1 when there is any, 0 when the tree keeps to the matrix.
"""
import os
import re
import sys

MATRIX = os.path.join("scripts", "layering.txt")
SOURCE_FOLDERS = ("Runtime", "Modules", "Platform", "Tests", "Fuzz", "artifacts")
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
# Read over a whole file at once (one match call per line was a third of a check): the spaces it
# allows stay within one line.
INCLUDE = re.compile(r'^[^\S\n]*#[^\S\n]*include[^\S\n]*"([^"]+)"', re.MULTILINE)
# One rule for a library header: the navigation peer's headers stay in its adapter files, the
# peer tests' and the navigation benchmarks', so its names never meet the engine's.
PEER_INCLUDE = re.compile(r'^[^\S\n]*#[^\S\n]*include[^\S\n]*<(recastnavigation/[^>]+)>', re.MULTILINE)
PEER_FOLDERS = ("Runtime/Navigation/Tests/Peer/", "Runtime/Navigation/Benchmarks/")


class Module:
    def __init__(self, folder, line):
        self.folder = folder
        self.line = line
        self.allowed = []
        self.tests_allowed = []


def read_matrix(tree):
    path = os.path.join(tree, MATRIX)
    modules = []
    errors = []
    with open(path, encoding="utf-8") as matrix:
        for number, text in enumerate(matrix, 1):
            text = text.split("#", 1)[0].strip()
            if not text:
                continue
            words = text.split()
            if words[0] == "module" and len(words) == 2:
                folder = words[1].rstrip("/")
                # Only the first entry of a folder would ever be looked up: a second one is a
                # copy whose grants nobody gets.
                first = next((module for module in modules if module.folder == folder), None)
                if first is not None:
                    errors.append(f"{MATRIX}:{number}: a second entry for module {folder} (the first is at line {first.line})")
                modules.append(Module(folder, number))
            elif not modules:
                errors.append(f"{MATRIX}:{number}: an entry before the first module")
            elif words[0] == "tests:" and len(words) == 2:
                modules[-1].tests_allowed.append(words[1].rstrip("/"))
            elif len(words) == 1:
                modules[-1].allowed.append(words[0].rstrip("/"))
            else:
                errors.append(f"{MATRIX}:{number}: cannot read '{text}'")
    return modules, errors


def covers(entry, path):
    return path == entry or path.startswith(entry + "/")


def grants(entry, target, target_module):
    """Whether an allowed entry reaches the target. An entry that names a module's folder does not
    reach a module nested below it: that one sits elsewhere in the layering and is named itself."""
    if not covers(entry, target):
        return False
    return target_module is None or not target_module.folder.startswith(entry + "/")


def module_of(modules, path):
    best = None
    for module in modules:
        if covers(module.folder, path) and (best is None or len(module.folder) > len(best.folder)):
            best = module
    return best


def is_test_file(path):
    return path.startswith("Tests/") or "/Tests/" in path


def source_files(tree):
    for top in SOURCE_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(tree, top)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/")


def resolve(tree, source, included):
    """The included file's path from the tree's root, or None for a header outside the project."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included)).replace(os.sep, "/")
    if not beside.startswith("..") and os.path.isfile(os.path.join(tree, beside)):
        return beside
    rooted = os.path.normpath(included).replace(os.sep, "/")
    if rooted.split("/", 1)[0] in SOURCE_FOLDERS:
        return rooted
    return None


def check(tree):
    modules, problems = read_matrix(tree)
    if problems:
        return problems
    # A file's module is its folder's: each folder is looked up among the modules once, not once
    # for every source and include in it.
    folder_modules = {}

    def module_of_file(path):
        folder = path.rsplit("/", 1)[0] if "/" in path else ""
        if folder not in folder_modules:
            folder_modules[folder] = module_of(modules, folder)
        return folder_modules[folder]

    # Sources of one folder include much the same headers: each is resolved (a stat) once there.
    resolved = {}

    def resolve_from(source, included):
        key = (source.rsplit("/", 1)[0], included)
        if key not in resolved:
            resolved[key] = resolve(tree, source, included)
        return resolved[key]

    for source in source_files(tree):
        owner = module_of_file(source)
        if owner is None:
            problems.append(f"{source}: belongs to no module of {MATRIX}; give its folder an entry")
            continue
        allowed = owner.allowed + (owner.tests_allowed if is_test_file(source) else [])
        with open(os.path.join(tree, source), encoding="utf-8", errors="replace") as file:
            text = file.read()
        if not source.startswith(PEER_FOLDERS):
            for match in PEER_INCLUDE.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                problems.append(
                    f"{source}:{line}: includes <{match.group(1)}>, which only files under "
                    f"{' or '.join(PEER_FOLDERS)} may include")
        number = 1
        counted = 0
        for match in INCLUDE.finditer(text):
            number += text.count("\n", counted, match.start())
            counted = match.start()
            target = resolve_from(source, match.group(1))
            if target is None:
                continue
            target_module = module_of_file(target)
            if target_module is owner:
                continue
            if any(grants(entry, target, target_module) for entry in allowed):
                continue
            where = target_module.folder if target_module else "no module"
            rule = ", ".join(allowed) if allowed else "nothing"
            problems.append(
                f"{source}:{number}: includes {target} ({where}), but module {owner.folder} "
                f"may include only {rule} ({MATRIX}:{owner.line})")
    return problems


def main(arguments):
    tree = arguments[1] if len(arguments) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(tree)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering check: {len(problems)} include(s) break the matrix")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
