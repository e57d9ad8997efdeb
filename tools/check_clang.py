#!/usr/bin/env python3
"""Clang syntax check of every source file the fuzz harnesses compile.

Usage: check_clang.py BUILD_DIR [JOBS]

BUILD_DIR is a configured (not built) Ninja folder of the fuzz build: Clang, -DTORVAL_FUZZ=ON,
-DCMAKE_EXPORT_COMPILE_COMMANDS=ON. The sources are those Ninja lists as inputs of the
`fuzzers` target; each is compiled with its own command from compile_commands.json (its
standard, its options) with -fsyntax-only -Werror added, JOBS at a time. Exits 1 when a file
fails (its messages are printed) or the folder does not list the fuzzers' sources.
"""

import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def fuzzer_sources(build_dir):
    inputs = subprocess.run(["ninja", "-C", build_dir, "-t", "inputs", "fuzzers"], check=True,
                            capture_output=True, text=True).stdout.split()
    return sorted({os.path.realpath(os.path.join(build_dir, f)) for f in inputs if f.endswith(".cpp")})


def syntax_command(entry):
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            out.append(word)
    return out + ["-fsyntax-only", "-Werror"], entry["directory"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build_dir = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 2
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = {os.path.realpath(os.path.join(e["directory"], e["file"])): e for e in json.load(f)}
    sources = fuzzer_sources(build_dir)
    missing = [s for s in sources if s not in entries]
    if not sources or missing:
        sys.exit("check_clang: no compile command for the fuzzers' sources " + " ".join(missing or ["(none listed)"]))

    def check(source):
        command, directory = syntax_command(entries[source])
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return source, done.returncode, done.stdout + done.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, messages in pool.map(check, sources):
            if code != 0:
                failed += 1
                print(messages, end="")
    print(f"check_clang: {len(sources)} files of the fuzz harnesses, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
