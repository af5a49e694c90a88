"""Standard MIDI Files through Harborlark's MIDI library, with no MIDI device.

``load`` reads a file into the library's song model, as ``harborlark midi info`` does (the
editing load, not the load for playing). What the model keeps is the library's rule, not this
package's: system-exclusive events and end-of-track events are dropped (saving writes the end of
each track anew), short events are sorted by tick and note-ons paired with their note-offs, and
tempo events make the tempo map that times every event. ``Song.save`` writes the model back
through the library's writer::

    from harborlark import midi
    song = midi.load("song.mid")
    for track in song.tracks:
        for event in track:             # Event(tick, time_ms, kind, data)
            ...
    song.save("copy.mid")
"""
import os
from collections import namedtuple

from harborlark import _harborlark
from harborlark._errors import FormatError

__all__ = ["load", "Song", "Track", "Event", "Tempo", "FormatError"]

_native = _harborlark.midi

Event = namedtuple("Event", "tick time_ms kind data")
Event.__doc__ = """One event of a track.

kind: "note_on", "note_off", "key_pressure", "controller", "program", "channel_pressure",
"pitch_bend" or "meta"; data: for a channel event its message bytes (status byte first), for a
meta event its type byte followed by its data."""

Tempo = namedtuple("Tempo", "tick time_ms us_per_quarter bpm")
Tempo.__doc__ = "An entry of the tempo map, as ``harborlark midi info --json`` lists it."


def _text(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


class Track:
    """A track of a song: its name, channel (0..15; -1 before any note, -2 when mixed), device
    (-1: the default output) and events. Iterating it gives its events as ``Event`` tuples."""

    def __init__(self, native):
        self._native = native
        self._events = None

    @property
    def name(self):
        return _text(self._native.name)

    @property
    def channel(self):
        return self._native.channel

    @property
    def device(self):
        return self._native.device

    @property
    def events(self):
        """The events as a list of ``Event``, in the model's order."""
        if self._events is None:
            self._events = self._native.events(Event)
        return self._events

    def __iter__(self):
        return iter(self.events)

    def __len__(self):
        return len(self._native)

    def __repr__(self):
        return f"<Track {self.name!r}, channel {self.channel}, {len(self)} events>"


class Song:
    """A song of the MIDI library's model: format, division (ticks per quarter note), time
    signature, tempo map (a list of ``Tempo``), length and tracks (a list of ``Track``)."""

    def __init__(self, native):
        self._native = native
        self.tracks = [Track(t) for t in native.tracks()]

    format = property(lambda self: self._native.format)
    division = property(lambda self: self._native.division)
    time_signature = property(lambda self: self._native.time_signature, doc="(beats per bar, denominator)")
    length_ticks = property(lambda self: self._native.length_ticks)
    length_ms = property(lambda self: self._native.length_ms)

    @property
    def tempo_map(self):
        return self._native.tempo_map(Tempo)

    def save(self, path):
        """Writes the song as a Standard MIDI File through the library's writer. Raises OSError
        when it cannot be written."""
        path = os.fsdecode(path)
        if not self._native.save(path):
            raise OSError(f"cannot write {path}")

    def __repr__(self):
        return f"<Song format {self.format}, division {self.division}, {len(self.tracks)} tracks>"


def load(source):
    """Loads a Standard MIDI File (or an RMID file) from a path, from bytes, or from a binary
    file-like object. Raises FormatError (a ValueError) with the library's verdict when it is
    none it can read, OSError when it cannot be read."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        data, name = source, "the data"
    elif isinstance(source, (str, os.PathLike)):
        name = os.fsdecode(source)
        with open(source, "rb") as f:
            data = f.read()
    else:
        data, name = source.read(), getattr(source, "name", "<file object>")
    try:
        return Song(_native.load(data))
    except FormatError as e:
        raise FormatError(f"{name}: {e}") from None
