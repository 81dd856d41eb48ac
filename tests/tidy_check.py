#!/usr/bin/env python3
"""The C++ sources pass the checks that the repository's .clang-tidy names
(bug-prone patterns, no function over 60 lines), run by clang-tidy-14 on a
build's compile commands: each source of src/, tests/ and bench/ that the
build compiles, and the headers of those folders that they include. The
build's generated tables are not checked. Any finding fails the test, with
its file and line.
    tidy_check.py SOURCE_DIR BUILD_DIR [CLANG_ARG...]
CLANG_ARG goes to clang as it reads each file, as for another target
(--target=x86_64-w64-mingw32 for the MinGW build's sources).

The files go side by side, one per processor. clang reads each as the build
compiles it, but with no compiler warnings of its own (the build's g++ has
those, as errors) and without the tests' precompiled GoogleTest, which is
g++'s: the header is read instead."""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

TIDY = "clang-tidy-14"


def project_commands(source_dir, build_dir):
    """The compile commands of the project's own sources, with g++'s
    precompiled header replaced by the header it holds."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    ours = re.compile(re.escape(source_dir) + r"/(src|tests|bench)/")
    kept = []
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not ours.match(path):
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        unpacked = []
        skip = False
        for k, arg in enumerate(args):
            if skip:
                skip = False
                continue
            if arg == "-include" and k + 1 < len(args) and args[k + 1].endswith("cmake_pch.hxx"):
                unpacked += ["-include", "gtest/gtest.h"]
                skip = True
            elif arg != "-Winvalid-pch":
                unpacked.append(arg)
        kept.append({"directory": entry["directory"], "file": path, "arguments": unpacked})
    return kept


def cross_library_headers(commands, clang_args):
    """For another target, the C++ library's headers as its compiler finds
    them, which clang does not find by itself: the folders of the first
    command's compiler's search list that hold include/c++."""
    if not any(arg.startswith("--target=") for arg in clang_args):
        return []
    compiler = commands[0]["arguments"][0]
    run = subprocess.run([compiler, "-xc++", "-E", "-v", "-"], input="",
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True, check=True)
    folders = [line.strip() for line in run.stderr.splitlines()
               if line.startswith(" ") and "/include/c++" in line]
    if not folders:
        raise SystemExit(f"FAIL: {compiler} names no C++ library headers")
    return ["-nostdinc++"] + [arg for folder in folders for arg in ("-isystem", folder)]


def check(path, commands_dir, header_filter, clang_args):
    """clang-tidy's findings on one file: its status and its words."""
    command = [TIDY, "-p", commands_dir, "--quiet", "--header-filter=" + header_filter,
               "--extra-arg=-Wno-everything"]
    command += ["--extra-arg=" + arg for arg in clang_args]
    run = subprocess.run(command + [path], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, check=False)
    return run.returncode, run.stdout


FINDING = re.compile(r"^\S.*:\d+:\d+: (error|warning): ")
COUNT = re.compile(r"^\d+ (warning|error)s? (and \d+ errors? )?generated\.$")


def new_findings(words, seen):
    """The findings in words not shown before (a header's come once per file
    that includes it), each with the lines that show its place."""
    shown = []
    fresh = True
    for line in words.splitlines(keepends=True):
        if COUNT.match(line.strip()):
            continue
        if FINDING.match(line):
            fresh = line not in seen
            seen.add(line)
        if fresh:
            shown.append(line)
    return "".join(shown)


def processors():
    """How many processors this run may use."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 2


def main():
    source_dir = os.path.realpath(sys.argv[1])
    build_dir = os.path.realpath(sys.argv[2])
    clang_args = sys.argv[3:]
    if subprocess.run(["sh", "-c", "command -v " + TIDY], stdout=subprocess.DEVNULL,
                      check=False).returncode != 0:
        print(f"FAIL: {TIDY} is not installed")
        return 1
    commands = project_commands(source_dir, build_dir)
    if not commands:
        print(f"FAIL: {build_dir}/compile_commands.json names none of the sources")
        return 1
    clang_args = clang_args + cross_library_headers(commands, clang_args)
    header_filter = "^" + re.escape(source_dir) + "/(src|tests|bench)/"
    failed = []
    with tempfile.TemporaryDirectory() as commands_dir:
        with open(os.path.join(commands_dir, "compile_commands.json"), "w",
                  encoding="utf-8") as f:
            json.dump(commands, f)
        files = sorted(entry["file"] for entry in commands)
        print(f"checking {len(files)} files with {TIDY}")
        with concurrent.futures.ThreadPoolExecutor(processors()) as pool:
            runs = pool.map(lambda path: check(path, commands_dir, header_filter, clang_args),
                            files)
            seen = set()
            for path, (status, words) in zip(files, runs):
                if status != 0:
                    failed.append(os.path.relpath(path, source_dir))
                    print(new_findings(words, seen), end="")
    if failed:
        print("FAIL: clang-tidy's findings above, in " + ", ".join(failed))
        return 1
    print("PASS: no finding in any file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
