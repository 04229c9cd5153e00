#!/usr/bin/env python3
"""Measures the language guess on the held-out files of list.tsv (see README): per language, how many
are right and what the wrong ones were taken for, then the share right. Files missing on this machine
are skipped and counted.

usage: evaluate.py BUILD_DIR [--table | --list NAME]
  --table: the committed table in ../real instead; --list: another list next to this script"""
import collections
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pick import read_head  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))


def tool(build):
    for path in (os.path.join(build, "languageguess_files"),
                 os.path.join(build, "tests", "language", "languageguess_files")):
        if os.access(path, os.X_OK):
            return path
    sys.exit("languageguess_files not found under %s: build the target languageguess_files" % build)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = tool(sys.argv[1])
    rows, missing = [], 0
    with tempfile.TemporaryDirectory() as scratch:
        if "--table" in sys.argv:
            real = os.path.join(here, "..", "real")
            for name in sorted(os.listdir(real)):
                if name not in ("README", ".clang-format"):
                    rows.append((name.split("-")[0], os.path.join(real, name), os.path.join(real, name)))
        else:
            name = sys.argv[sys.argv.index("--list") + 1] if "--list" in sys.argv else "list.tsv"
            with open(os.path.join(here, name), encoding="utf-8") as f:
                for n, line in enumerate(f):
                    if line.startswith("#") or not line.strip():
                        continue
                    language, path = line.rstrip("\n").split("\t")[:2]
                    head = read_head(path)
                    if head is None:
                        missing += 1
                        continue
                    copy = os.path.join(scratch, "%04d" % n)
                    with open(copy, "w", encoding="utf-8", newline="") as out:
                        out.write(head)
                    rows.append((language, path, copy))
        output = subprocess.run([program] + [r[2] for r in rows], check=True, capture_output=True,
                                text=True).stdout.splitlines()
    guessed = [line.split("\t")[0] for line in output]
    per = collections.defaultdict(collections.Counter)
    wrong = []
    for (language, path, _), guess in zip(rows, guessed):
        per[language][guess] += 1
        if guess != language:
            wrong.append("%s -> %s  %s" % (language, guess, path))
    right = sum(per[l][l] for l in per)
    for language in sorted(per):
        others = ", ".join("%s %d" % kv for kv in per[language].most_common() if kv[0] != language)
        print("%-11s %3d/%-3d %s" % (language, per[language][language], sum(per[language].values()), others))
    for line in wrong:
        print("  wrong:", line)
    print("%d files, %d right: %.1f%%%s" % (len(rows), right, 100.0 * right / max(1, len(rows)),
                                            ", %d missing on this machine" % missing if missing else ""))


if __name__ == "__main__":
    main()
