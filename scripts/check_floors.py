#!/usr/bin/env python3
"""Checks that no include runs from a lower floor of the tree to a higher one.

The floors, lowest first (docs/layout.md says what each holds). A file may
include its own component and any component of a lower floor; components
that share a floor do not include one another. Test code (tests/ folders, and
testing/ folders outside the test-support component) drives the whole road
from the top and may include any floor.

Usage: scripts/check_floors.py [root]   (exit 1, listing each include that
runs upward or a file of no known component)
"""

import os
import re
import sys
from collections import defaultdict

FLOORS = [
    # platform: the layers under the Windows interfaces, in floors of their own
    ["platform/wintypes", "platform/xml", "platform/ownership"],
    ["platform/registry"],
    ["platform/com"],
    ["platform/kernel"],
    ["platform/vmm", "platform/sim", "platform/ui"],
    # test helpers, the driver-on-a-machine fixture among them
    ["platform/testing"],
    # the command-record contract between the hardware API and the drivers
    ["driver_contract"],
    ["drivers/common"],
    ["drivers/pci", "drivers/portable", "drivers/parallel_isa", "drivers/pccard", "drivers/resource"],
    ["vorq"],
    # the remote-device protocol both the model (client) and the server use
    ["remote_wire"],
    ["model"],
    # the model's clients without windows of their own
    ["scanlist_util", "server"],
    # the GUIs and the code wizards
    ["explorer", "grid", "applet", "wizards"],
    # whole-program measurements and fuzz targets reach everything
    ["bench", "fuzz"],
]

TEST_SUPPORT = "platform/testing"
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

FLOOR_OF = {component: level for level, components in enumerate(FLOORS) for component in components}


def component_of(path):
    """The longest component of the table that holds `path`, or None."""
    parts = path.split("/")
    for length in range(len(parts) - 1, 0, -1):
        prefix = "/".join(parts[:length])
        if prefix in FLOOR_OF:
            return prefix
    return None


def is_test_code(path, component):
    inner = path[len(component) + 1:].split("/")[:-1]
    return "tests" in inner or ("testing" in inner and component != TEST_SUPPORT)


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        # Build folders and hidden ones (.git, .ci) hold no source of ours.
        subfolders[:] = sorted(
            name for name in subfolders
            if not name.startswith(".") and not (relative == "." and name.startswith("build")))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(relative, name))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = list(source_files(root))
    known = set(files)
    # An include names a file by its tail ("remote/settings.h"); every file
    # of the tree that ends so is a place it may resolve to.
    by_tail = defaultdict(list)
    for path in files:
        parts = path.split("/")
        for start in range(len(parts)):
            by_tail["/".join(parts[start:])].append(path)

    problems = []
    for path in files:
        component = component_of(path)
        if component is None:
            if "/" in path:
                problems.append(f"{path}: in no floor of scripts/check_floors.py")
            continue
        if is_test_code(path, component):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                targets = [beside] if beside in known else by_tail.get(name, [])
                reached = {component_of(target) for target in targets} - {None}
                if not reached or component in reached:
                    continue  # the standard library, a system header, or its own
                # Upward only when no file it may name lies on a lower floor.
                if all(FLOOR_OF[other] >= FLOOR_OF[component] for other in reached):
                    problems.append(f"{path}:{number}: {component} includes {name} of {', '.join(sorted(reached))}")

    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) run upward or lie outside the floors", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
