#!/usr/bin/env python3
"""The Python package against the libraries Python users reach for: read of a 1-hour LBR
recording against soundfile.read of the same audio as FLAC and as WAV, and midi.load against
mido.MidiFile. Writes the medians as a Google Benchmark JSON file for scripts/bench's table.

Usage: python_bench.py BUILD_DIR RUNS OUT_JSON (run with /usr/bin/python3)"""
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

build, runs, out_json = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path.insert(0, os.path.join(build, "python"))
os.environ.setdefault("HARBORLARK_DATA_DIR", os.path.join(build, "data"))

import mido  # noqa: E402
import soundfile  # noqa: E402

import harborlark  # noqa: E402
from harborlark import midi  # noqa: E402

tool = os.path.join(build, "cli", "harborlark")


def median_ms(work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def big_song():
    """A type-1 song of 16 tracks with 12,000 notes each and tempo changes."""
    song = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=500000 - 1000 * i, time=1920) for i in range(200)])
    song.tracks.append(conductor)
    for channel in range(16):
        track = mido.MidiTrack([mido.MetaMessage("track_name", name=f"part {channel}")])
        for i in range(12000):
            track.append(mido.Message("note_on", channel=channel, note=40 + i % 40, velocity=80, time=60))
            track.append(mido.Message("note_off", channel=channel, note=40 + i % 40, velocity=0, time=60))
        song.tracks.append(track)
    data = io.BytesIO()
    song.save(file=data)
    return data.getvalue()


with tempfile.TemporaryDirectory() as scratch:
    minute = os.path.join(scratch, "minute.lbr")
    subprocess.run([tool, "-q", "encode", os.path.join(build, "bench", "speech.wav"), minute], check=True)
    with open(minute, "rb") as f:
        recording = f.read()
    hour = os.path.join(scratch, "hour.lbr")
    with open(hour, "wb") as f:
        f.write(recording + recording[32:] * 59)
    wav, flac = os.path.join(scratch, "hour.wav"), os.path.join(scratch, "hour.flac")
    subprocess.run([tool, "-q", "decode", hour, wav], check=True)
    subprocess.run([tool, "-q", "decode", hour, flac], check=True)
    figures = {
        "read_1h/harborlark_lbr": median_ms(lambda: harborlark.read(hour)),
        "read_1h/soundfile_flac": median_ms(lambda: soundfile.read(flac, dtype="int16")),
        "read_1h/soundfile_wav": median_ms(lambda: soundfile.read(wav, dtype="int16")),
    }
    song = os.path.join(scratch, "song.mid")
    with open(song, "wb") as f:
        f.write(big_song())
    figures["midi_load/harborlark"] = median_ms(lambda: midi.load(song))
    figures["midi_load/harborlark_with_events"] = median_ms(lambda: [t.events for t in midi.load(song).tracks])
    figures["midi_load/mido"] = median_ms(lambda: mido.MidiFile(song))

benchmarks = [{"run_name": name, "aggregate_name": "median", "real_time": ms, "time_unit": "ms"}
              for name, ms in figures.items()]
benchmarks.append({"run_name": "read_1h/ratios", "aggregate_name": "median",
                   "flac_over_lbr": figures["read_1h/soundfile_flac"] / figures["read_1h/harborlark_lbr"],
                   "wav_over_lbr": figures["read_1h/soundfile_wav"] / figures["read_1h/harborlark_lbr"]})
benchmarks.append({"run_name": "midi_load/speed-up over mido", "aggregate_name": "median",
                   "load": figures["midi_load/mido"] / figures["midi_load/harborlark"],
                   "load_with_events": figures["midi_load/mido"] / figures["midi_load/harborlark_with_events"]})
with open(out_json, "w") as f:
    json.dump({"benchmarks": benchmarks}, f, indent=1)
for b in benchmarks:
    print(b, file=sys.stderr)
