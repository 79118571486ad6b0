#!/usr/bin/env python3
"""Prints, after a failed ctest run, what each failed entry reported.

ctest prints a failed entry's output where it finished, among hundreds of other lines; a log that
keeps only its tail then names the entry and loses why it failed. This reprints, at the end, the
lines of each failed entry's output that say why (test framework failures, sanitizer reports,
device validation messages, timeouts) with their context, then the entry's last lines.

usage: ctest-failure-summary.py BUILD_DIR
"""
import re
import sys
from pathlib import Path

# Lines that say why a run failed; each is shown with the lines around it.
REASON = re.compile(
    r"Failure|\[  FAILED  \]|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
    r"WARNING: ThreadSanitizer|ThreadSanitizer:|Validation|VUID-|timed out|Timeout|"
    r"Segmentation fault|Aborted|terminate called|Assertion .* failed|Check failed")
CONTEXT_BEFORE = 4
CONTEXT_AFTER = 30
MOST_REASON_LINES = 400
TAIL_LINES = 40


def failed_names(build_dir: Path) -> list[str]:
    listing = build_dir / "Testing" / "Temporary" / "LastTestsFailed.log"
    if not listing.is_file():
        return []
    names = []
    for line in listing.read_text(errors="replace").splitlines():
        # "NUMBER:NAME"
        _, _, name = line.partition(":")
        if name:
            names.append(name.strip())
    return names


def outputs_by_name(log_text: str) -> dict[str, list[str]]:
    """The output block of every entry in LastTest.log, by entry name."""
    blocks: dict[str, list[str]] = {}
    current = None
    collecting = False
    lines: list[str] = []
    for line in log_text.splitlines():
        start = re.match(r'^"(.+)" start time:', line)
        if start:
            current = start.group(1)
            collecting = False
            lines = []
            continue
        if current is None:
            continue
        if not collecting:
            if line.startswith("Output:"):
                collecting = True
            continue
        if line == "<end of output>":
            blocks[current] = lines[1:] if lines and set(lines[0]) == {"-"} else lines
            current = None
            collecting = False
            continue
        lines.append(line)
    return blocks


def reason_lines(output: list[str]) -> list[str]:
    shown = set()
    for index, line in enumerate(output):
        if REASON.search(line):
            shown.update(range(max(0, index - CONTEXT_BEFORE), min(len(output), index + CONTEXT_AFTER + 1)))
    picked = []
    previous = None
    for index in sorted(shown):
        if previous is not None and index != previous + 1:
            picked.append("    ...")
        picked.append(output[index])
        previous = index
        if len(picked) >= MOST_REASON_LINES:
            picked.append("    ... (more cut)")
            break
    return picked


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build_dir = Path(sys.argv[1])
    names = failed_names(build_dir)
    if not names:
        return 0
    log = build_dir / "Testing" / "Temporary" / "LastTest.log"
    blocks = outputs_by_name(log.read_text(errors="replace")) if log.is_file() else {}
    for name in names:
        print(f"==================== failed: {name} ====================")
        output = blocks.get(name)
        if output is None:
            print("(its output is not in the ctest log)")
            continue
        reasons = reason_lines(output)
        if reasons:
            print("--- why ---")
            print("\n".join(reasons))
        print(f"--- its last {TAIL_LINES} lines ---")
        print("\n".join(output[-TAIL_LINES:]))
    print("==================== failed: " + ", ".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
