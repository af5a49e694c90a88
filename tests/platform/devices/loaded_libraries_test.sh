#!/usr/bin/env bash
# Playing wave audio loads no MIDI synthesizer: FluidSynth and what it needs are
# opened only when a MIDI device is. Usage: loaded_libraries_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
loaded=$(HARBORLARK_AUDIO=virtual LD_DEBUG=files "$build/cli/harborlark" play -q \
  "$source/tests/data/wav/piped.wav" 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u)
# The check below means something only if the loader reported what it loaded.
grep -q 'libhlplatform' <<<"$loaded" || { echo "LD_DEBUG reported no libraries" >&2; exit 1; }
if grep -q 'libfluidsynth' <<<"$loaded"; then
  echo "playing a WAV file loaded FluidSynth:" >&2
  echo "$loaded" >&2
  exit 1
fi
