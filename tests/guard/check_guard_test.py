#!/usr/bin/env python3
"""scripts/check-guard on a miniature tree: it passes guarded C definitions and C++ code, names
each unguarded C definition however its C linkage is written, checks a source that the build
does not compile as well, and fails on a source of the build that does not parse. Usage:
check_guard_test.py CHECK_GUARD GUARD_H"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HEADER = """#pragma once
#ifdef __cplusplus
extern "C" {
#endif
int from_header(void);
int guarded_from_header(void);
#ifdef __cplusplus
}
#endif
"""

PRELUDE = """#include "common/guard.h"
#include "lib/lib.h"

namespace {
int helper() { return 5; }
}
"""

# Each passes: one hl::guarded call is the whole body, or the function has C++ linkage.
GUARDED = PRELUDE + """extern "C" int guarded_value(int x) { return hl::guarded(-1, [&] { return x * 2; }); }
extern "C" void guarded_void(int *p) {
    hl::guarded([&] { *p = 1; });
}
extern "C" int guarded_codes(void) { return hl::guarded<int>(1, 2, [] { return 0; }); }
int guarded_from_header(void) { return hl::guarded(0, [] { return 3; }); }
int cplusplus_function(void) { return helper(); }
"""

# name: its definition. Each must be reported by name.
UNGUARDED = {
    "plain": 'extern "C" int plain(int x) { return x; }\n',
    "in_block": 'extern "C" {\nint in_block(void) { return 1; }\n}\n',
    "from_header": "int from_header(void) { return 2; }\n",
    "by_macro": '#define EXPORT extern "C"\nEXPORT void by_macro(void) {}\n',
    "hand_caught": ('extern "C" int hand_caught(void) {\n    try {\n        return helper();\n'
                    '    } catch (...) {\n        return -1;\n    }\n}\n'),
    "checked_first": ('extern "C" int checked_first(int *p) {\n    if (p == nullptr) return -1;\n'
                      '    return hl::guarded(-1, [&] { return *p; });\n}\n'),
    "own_guard": ('namespace mine {\ntemplate <class F>\nint guarded(int, F &&body) { return body(); }\n}\n'
                  'extern "C" int own_guard(void) { return mine::guarded(0, [] { return 1; }); }\n'),
    "callback": 'extern "C" {\nstatic void callback(void *) {}\nvoid (*use_callback)(void *) = callback;\n}\n',
    "guard_and_more": ('extern "C" void guard_and_more(int *p) {\n    hl::guarded([&] { *p = 1; });\n'
                       '    *p += 1;\n}\n'),
}

# Not library code: never checked.
OUTSIDE = {"tests/host.cpp": 'extern "C" int host(void) { return 0; }\n',
           "lib/examples/example.cpp": 'extern "C" int example(void) { return 0; }\n'}


def write(root, path, text):
    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
    with open(os.path.join(root, path), "w") as f:
        f.write(text)


def make_tree(root, guard_h, unguarded=None):
    os.makedirs(os.path.join(root, "common"))
    shutil.copy(guard_h, os.path.join(root, "common/guard.h"))
    write(root, "lib/lib.h", HEADER)
    write(root, "lib/guarded.cpp", GUARDED)
    for path, text in OUTSIDE.items():
        write(root, path, text)
    if unguarded is not None:
        write(root, "lib/unguarded.cpp", PRELUDE + unguarded)
    # Parsed on its own, as the web module is; and a part that this build leaves out, which
    # does not parse on its own.
    body = "{ return 0; }" if unguarded is not None else "{ return hl::guarded(0, [] { return 1; }); }"
    write(root, "lib/not_built.cpp", PRELUDE + 'extern "C" int not_built(void) ' + body + "\n")
    write(root, "lib/left_out.cpp", '#include <missing/header.h>\nextern "C" int left_out(void) { return 0; }\n')
    build = os.path.join(root, "build")
    os.makedirs(build)
    commands = []
    for name in ("guarded.cpp", "unguarded.cpp"):
        source = os.path.join(root, "lib", name)
        commands.append({"directory": build, "file": source,
                         "command": f"clang++ -std=c++20 -I{root} -Wall -Werror -c {source}"})
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(commands, f)
    return build


def check(checker, root, build):
    run = subprocess.run([checker, root, build], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    checker, guard_h = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        clean = os.path.join(scratch, "clean")
        code, output = check(checker, clean, make_tree(clean, guard_h))
        if code != 0 or "note: lib/left_out.cpp is not compiled by this build" not in output:
            failures.append(f"the guarded tree: exit {code}, expected 0 and a note of the left-out part:\n{output}")

        breached = os.path.join(scratch, "breached")
        code, output = check(checker, breached, make_tree(breached, guard_h, "".join(UNGUARDED.values())))
        reported = {line.split(": ")[1].split()[0] for line in output.splitlines()
                    if line.startswith("lib/unguarded.cpp:")}
        if code != 1:
            failures.append(f"unguarded definitions: exit {code}, expected 1:\n{output}")
        if not any(line.startswith("lib/not_built.cpp:") and "not_built" in line for line in output.splitlines()):
            failures.append(f"the source that the build does not compile is unchecked:\n{output}")
        if reported != set(UNGUARDED):
            failures.append(f"missed {sorted(set(UNGUARDED) - reported)}, "
                            f"wrongly reported {sorted(reported - set(UNGUARDED))}:\n{output}")

        broken = os.path.join(scratch, "broken")
        code, output = check(checker, broken, make_tree(broken, guard_h, "int broken( {\n"))
        if code != 2 or "lib/unguarded.cpp: cannot be parsed" not in output:
            failures.append(f"a source that does not parse: exit {code}, expected 2:\n{output}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"check-guard reports all {len(UNGUARDED)} unguarded shapes and passes the guarded ones")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
