#!/usr/bin/env python3
"""Holds the manual pages, the docs and the exporter's --help together.

Every option and format that `voruvezirud-export --help` lists must be in its
manual page's OPTIONS and in the docs for the exporter, and the manual page
may list no option that --help lacks. Each program's exit statuses must be
the same in its manual page, in its docs and, for the exporter, in --help.

    docs_match.py SOURCE_DIR EXPORTER...
"""
import re
import subprocess
import sys
from pathlib import Path

source = Path(sys.argv[1])
exporter = sys.argv[2:]
docs = source / "docs"
failures = []


def fail(what):
    failures.append(what)


def man_section(page, name):
    """The text of a section of an scdoc page, up to the next heading."""
    text = (docs / page).read_text(encoding="utf-8")
    match = re.search(r"^# " + re.escape(name) + r"\n(.*?)(?=^# |\Z)", text,
                      re.M | re.S)
    if not match:
        fail(f"{page} has no section {name}")
        return ""
    return match.group(1)


def md_section(doc, heading):
    """The text of a docs file's section, up to the next heading of its level."""
    text = (docs / doc).read_text(encoding="utf-8")
    match = re.search(r"^## " + re.escape(heading) + r"\n(.*?)(?=^## |\Z)",
                      text, re.M | re.S)
    if not match:
        fail(f"{doc} has no section '## {heading}'")
        return ""
    return match.group(1)


def man_statuses(page):
    return set(re.findall(r"^\*(\d+)\*$", man_section(page, "EXIT STATUS"), re.M))


def md_statuses(doc, heading):
    return set(re.findall(r"^- `(\d+)`:", md_section(doc, heading), re.M))


def same(what, sets):
    """Fails unless every named set is the same."""
    values = list(sets.values())
    if any(v != values[0] for v in values):
        shown = "; ".join(f"{name}: {' '.join(sorted(v)) or 'none'}"
                          for name, v in sets.items())
        fail(f"{what} differ: {shown}")


help_text = subprocess.run(exporter + ["--help"], capture_output=True,
                           text=True, check=True).stdout
help_options = set(re.findall(r"^\s+(?:-\w,)?(--[a-z][a-z0-9-]*)", help_text, re.M))
formats_match = re.search(r"--format \w+:\{([^}]*)\}", help_text)
help_formats = set(formats_match.group(1).split(",")) if formats_match else set()
if not help_options or not help_formats:
    fail("could not read the options and formats from --help")

export_page = "voruvezirud-export.1.scd"
man_options_text = man_section(export_page, "OPTIONS")
man_options = set(re.findall(r"^\*(--[a-z][a-z0-9-]*)\*", man_options_text, re.M))
exporter_docs = "\n".join((docs / doc).read_text(encoding="utf-8")
                          for doc in ("exporting.md", "fhir.md"))

for option in sorted(help_options):
    if option not in man_options:
        fail(f"{option}, in --help, is not in the OPTIONS of {export_page}")
    if not re.search(r"`" + re.escape(option) + r"[` =]", exporter_docs):
        fail(f"{option}, in --help, is in neither docs/exporting.md nor docs/fhir.md")
for option in sorted(man_options - help_options):
    fail(f"{option}, in the OPTIONS of {export_page}, is not in --help")
for name in sorted(help_formats):
    if not re.search(r"\*" + re.escape(name) + r"\*", man_options_text):
        fail(f"the format {name}, in --help, is not in the OPTIONS of {export_page}")
    if f"`--format {name}`" not in exporter_docs:
        fail(f"the format {name}, in --help, has no `--format {name}` in the docs")

footer = re.search(r"^Exit status: (.*)$", help_text, re.M)
help_statuses = set(re.findall(r"(?:^|; )(\d+) ", footer.group(1))) if footer else set()
same("the exit statuses of voruvezirud-export", {
    export_page: man_statuses(export_page),
    "docs/exporting.md": md_statuses("exporting.md", "Exit status of voruvezirud-export"),
    "--help": help_statuses,
})
same("the exit statuses of voruvezirud", {
    "voruvezirud.1.scd": man_statuses("voruvezirud.1.scd"),
    "docs/interviewing.md": md_statuses("interviewing.md", "Exit status of voruvezirud"),
})

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"options {' '.join(sorted(help_options))}, formats "
      f"{' '.join(sorted(help_formats))} and exit statuses agree")
