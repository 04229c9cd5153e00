#!/usr/bin/env python3
"""Picks the held-out files for the language guess: installed files of this machine's packages,
labelled by their extension or place, never the ones in ../real. Writes list.tsv (language, path).

The pick is fixed by its seed: rerun on the same machine, it gives the same list."""
import gzip
import os
import argparse
import random
import re
import sys

SEED = 20270102
PER_LANGUAGE = 17
ROOTS = ["/usr/include", "/usr/share", "/usr/lib", "/usr/src", "/etc", "/usr/bin", "/usr/sbin"]

# Name patterns per language; the first that matches labels the file.
BY_NAME = [
    ("cmake", re.compile(r"(\.cmake|^CMakeLists\.txt)$")),
    ("makefile", re.compile(r"(^(GNU)?[Mm]akefile(\.(am|in))?|\.mk|\.make)$")),
    ("cpp", re.compile(r"\.(cpp|cc|cxx|hpp|hh|hxx)$")),
    ("c", re.compile(r"\.c$")),
    ("csharp", re.compile(r"\.cs$")),
    ("java", re.compile(r"\.java$")),
    ("javascript", re.compile(r"\.(js|mjs|cjs)$")),
    ("typescript", re.compile(r"(?<!\.d)\.ts$")),
    ("python", re.compile(r"\.py$")),
    ("sql", re.compile(r"\.sql$")),
    ("shell", re.compile(r"\.(sh|bash)$")),
    ("html", re.compile(r"\.html?$")),
    ("xml", re.compile(r"\.(xml|xsd|xsl|xslt|ui|qrc|svg|metainfo\.xml)$")),
    ("css", re.compile(r"\.css$")),
    ("json", re.compile(r"\.json$")),
    ("yaml", re.compile(r"\.ya?ml$")),
    ("markdown", re.compile(r"\.(md|markdown)$")),
    ("perl", re.compile(r"\.(pm|pl)$")),
    ("ruby", re.compile(r"\.rb$")),
    ("lua", re.compile(r"\.lua$")),
    ("pascal", re.compile(r"\.(pas|pp|inc|lpr|dpr)$")),
    ("fortran", re.compile(r"\.(f|f90|f95|f03|for)$", re.I)),
    ("batch", re.compile(r"\.(bat|cmd)$", re.I)),
    ("diff", re.compile(r"\.(diff|patch)$")),
    ("go", re.compile(r"\.go$")),
    ("rust", re.compile(r"\.rs$")),
]

# Places whose .h files are C++ (the rest of /usr/include is C).
CPP_HEADER_PLACES = ("/c++/", "/qt6/", "/qt5/", "/llvm", "/boost/", "/gtest/", "/gmock/", "/Qsci/",
                     "/clang", "/sigc++", "/glibmm", "/gtkmm", "/unicode/")
SHEBANGS = [("python", re.compile(rb"^#!.*\bpython")), ("perl", re.compile(rb"^#!.*\bperl\b")),
            ("shell", re.compile(rb"^#!.*\b(ba|da|k|z)?sh\b"))]


def read_head(path):
    """The start of a file as the table in ../real holds it: 80 lines, 4,000 bytes."""
    try:
        with (gzip.open if path.endswith(".gz") else open)(path, "rb") as f:
            data = f.read(4000)
    except (OSError, EOFError):
        return None
    if b"\0" in data:
        return None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return None
    return "".join(text.splitlines(keepends=True)[:80])


def label(path):
    # Documentation examples are often compressed: "example.sql.gz" is SQL.
    name = os.path.basename(path)
    if name.endswith(".gz"):
        if "/usr/share/doc/" not in path:
            return None
        name = name[:-3]
    if name.endswith(".h"):
        if "/usr/include/" not in path and "/usr/src/" not in path:
            return None
        return "cpp" if any(p in path for p in CPP_HEADER_PLACES) else "c"
    for language, pattern in BY_NAME:
        if pattern.search(name):
            # ".inc" is Pascal only where Free Pascal keeps its units.
            if language == "pascal" and name.endswith(".inc") and "/fpc/" not in path:
                return None
            # Free Pascal's Makefile.fpc is fpcmake's input, an INI file.
            if language == "makefile" and name.endswith(".fpc"):
                return None
            return language
    return None


def shebang_label(path):
    try:
        with open(path, "rb") as f:
            first = f.readline(200)
    except OSError:
        return None
    for language, pattern in SHEBANGS:
        if pattern.match(first):
            return language
    return None


def excluded(lists):
    readme = os.path.join(os.path.dirname(__file__), "..", "real", "README")
    paths = set()
    for name in lists:
        with open(name, encoding="utf-8") as f:
            paths.update(line.split("\t")[1] for line in f if not line.startswith("#") and "\t" in line)
    with open(readme, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.split("|")]
            if len(cells) == 4 and cells[3].startswith("/"):
                paths.add(cells[3])
    return paths


def packages():
    """Each installed file's package, from dpkg's lists."""
    owners = {}
    info = "/var/lib/dpkg/info"
    for name in sorted(os.listdir(info)) if os.path.isdir(info) else []:
        if name.endswith(".list"):
            with open(os.path.join(info, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    owners[line.rstrip("\n")] = name[:-5].split(":")[0]
    return owners


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--out", default="list.tsv", help="written next to this script")
    parser.add_argument("--exclude", action="append", default=[], help="a list whose files to leave out")
    args = parser.parse_args()
    skip = excluded(args.exclude)
    owners = packages()
    found = {}
    for root in ROOTS:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if path in skip or os.path.islink(path) or not os.path.isfile(path):
                    continue
                if folder in ("/usr/bin", "/usr/sbin"):
                    language = shebang_label(path)
                else:
                    language = label(path)
                if language:
                    found.setdefault(language, []).append(path)
    rng = random.Random(args.seed)
    rows = []
    for language in sorted(found):
        candidates = found[language]
        rng.shuffle(candidates)
        chosen = []
        # Spread over packages: at most two files from one package, then (for a language few packages
        # write: PostgreSQL holds all the SQL) two from one folder.
        for key, limit in ((lambda p: owners.get(p, os.path.dirname(p)), 2), (os.path.dirname, 2),
                           (os.path.dirname, PER_LANGUAGE)):
            for path in candidates:
                if len(chosen) == PER_LANGUAGE:
                    break
                if path in chosen or sum(1 for p in chosen if key(p) == key(path)) >= limit:
                    continue
                head = read_head(path)
                # A text with fewer than five lines that say anything is no test of a guess.
                if head is None or sum(1 for l in head.splitlines() if l.strip()) < 5:
                    continue
                chosen.append(path)
        rows += [(language, p, owners.get(p, "-")) for p in sorted(chosen)]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), args.out)
    with open(out, "w", encoding="utf-8") as f:
        f.write("# language\tpath\tpackage (picked by pick.py, seed %d)\n" % args.seed)
        for row in rows:
            f.write("\t".join(row) + "\n")
    counts = {}
    for language, _, _ in rows:
        counts[language] = counts.get(language, 0) + 1
    print(len(rows), "files:", ", ".join("%s %d" % kv for kv in sorted(counts.items())), file=sys.stderr)


if __name__ == "__main__":
    main()
