#!/usr/bin/env bash
# The sound libraries are opened only when a device needs them. Usage:
#   loaded_libraries_test.sh BUILD_DIR          file work and wave playback load none they do not use
#   loaded_libraries_test.sh BUILD_DIR devices  under the private servers, the devices are still found and played
set -euo pipefail
build=$1 mode=${2:-files}
tool=$build/cli/harborlark

if [[ $mode == devices ]]; then
  # The default backend reaches the PulseAudio server itself; PortAudio reaches it through ALSA.
  listed=$(env -u HARBORLARK_AUDIO "$tool" devices)
  grep -q '0: Harborlark-Sink' <<<"$listed" || { echo "pulse: no server sink in:" >&2; echo "$listed" >&2; exit 1; }
  grep -q '0: Harborlark-Source' <<<"$listed" || { echo "pulse: no server source in:" >&2; echo "$listed" >&2; exit 1; }
  listed=$(HARBORLARK_AUDIO=portaudio "$tool" devices)
  grep -q '[0-9]: pulse' <<<"$listed" || { echo "portaudio: no ALSA pulse device in:" >&2; echo "$listed" >&2; exit 1; }

  # RtMidi finds a JACK MIDI input as an output device, and a song's notes reach it.
  scratch=$(mktemp -d)
  jack_midi_dump >"$scratch/dump" 2>&1 &
  dump=$!
  trap 'kill $dump 2>/dev/null; rm -rf "$scratch"' EXIT
  for _ in $(seq 50); do
    listed=$("$tool" devices)
    grep -q '1: midi-monitor:input' <<<"$listed" && break
    sleep 0.1
  done
  grep -q '1: midi-monitor:input' <<<"$listed" || { echo "no JACK MIDI port in:" >&2; echo "$listed" >&2; exit 1; }
  # Two notes, a quarter each at 96 ticks a quarter.
  printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\24\0\220\74\144\140\200\74\0\0\220\100\144\140\200\100\0\0\377\57\0' \
    >"$scratch/two.mid"
  "$tool" midi play -q --device 1 "$scratch/two.mid" </dev/null
  sleep 0.5
  grep -q '90 40 64 note on' "$scratch/dump" || { echo "the notes did not reach JACK:" >&2; cat "$scratch/dump" >&2; exit 1; }
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sox -n -r 8000 -c 1 -b 16 "$scratch/tone.wav" synth 1 sine 440
"$tool" encode -q "$scratch/tone.wav" "$scratch/tone.lbr"

# What the loader opened for a command, one file name a line.
loaded() {
  (cd "$scratch" && LD_DEBUG=files "$@" 2>&1 >/dev/null) | grep -o 'file=[^ ]*' | sed 's|.*/||' | sort -u
}

# Expects that the command loads none of the named libraries.
expect_none() {
  local pattern=$1
  shift
  local files
  files=$(loaded "$@")
  # The check means something only if the loader reported what it loaded.
  grep -q 'libhlplatform' <<<"$files" || { echo "LD_DEBUG reported no libraries for $*" >&2; exit 1; }
  if grep -E "$pattern" <<<"$files" >&2; then
    echo "^ loaded by: $*" >&2
    exit 1
  fi
}

sound_libraries='libportaudio|libpulse|librtmidi|libjack|libasound|libfluidsynth'
# Whatever the environment chooses: file work touches no device.
for audio in "" pulse portaudio; do
  export HARBORLARK_AUDIO=$audio
  expect_none "$sound_libraries" "$tool" --version
  expect_none "$sound_libraries" "$tool" decode tone.lbr out.wav
  expect_none "$sound_libraries" "$tool" info tone.lbr
  expect_none "$sound_libraries" "$tool" encode tone.wav again.lbr
done
# Playing wave audio opens no MIDI synthesizer and no MIDI device stack.
HARBORLARK_AUDIO=virtual expect_none 'libfluidsynth|librtmidi' "$tool" play -q "$scratch/tone.wav"
