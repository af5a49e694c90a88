#!/usr/bin/env python3
"""The LBR codec stands without the device layer: libhllbr needs only the C and C++ runtime and
libm; qsaelbr and the GStreamer plugin reach no sound-device library through it, and qsadlbr
wraps it instead of holding a codec of its own.
Usage: codec_dependencies_test.py HLLBR QSAELBR QSADLBR [PLUGIN]"""
import re
import subprocess
import sys

RUNTIME = re.compile(r"^(libc|libm|libstdc\+\+|libgcc_s|ld-linux[-\w]*|lib[at]san|libubsan)\.so")
GSTREAMER = re.compile(r"^lib(gst[\w.-]*|gobject-2\.0|glib-2\.0)\.so")
CODEC = "libhllbr.so.0"


def needed(path):
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def defined(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main():
    hllbr, qsaelbr, qsadlbr = sys.argv[1:4]
    plugin = sys.argv[4] if len(sys.argv) > 4 else None
    faults = []

    def only(path, allowed, what):
        extra = [lib for lib in needed(path) if not any(a(lib) for a in allowed)]
        print(f"{path}: NEEDED {len(needed(path))}: {' '.join(needed(path))}")
        if extra:
            faults.append(f"{path} needs {', '.join(extra)} beyond {what}")

    is_codec = lambda lib: lib == CODEC  # noqa: E731
    only(hllbr, [RUNTIME.match], "the runtime")
    only(qsaelbr, [RUNTIME.match, is_codec], "the runtime and the codec library")
    if plugin:
        only(plugin, [RUNTIME.match, GSTREAMER.match, is_codec], "GStreamer, the runtime and the codec library")
    if CODEC not in needed(qsadlbr):
        faults.append(f"{qsadlbr} does not use the codec library")
    copies = {name for name in defined(qsadlbr) | defined(qsaelbr) if name.startswith(("lbr_decoder_", "lbr_encoder_"))}
    if copies:
        faults.append(f"the wrappers define the codec's objects themselves: {', '.join(sorted(copies))}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
