#!/usr/bin/python3
"""Writes seed corpora for the fuzz harnesses of record files, whole runs, batch lists, structure
imports and the project settings editors, made from the example project and the test fixtures.

Each harness gets a folder of its own name under the output directory; the fuzzer adds the
inputs it finds to that folder, so it lies outside the source tree. The input layouts are
described at the top of each harness (fuzz/*_fuzz.cpp): parts are separated by "\\n@@\\n".

The example pattern is thinned to every fourth point between 20 and 50 degrees and the
refinements are cut to two cycles, so that one run takes little time.

Usage (from the repository root):
    /usr/bin/python3 tools/make_fuzz_seeds.py build-fuzz/corpus
    build-fuzz/fuzz/fuzz_engine_run -max_total_time=300 -timeout=30 build-fuzz/corpus/engine_run
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEPARATOR = b"\n@@\n"


def read(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


def record(keyword, data):
    return (keyword.ljust(10) + data).ljust(80).encode() + b"\r\n"


def replace_record(text, keyword, data):
    lines = text.split(b"\r\n") if b"\r\n" in text else text.split(b"\n")
    out = []
    for line in lines:
        if line[:4] == keyword.encode():
            out.append(record(keyword, data).rstrip(b"\r\n"))
        else:
            out.append(line)
    return b"\r\n".join(out)


def example_project(job=0, cycles=2):
    text = read("examples", "quartz", "quartz.rec")
    text = replace_record(text, "PWDT", "data.xy")
    text = replace_record(text, "JOBT", "%5d    1    1   -1    0    0    0    1" % job)
    return replace_record(text, "RELX", "%5d 0.05    1    1    1    1      20.0      0.08      50.0" % cycles)


def thinned_pattern():
    out = []
    for i, line in enumerate(read("examples", "quartz", "quartz.xy").splitlines()):
        fields = line.split()
        if len(fields) >= 2 and 20.0 <= float(fields[0]) <= 50.0 and i % 4 == 0:
            out.append(line)
    return b"\n".join(out) + b"\n"


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    pattern = thinned_pattern()
    refine = example_project()
    calculate = example_project(job=2, cycles=1)

    records = os.path.join(out, "record_file")
    example = read("examples", "quartz", "quartz.rec")
    write(records, "quartz", example)
    write(records, "two-phases", read("tests", "data", "import", "two_phase.par"))
    # Lines beside the records: a byte-order mark, comments, prose that begins with a keyword,
    # a line longer than 80 columns, lower-case keywords, data after a comma or a tab.
    write(records, "prose", b"\xef\xbb\xbf" + example.replace(
        b"\r\n", b"\r\n! sample ground 10 min in agate, sieved below 45 um; see lab book p.12, run 3\r\n", 1) +
        b"Cell from indexing run 3, see lab book\r\nscal\t0.0045\r\nCELL,4.913,4.913,5.405\r\n"
        b"CXYZ Si      11.0 0.0 0.0\r\nend\r\nNotes after the end\r\n")
    # Prose that begins with "End" before the records it must not end, and empty lines with lone
    # LF line ends.
    write(records, "end-prose", example.replace(
        b"\r\nCXYZ", b"\r\nEnd of the refined values; codewords follow\r\nEndmember SiO2\r\nENDS\r\nCXYZ", 1))
    write(records, "empty-lf-lines", example.replace(b"\r\n", b"\n").replace(b"\nPHTI", b"\n\n! phase 1\n\nPHTI", 1))

    engine = os.path.join(out, "engine_run")
    write(engine, "refine", refine + SEPARATOR + pattern)
    write(engine, "calculate", calculate + SEPARATOR + pattern)
    write(engine, "neutrons", example_project(job=1) + SEPARATOR + pattern)

    batch = os.path.join(out, "batch")
    second = replace_record(refine, "TITL", "Second project of the batch")
    write(batch, "list", b"\x00" + b"a\nb\n" + SEPARATOR + refine + SEPARATOR + second + SEPARATOR + pattern +
          SEPARATOR + b"A\n")
    chained_block = record("ZETT", "0.01  0.0").rstrip(b"\r\n")
    write(batch, "chained", b"\x01" + b"a\n" + chained_block + b"\n\nb\n" + SEPARATOR + refine + SEPARATOR +
          second + SEPARATOR + pattern)
    write(batch, "edits", b"\x02" + b"a.rec\n" + record("SCAL", "0.005").rstrip(b"\r\n") + b"\n\n" + b"b\n\n" +
          SEPARATOR + refine + SEPARATOR + calculate + SEPARATOR + pattern + SEPARATOR + b"O\nY\nN\n")
    # The batch files with lone CR and with LF CR line ends.
    write(batch, "edits-cr", b"\x02" + b"a.rec\r" + record("SCAL", "0.005").rstrip(b"\r\n") + b"\r\r" + b"b\r\r" +
          SEPARATOR + refine + SEPARATOR + calculate + SEPARATOR + pattern + SEPARATOR + b"A\n")
    write(batch, "chained-lfcr", b"\x01" + b"a\n\r" + chained_block + b"\n\r\n\rb\n\r" + SEPARATOR + refine +
          SEPARATOR + second + SEPARATOR + pattern)

    imports = os.path.join(out, "import")
    work = read("examples", "quartz", "quartz.rec")
    two_phases = read("tests", "data", "import", "two_phase.par")
    sources = [(0, "quartz.ins"), (1, "quartz.cif"), (1, "corundum.cif"), (1, "nacl.cif"), (1, "zno.cif"),
               (1, "spinel_origin1.cif"), (1, "mineral_entry.cif"), (1, "journal_tabs.cif"), (1, "two_blocks.cif"),
               (1, "computed_long_numbers.cif"), (1, "rutile.cif"), (2, "quartz_expo.out"), (3, "two_phase.par")]
    for source, name in sources:
        structure = read("tests", "data", "import", name)
        write(imports, name, bytes([source]) + structure + SEPARATOR + work)
        write(imports, "two-" + name, bytes([source]) + structure + SEPARATOR + two_phases)
        write(imports, "new-" + name, bytes([source]) + structure)

    editors = os.path.join(out, "project_editors")
    summary = read("tests", "data", "editors", "project", "crystallinity.sum")
    crystallinity = read("tests", "data", "editors", "project", "crystallinity.rec")
    scripts = {
        "files": (0, b"T\x00New title\nC\x02x\nT\x05quartz2.par\nB\x00x\n", b""),
        "files-browse": (0x10, b"C\x04x\nB\x04%quartz.out\nB\x00x\n", b""),
        "controls": (1, b"C\x01x\nT\x03 5\nB\x02x\nS\x01x\nT\x00Zn\nB\x01x\nK\x00x\nB\x00x\n", b""),
        "auxiliaries": (2, b"T\x02 0.25\nC\x03x\nB\x00x\nB\x02x\n", summary),
        "multiple": (3, b"T\x00 0.5\nT\x04 0.02\nC\x00x\nB\x01x\n", b"a\nfuzz\n\n"),
    }
    for name, (first, script, third) in scripts.items():
        base = crystallinity if name == "auxiliaries" else work
        write(editors, name, bytes([first]) + base + SEPARATOR + script + SEPARATOR + third)
    # The Controls' reflection trial over a pattern: a wavelength, a range and a phase count typed.
    trial_scripts = {
        "controls-wavelength": b"T\x11 0.06\nB\x00x\n",
        "controls-range": b"T\x05 20.5\nB\x00x\n",
        "controls-phases": b"T\x00 2\nB\x00x\n",
    }
    for name, script in trial_scripts.items():
        write(editors, name, bytes([1]) + refine + SEPARATOR + script + SEPARATOR + SEPARATOR + pattern)

    # The Globals' and the phase editor's reflection trials: a refinement and a calculation over
    # the pattern, two phases, a cell too large for the range.
    phase_editors = os.path.join(out, "editors")
    second_phase = refine[refine.index(b"PHTI"):refine.index(b"END")]
    two = replace_record(refine, "JOBT", "    0    1    2   -1    0    0    0    1")
    two = two.replace(b"END", second_phase.replace(b"4.9120  4.9120  5.4040", b"1.0     1.0     1.0   ") + b"END", 1)
    write(phase_editors, "refine", refine + SEPARATOR + pattern)
    write(phase_editors, "calculate", calculate + SEPARATOR + pattern)
    write(phase_editors, "two-phases", two + SEPARATOR + pattern)
    write(phase_editors, "large-cell", replace_record(refine, "CELL", "137.0     137.0     5.4040  90  90  120") +
          SEPARATOR + pattern)


if __name__ == "__main__":
    main()
