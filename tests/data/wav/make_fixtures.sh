#!/bin/sh
# Remakes the WAV fixtures whose sizes overstate the file: what sox writes to a
# pipe, a cut copy, and the 0 and 0xFFFFFFFF sizes of streaming writers.
# Each holds 0.1 s of a 440 Hz tone, 8000 Hz mono 16-bit (1600 sample bytes).
set -e
cd "$(dirname "$0")"
sox -n -r 8000 -c 1 -b 16 -t wav - synth 0.1 sine 440 2>/dev/null | cat > piped.wav
sox -n -r 8000 -c 1 -b 16 whole.tmp.wav synth 0.1 sine 440
head -c 1001 whole.tmp.wav > cut.wav  # 957 sample bytes, the last sample cut in half
python3 - whole.tmp.wav <<'PY'
import struct, sys
whole = open(sys.argv[1], 'rb').read()
for name, size in (('zero_sizes.wav', 0), ('max_sizes.wav', 0xFFFFFFFF)):
    b = bytearray(whole)
    struct.pack_into('<I', b, 4, size)
    struct.pack_into('<I', b, 40, size)
    open(name, 'wb').write(b)
PY
rm whole.tmp.wav
