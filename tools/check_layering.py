#!/usr/bin/env python3
"""Checks that the source folders depend one way.

The folders stand in this order, lowest first:

  1 console   2 records   3 spacegroup   4 engine   5 project
  6 the tools: import, distances, fourier, reports, plot, editors (their record logic)
  7 the Qt windows: workbench, editors/*/qt
  8 the programs: apps, bench

A source file (not a test) may include only from its own rank or below, and the folders up to
the tools never include Qt. A library may link only libraries of its own rank or below, and no
libraries link each other, directly or round a longer loop. The libraries and their links are
read from the CMakeLists.txt files (torval_module, add_library, target_link_libraries).

Usage: check_layering.py [source root]. Prints each fault and exits 1 when there is one.
"""

import os
import re
import sys

RANKS = {
    "console": 1, "records": 2, "spacegroup": 3, "engine": 4, "project": 5,
    "import": 6, "distances": 6, "fourier": 6, "reports": 6, "plot": 6, "editors": 6,
    "editors/qt": 7, "workbench": 7,
    "apps": 8, "bench": 8,
}
LAST_WITHOUT_QT = 6

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
COMMAND = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^()]*)\)", re.DOTALL)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "DEPS"}


def folder_of(path):
    """The ranked folder of a path relative to the root ('editors/qt' for editors/*/qt/...)."""
    parts = path.split("/")
    if len(parts) >= 3 and parts[0] == "editors" and parts[2] == "qt":
        return "editors/qt"
    return parts[0]


def rank_of(path):
    return RANKS.get(folder_of(path), 0)


def source_files(root):
    for top in sorted({name.split("/")[0] for name in RANKS}):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs.sort()
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def include_faults(root):
    faults = []
    for path in source_files(root):
        rank = rank_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for bracket, name in INCLUDE.findall(text):
            if bracket == "<":
                if rank <= LAST_WITHOUT_QT and re.match(r"Q[A-Za-z]", name):
                    faults.append(f"{path} includes Qt ({name})")
                continue
            if "/" not in name:
                continue
            to = rank_of(name)
            if to > rank:
                faults.append(f"{path} includes {name}, from a later folder")
    return faults


def cmake_files(root):
    for directory, subdirs, files in os.walk(root):
        relative = os.path.relpath(directory, root).replace(os.sep, "/")
        if relative != "." and folder_of(relative) not in RANKS:
            subdirs[:] = []
            continue
        subdirs.sort()
        if "CMakeLists.txt" in files:
            yield relative, os.path.join(directory, "CMakeLists.txt")


def library_links(root):
    """{library: folder} and {library: set of linked libraries} of the torval_ libraries."""
    folders, links = {}, {}
    for relative, path in cmake_files(root):
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        variables = {}
        for command, arguments in COMMAND.findall(text):
            command = command.lower()
            words = arguments.split()
            words = [w for word in words
                     for w in (variables.get(word[2:-1], []) if word.startswith("${") else [word])]
            if command == "set" and words:
                variables[words[0]] = words[1:]
            elif command == "list" and len(words) > 1 and words[0] == "APPEND":
                variables.setdefault(words[1], []).extend(words[2:])
            elif command == "torval_module" and words:
                name = "torval_" + words[0].replace("/", "_")
                folders[name] = words[0]
                deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
                links.setdefault(name, set()).update(deps)
            elif command == "add_library" and words:
                folders[words[0]] = relative
                links.setdefault(words[0], set())
            elif command == "target_link_libraries" and words:
                links.setdefault(words[0], set()).update(w for w in words[1:] if w not in KEYWORDS)
    links = {lib: {to for to in linked if to in folders} for lib, linked in links.items() if lib in folders}
    return folders, links


def loops(links):
    """The libraries that lie on a loop of links, one sorted list per loop (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(lib):
        index[lib] = low[lib] = len(index)
        stack.append(lib)
        on_stack.add(lib)
        for to in sorted(links.get(lib, ())):
            if to not in index:
                visit(to)
                low[lib] = min(low[lib], low[to])
            elif to in on_stack:
                low[lib] = min(low[lib], index[to])
        if low[lib] == index[lib]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == lib:
                    break
            if len(group) > 1 or lib in links.get(lib, ()):
                found.append(sorted(group))

    for lib in sorted(links):
        if lib not in index:
            visit(lib)
    return found


def link_faults(root):
    folders, links = library_links(root)
    faults = []
    for lib in sorted(links):
        for to in sorted(links[lib]):
            if rank_of(folders[to]) > rank_of(folders[lib]):
                faults.append(f"{lib} ({folders[lib]}/) links {to} ({folders[to]}/), from a later folder")
    for group in loops(links):
        faults.append("these libraries link each other: " + ", ".join(group))
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = include_faults(root) + link_faults(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering faults (order: console, records, spacegroup, engine, project, "
              "tools, Qt windows, apps)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
