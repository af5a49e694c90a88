"""Writes a few Standard MIDI Files with mido, for the reader's tests.

Usage: make_midi_files.py OUTPUT_DIR
"""
import os
import struct
import sys

import mido


def song_format1(path):
    """Three tracks: tempo map and meta events, a melody with running status, drums."""
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage('track_name', name='Conductor', time=0))
    conductor.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
    conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    conductor.append(mido.MetaMessage('set_tempo', tempo=750000, time=1920))
    conductor.append(mido.MetaMessage('end_of_track', time=0))
    mid.tracks.append(conductor)

    melody = mido.MidiTrack()
    melody.append(mido.MetaMessage('track_name', name='Melody', time=0))
    melody.append(mido.Message('program_change', channel=1, program=40, time=0))
    melody.append(mido.Message('control_change', channel=1, control=7, value=90, time=0))
    for i, note in enumerate([60, 62, 64, 65, 67, 69, 71, 72]):
        melody.append(mido.Message('note_on', channel=1, note=note, velocity=80 + i, time=0 if i == 0 else 10))
        melody.append(mido.Message('note_on', channel=1, note=note, velocity=0, time=230))
    melody.append(mido.Message('pitchwheel', channel=1, pitch=1000, time=5))
    melody.append(mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=0))
    melody.append(mido.MetaMessage('end_of_track', time=0))
    mid.tracks.append(melody)

    drums = mido.MidiTrack()
    for i in range(32):
        drums.append(mido.Message('note_on', channel=9, note=36 + (i % 3), velocity=100, time=0 if i == 0 else 60))
        drums.append(mido.Message('note_off', channel=9, note=36 + (i % 3), velocity=64, time=60))
    drums.append(mido.Message('aftertouch', channel=9, value=30, time=0))
    drums.append(mido.MetaMessage('end_of_track', time=0))
    mid.tracks.append(drums)
    mid.save(path)


def song_format0(path):
    """One track, chords overlapping on several channels, lyrics and a key signature."""
    mid = mido.MidiFile(type=0, ticks_per_beat=96)
    track = mido.MidiTrack()
    track.append(mido.MetaMessage('key_signature', key='G', time=0))
    track.append(mido.MetaMessage('set_tempo', tempo=400000, time=0))
    for bar in range(16):
        chord = [48 + bar % 5, 52 + bar % 5, 55 + bar % 5]
        for j, note in enumerate(chord):
            track.append(mido.Message('note_on', channel=j, note=note, velocity=70, time=0 if j else 24))
        track.append(mido.MetaMessage('lyrics', text='la', time=0))
        track.append(mido.Message('control_change', channel=0, control=64, value=127, time=12))
        for j, note in enumerate(chord):
            track.append(mido.Message('note_off', channel=j, note=note, velocity=0, time=60 if j == 0 else 0))
    track.append(mido.MetaMessage('end_of_track', time=0))
    mid.tracks.append(track)
    mid.save(path)


def sequencer_habits(plain_path, running_path, rmid_path):
    """One song three ways: as mido writes it; byte by byte with a data byte right
    after a meta and a system-exclusive event continuing the channel status, as
    common sequencers write; and wrapped in a RIFF "RMID" file whose "data" chunk
    is followed by an INFO list."""
    mid = mido.MidiFile(type=0, ticks_per_beat=96)
    track = mido.MidiTrack()
    track.append(mido.Message('program_change', channel=2, program=5, time=0))
    track.append(mido.Message('note_on', channel=2, note=60, velocity=100, time=0))
    track.append(mido.MetaMessage('lyrics', text='la', time=0))
    track.append(mido.Message('note_on', channel=2, note=60, velocity=0, time=96))
    track.append(mido.Message('sysex', data=[0x7E, 0x7F], time=0))
    track.append(mido.Message('note_on', channel=2, note=64, velocity=80, time=0))
    track.append(mido.MetaMessage('marker', text='x', time=0))
    track.append(mido.Message('note_on', channel=2, note=64, velocity=0, time=96))
    track.append(mido.MetaMessage('end_of_track', time=0))
    mid.tracks.append(track)
    mid.save(plain_path)

    body = bytes([0x00, 0xC2, 0x05, 0x00, 0x92, 0x3C, 0x64,
                  0x00, 0xFF, 0x05, 0x02, ord('l'), ord('a'),
                  0x60, 0x3C, 0x00,                      # running status after the meta event
                  0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,
                  0x00, 0x40, 0x50,                      # and after the system-exclusive event
                  0x00, 0xFF, 0x06, 0x01, ord('x'),
                  0x60, 0x40, 0x00,
                  0x00, 0xFF, 0x2F, 0x00])
    header = b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96)
    with open(running_path, 'wb') as f:
        f.write(header + b'MTrk' + struct.pack('>I', len(body)) + body)

    with open(plain_path, 'rb') as f:
        smf = f.read()

    def chunk(tag, data):
        return tag + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')

    info = b'INFO' + chunk(b'INAM', b'Song\0')
    form = b'RMID' + chunk(b'data', smf) + chunk(b'LIST', info)
    with open(rmid_path, 'wb') as f:
        f.write(chunk(b'RIFF', form))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    song_format1(os.path.join(out, 'three_tracks.mid'))
    song_format0(os.path.join(out, 'chords.mid'))
    sequencer_habits(os.path.join(out, 'plain.mid'), os.path.join(out, 'running_after_meta.mid'),
                     os.path.join(out, 'wrapped.rmi'))


if __name__ == '__main__':
    main()
