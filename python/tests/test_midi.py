"""harborlark.midi against mido's reading of the same files and the tool's midi info and resave."""
import io
import json
import struct

import mido
import pytest

from harborlark import midi
from conftest import run_tool, tool_complaint


def running_status_file():
    """A type-0 file in running status, with a sysex and a note-on of velocity 0 as its note-off."""
    events = bytes([0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  # tempo 500000
                    0x00, 0xC0, 0x10,
                    0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7,
                    0x00, 0x90, 0x3C, 0x64, 0x60, 0x40, 0x50, 0x60, 0x3C, 0x00, 0x00, 0x40, 0x00,
                    0x10, 0xE0, 0x00, 0x48, 0x00, 0xFF, 0x2F, 0x00])
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(events)) + events


def mido_file():
    song = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor, piano = mido.MidiTrack(), mido.MidiTrack()
    song.tracks += [conductor, piano]
    conductor += [mido.MetaMessage("track_name", name="Tempo"), mido.MetaMessage("set_tempo", tempo=500000),
                  mido.MetaMessage("time_signature", numerator=3, denominator=4),
                  mido.MetaMessage("set_tempo", tempo=400000, time=960)]
    piano += [mido.MetaMessage("track_name", name="Piano"), mido.Message("program_change", program=5, channel=2),
              mido.Message("sysex", data=[1, 2, 3]), mido.Message("control_change", control=7, value=100, channel=2)]
    for i in range(40):
        piano += [mido.Message("note_on", note=60 + i % 12, velocity=90, channel=2, time=55),
                  mido.Message("note_off", note=60 + i % 12, velocity=0, channel=2, time=200 + i)]
    piano += [mido.Message("pitchwheel", pitch=100, channel=2, time=10), mido.Message("aftertouch", value=3, channel=2)]
    out = io.BytesIO()
    song.save(file=out)
    return out.getvalue()


@pytest.fixture(scope="module")
def midi_files(tmp_path_factory):
    d = tmp_path_factory.mktemp("midi")
    files = {"made_by_mido.mid": mido_file(), "running_status.mid": running_status_file()}
    smf = files["made_by_mido.mid"]
    data = b"data" + struct.pack("<I", len(smf)) + smf
    files["wrapped.rmi"] = b"RIFF" + struct.pack("<I", 4 + len(data)) + b"RMID" + data
    for name, content in files.items():
        (d / name).write_bytes(content)
    return {name: d / name for name in files}


def meta_data(raw):
    """Type and data of a meta event's bytes (FF type length data)."""
    at = 2
    while raw[at] & 0x80:
        at += 1
    return bytes([raw[1]]) + bytes(raw[at + 1:])


def mido_view(path):
    """What the song model should keep of each track, as (tick, data) sorted, and the time in ms
    of each tick by the tempo map."""
    song = mido.MidiFile(path)
    tempi = []
    tracks = []
    for track in song.tracks:
        tick, kept = 0, []
        for message in track:
            tick += message.time
            if message.type in ("sysex", "end_of_track"):
                continue
            kept.append((tick, meta_data(message.bytes()) if message.is_meta else bytes(message.bytes())))
            if message.type == "set_tempo":
                tempi.append((tick, message.tempo))
        tracks.append(sorted(kept))
    tempi.sort()

    def ms(tick):
        seconds, last, tempo = 0.0, 0, 600000  # the library's tempo before the first: 100 bpm
        for at, value in tempi:
            if at > tick:
                break
            seconds += mido.tick2second(at - last, song.ticks_per_beat, tempo)
            last, tempo = at, value
        return 1000 * (seconds + mido.tick2second(tick - last, song.ticks_per_beat, tempo))

    return song, tracks, ms


@pytest.mark.parametrize("name", ["made_by_mido.mid", "running_status.mid", "wrapped.rmi"])
def test_load_keeps_what_mido_reads_and_the_tool_describes(midi_files, name):
    path = midi_files[name]
    song = midi.load(path)
    reference, tracks, ms = mido_view(midi_files["made_by_mido.mid"] if name == "wrapped.rmi" else path)
    assert (song.format, song.division) == (reference.type, reference.ticks_per_beat)
    assert [sorted((e.tick, e.data) for e in track) for track in song.tracks] == tracks
    for track in song.tracks:
        for event in track:
            assert abs(event.time_ms - ms(event.tick)) <= 1, event
    described = json.loads(run_tool("midi", "info", path, "--json").stdout)
    assert [t.name for t in song.tracks] == [t["name"] for t in described["tracks"]]
    assert [t.channel for t in song.tracks] == [t["channel"] for t in described["tracks"]]
    kinds = [{k: [e.kind for e in t].count(k) for k in {e.kind for e in t}} for t in song.tracks]
    assert kinds == [t["events"] for t in described["tracks"]]
    assert [list(entry) for entry in song.tempo_map] == [list(e.values()) for e in described["tempo_map"]]
    assert all(t.device == -1 for t in song.tracks)
    assert midi.load(path.read_bytes()).tracks[-1].events == song.tracks[-1].events
    with open(path, "rb") as f:
        assert len(midi.load(f).tracks) == len(song.tracks)


def test_save_writes_what_the_tools_resave_writes(midi_files, tmp_path):
    for name, path in midi_files.items():
        saved, resaved = tmp_path / f"saved-{name}", tmp_path / f"resaved-{name}"
        midi.load(path).save(saved)
        run_tool("midi", "resave", path, resaved)
        assert saved.read_bytes() == resaved.read_bytes(), name
        assert mido_view(saved)[1] == mido_view(resaved)[1]
    with pytest.raises(OSError):
        midi.load(midi_files["running_status.mid"]).save(tmp_path / "no" / "such.mid")


def test_unreadable_files_raise_the_tools_texts(midi_files, tmp_path):
    whole = midi_files["made_by_mido.mid"].read_bytes()
    foreign = whole[:14] + b"XFIH" + (4).to_bytes(4, "big") + bytes(4) + whole[14:]  # a chunk that is no track
    for name, content in {"words.mid": b"no MIDI here at all", "cut.mid": whole[:len(whole) - 40],
                          "foreign.mid": foreign}.items():
        path = tmp_path / name
        path.write_bytes(content)
        with pytest.raises(midi.FormatError) as raised:
            midi.load(path)
        assert str(raised.value) == tool_complaint("midi info", path)
        assert isinstance(raised.value, ValueError)
    with pytest.raises(FileNotFoundError):
        midi.load(tmp_path / "missing.mid")
