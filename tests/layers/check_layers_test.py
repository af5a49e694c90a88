#!/usr/bin/env python3
"""scripts/check-layers on a miniature tree of four layers: it passes the tree as it is (with
the legal link of midi to a static piece of common/) and finds each breach written into a
copy of it, however the breach is written. Usage: check_layers_test.py CHECK_LAYERS"""
import os
import shutil
import subprocess
import sys
import tempfile

TREE = {
    "CMakeLists.txt": """cmake_minimum_required(VERSION 3.25)
project(mini LANGUAGES CXX)
foreach(dir common platform midi engine)
  add_subdirectory(${dir})
endforeach()
""",
    # hl_library writes the public headers of each library into exports/.
    "common/CMakeLists.txt": "add_library(hlmpegstream STATIC mpeg_stream.cpp)\n",
    "common/mpeg_stream.cpp": '#include "common/mpeg_stream.h"\n',
    "common/mpeg_stream.h": "#pragma once\n",
    "platform/CMakeLists.txt": """add_library(hlplatform SHARED loop.cpp)
target_include_directories(hlplatform PUBLIC ${PROJECT_SOURCE_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/exports/hlplatform.txt "headers ${CMAKE_CURRENT_SOURCE_DIR}/types.h\\n")
""",
    "platform/loop.cpp": '#include "platform/types.h"\n#include "platform/internal.h"\n',
    "platform/types.h": "#pragma once\n",
    "platform/internal.h": "#pragma once\n",
    "midi/CMakeLists.txt": """include(sources.cmake)
add_library(hlmidi SHARED ${midi_sources})
target_link_libraries(hlmidi PRIVATE hlplatform hlmpegstream)
""",
    "midi/sources.cmake": "set(midi_sources song.cpp)\n",
    "midi/song.cpp": '#include "platform/types.h"\n#include "common/mpeg_stream.h"\n',
    "engine/CMakeLists.txt": """add_library(hlsound_files STATIC recording_files.cpp)
add_library(hlsound SHARED player.cpp)
target_link_libraries(hlsound PRIVATE hlplatform hlsound_files)
file(WRITE ${PROJECT_BINARY_DIR}/exports/hlsound.txt "headers ${CMAKE_CURRENT_SOURCE_DIR}/hlsound.h\\n")
""",
    "engine/player.cpp": '#include "engine/hlsound.h"\n#include "engine/recording_files.h"\n',
    "engine/hlsound.h": "#pragma once\n",
    "engine/recording_files.cpp": "",
    "engine/recording_files.h": "#pragma once\n",
}

# name: (file, text appended to it, what the report names)
BREACHES = {
    "an include of a forbidden layer": ("platform/loop.cpp", "#include <engine/hlsound.h>\n",
                                        "platform must not include engine/hlsound.h"),
    "the same include by a relative path": ("platform/loop.cpp", '#include "../engine/hlsound.h"\n',
                                            "platform must not include ../engine/hlsound.h"),
    "a link written in another folder": ("engine/CMakeLists.txt",
                                         "target_link_libraries(hlmidi PRIVATE hlsound)\n",
                                         "hlmidi (midi) must not link hlsound (engine)"),
    "a link through a variable": ("midi/CMakeLists.txt", "set(extra hlsound)\ntarget_link_libraries(hlmidi PRIVATE ${extra})\n",
                                  "hlmidi (midi) must not link hlsound (engine)"),
    "target_sources from another folder": ("engine/CMakeLists.txt",
                                           "target_sources(hlmidi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/player.cpp)\n",
                                           "hlmidi (midi) must not compile engine/player.cpp"),
    "an engine source in a source list": ("midi/sources.cmake",
                                          "list(APPEND midi_sources ${PROJECT_SOURCE_DIR}/engine/player.cpp)\n",
                                          "hlmidi (midi) must not compile engine/player.cpp"),
    "another library's internal header": ("midi/song.cpp", '#include "platform/internal.h"\n',
                                          "platform/internal.h is internal to platform"),
    "a new top-level folder": ("extras/CMakeLists.txt", "add_library(extras STATIC x.cpp)\n",
                               "extras/: a folder that no layer rule names"),
}


def write_tree(root, extra=None):
    files = dict(TREE)
    if extra:
        path, text, _ = extra
        files[path] = files.get(path, "") + text
        if path.startswith("extras/"):
            files["extras/x.cpp"] = ""
            files["CMakeLists.txt"] += "add_subdirectory(extras)\n"
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def check(checker, root):
    run = subprocess.run([checker, root, os.path.join(root, "build-layers")], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    checker = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        clean = os.path.join(scratch, "clean")
        write_tree(clean)
        code, output = check(checker, clean)
        if code != 0:
            failures.append(f"the clean tree fails:\n{output}")
        for name, breach in BREACHES.items():
            root = os.path.join(scratch, name.replace(" ", "_").replace("'", ""))
            write_tree(root, breach)
            code, output = check(checker, root)
            if code != 1 or breach[2] not in output:
                failures.append(f"{name}: exit {code}, expected a report of \"{breach[2]}\":\n{output}")
            shutil.rmtree(root)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"check-layers finds all {len(BREACHES)} breaches and passes the clean tree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
