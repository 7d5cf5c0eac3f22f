#!/usr/bin/env python3
"""Checks that every engine folder includes only from its own layer and the layers below it.

    scripts/check_layers.py [ROOT]      (ROOT: the repository, default: this script's parent)

The layers, lowest first (a folder may include its own headers and those of any lower layer;
folders on the same rank may not include each other):

    platform/  <-  expr/, textures/  <-  render/  <-  post/  <-  scenes/  <-  timeline/  <-  app/
               <-  tools/, web/  <-  bench/, tests/

Only quoted includes that name a top-level folder ("render/mesh.h") are read; system headers and
includes of a file beside the includer ("score.h") are the folder's own business. Exits 1 and
names the file, the line and the include for every breach; 0 when there is none.
"""

import os
import re
import sys

# Rank of each top-level folder: a file may include a folder of a lower rank, or its own folder.
RANKS = {
    "platform": 0,
    "expr": 1,
    "textures": 1,
    "render": 2,
    "post": 3,
    "scenes": 4,
    "timeline": 5,
    "app": 6,
    "tools": 7,
    "web": 7,
    "bench": 8,
    "tests": 8,
}
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
DIAGRAM = ("platform <- expr, textures <- render <- post <- scenes <- timeline <- app "
           "<- tools, web <- bench, tests")


def allowed(folder):
    """The folders a file of `folder` may include from, lowest first."""
    rank = RANKS[folder]
    below = sorted((r, f) for f, r in RANKS.items() if r < rank)
    return [f for _, f in below] + [folder]


def breaches(root):
    found = []
    for folder in sorted(RANKS):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames if d not in ("corpus", "golden"))
            for name in sorted(filenames):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        target = m.group(1).split("/", 1)[0]
                        if target not in RANKS or target == folder:
                            continue
                        if RANKS[target] < RANKS[folder]:
                            continue
                        found.append((rel, number, m.group(1), folder, target))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.abspath(root)
    found = breaches(root)
    for rel, number, include, folder, target in found:
        how = "a layer above it" if RANKS[target] > RANKS[folder] else "a folder on its own layer"
        print(f"{rel}:{number}: includes \"{include}\" from {target}/, {how}; "
              f"{folder}/ may include only from {', '.join(d + '/' for d in allowed(folder))}")
    if found:
        print(f"layers: {len(found)} include{'s' if len(found) != 1 else ''} against the layering "
              f"({DIAGRAM}): move the record or function down to the layer that owns it, or pass it in")
        return 1
    print(f"layers: every include looks down ({DIAGRAM})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
