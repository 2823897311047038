#!/usr/bin/env python3
"""Compiles one-line sources with the exact command that builds a room's library (from
compile_commands.json) and checks the include rules of cmake/Rooms.cmake and src/CMakeLists.txt:
an include of a room the library does not link fails to compile, and so does an include of JUCE
in the rooms below the processor. With the same command a source that only asks whether a header
of the room itself can be found must compile, so that a failure means a missing include path and
not a broken command (asking, not including, keeps JUCE's headers from being parsed).

Usage: include_rules_check.py COMPILE_COMMANDS SOURCE_DIR ROOM
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# The rooms whose headers other rooms include, and for each room checked: the rooms it links
# (directly or through a room it links) and whether it may include JUCE. As in src/CMakeLists.txt.
ROOMS_WITH_HEADERS = ["dsp", "spectral", "separation", "filters", "processor", "display", "gl",
                      "editor", "audiofile", "cli"]
RULES = {
    "dsp": ([], False),
    "spectral": (["dsp"], False),
    "separation": (["spectral", "dsp"], False),
    "filters": ([], False),
    "display": ([], False),
    "processor": (["separation", "filters", "spectral", "dsp"], True),
    "gl": (["display"], True),
    "editor": (["processor", "separation", "filters", "spectral", "dsp", "gl", "display"], True),
}
JUCE_HEADER = "juce_core/juce_core.h"


def room_command(entries, source_dir, room):
    """The compiler's arguments for one of the room's sources, without its input and output."""
    folder = os.path.join(source_dir, "src", room) + os.sep
    for entry in entries:
        if entry["file"].startswith(folder) and entry["file"].endswith(".cpp"):
            args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
            kept = []
            skip = False
            for a in args:
                if skip:
                    skip = False
                elif a in ("-o", "-c"):
                    skip = True
                else:
                    kept.append(a)
            return kept, entry["directory"], entry["file"]
    sys.exit(f"no source of src/{room} in the compile commands")


def first_header(source_dir, room):
    folder = os.path.join(source_dir, "src", room)
    headers = sorted(f for f in os.listdir(folder) if f.endswith(".h")) \
        if os.path.isdir(folder) else []
    if not headers:
        sys.exit(f"src/{room} has no header: update the rooms in {__file__}")
    return room + "/" + headers[0]


def compile_source(command, directory, text):
    """(compiled, compiler messages) for a source holding text."""
    with tempfile.TemporaryDirectory() as tmp:
        probe = os.path.join(tmp, "probe.cpp")
        with open(probe, "w") as f:
            f.write(text)
        run = subprocess.run(command + ["-fsyntax-only", probe], cwd=directory,
                             capture_output=True, text=True)
        return run.returncode == 0, run.stderr


def main():
    compile_commands, source_dir, room = sys.argv[1:4]
    with open(compile_commands) as f:
        entries = json.load(f)
    linked, may_include_juce = RULES[room]
    command, directory, source = room_command(entries, source_dir, room)
    print(f"{room}: the command of {os.path.relpath(source, source_dir)}")

    failures = []
    own = first_header(source_dir, room)
    compiled, messages = compile_source(
        command, directory, f"#if !__has_include(<{own}>)\n#error not found\n#endif\n")
    if not compiled:
        failures.append(f"its own {own} is not found:\n{messages}")

    forbidden = [first_header(source_dir, r) for r in ROOMS_WITH_HEADERS
                 if r != room and r not in linked]
    if not may_include_juce:
        forbidden.append(JUCE_HEADER)
    for header in forbidden:
        compiled, messages = compile_source(command, directory, f"#include <{header}>\n")
        if compiled:
            failures.append(f"{header} compiles, though {room} must not reach it")
        # gcc's words for a missing header, then clang's.
        elif not any(f"{header}{said}" in messages
                     for said in (": No such file or directory", "' file not found")):
            failures.append(f"{header} fails for another reason than a missing path:\n{messages}")
        else:
            print(f"  {header}: not found, as it must be")

    for failure in failures:
        print(f"FAIL {room}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
