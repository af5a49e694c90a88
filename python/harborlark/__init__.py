"""Harborlark from Python: LBR voice recordings and MPEG Layer II streams, and Standard MIDI Files.

The audio functions follow soundfile where the same idea exists::

    import harborlark
    facts = harborlark.info("message.lbr")          # kind, frames, play_time_ms, ...
    data, rate = harborlark.read("message.lbr")     # numpy int16, 8000
    harborlark.write("copy.lbr", data, rate, kbps=16)

``read`` decodes as ``harborlark decode`` does and ``write`` gives the bytes ``harborlark encode``
gives for the same samples. ``Encoder`` and ``Decoder`` code a stream piece by piece; each is
independent of every other, and several may run in threads at once (the coding releases the GIL).
Paths and file-like objects (``io.BytesIO``, an open file) are taken alike. MIDI files are in
``harborlark.midi``.
"""
import os
import tempfile
import warnings
from collections import namedtuple

import numpy as np

_BUNDLED_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
if os.path.isdir(_BUNDLED_DATA):  # installed by pip, with the encoder's data files of its own
    os.environ.setdefault("HARBORLARK_DATA_DIR", _BUNDLED_DATA)

from harborlark import _harborlark  # noqa: E402
from harborlark import midi  # noqa: E402
from harborlark._errors import DamageWarning, DataFilesError, Error, FormatError  # noqa: E402

__all__ = ["Info", "info", "read", "write", "Encoder", "Decoder", "Error", "FormatError", "DataFilesError",
           "DamageWarning", "midi", "KBPS", "SF_SPREADS"]

KBPS = (8, 9, 10, 12, 14, 16)
"""The bit rates ``write`` and ``Encoder`` take, in kbit/s (the tool's ``--kbps``); 12 by default."""
SF_SPREADS = (15, 18, 21, 31)
"""The scale-factor spreads they take (the tool's ``--sf-spread``); 31 by default."""

_DTYPES = ("int16", "float32", "float64")

Info = namedtuple("Info", "kind layout frames play_time_ms bit_rate sampling_rate channels truncated duration")
Info.__doc__ = """What ``info`` tells of a stream, named as in ``harborlark info --json``.

kind: "LBR" or "MPEG"; layout: where the frames start and how the stream announces itself;
frames: codec frames (48 ms each for LBR); play_time_ms; bit_rate: bit/s (0 when the stream
states none); sampling_rate and channels: as coded; truncated: the last frame is cut short;
duration: seconds, as soundfile names it."""


def _name_of(file):
    if isinstance(file, (str, bytes, os.PathLike)):
        return os.fsdecode(file)
    name = getattr(file, "name", None)
    return name if isinstance(name, str) else "<file object>"


def _bytes_of(file):
    """The whole content of a path or of a file-like object from its position on."""
    if isinstance(file, (str, bytes, os.PathLike)):
        with open(file, "rb") as f:
            return f.read()
    data = file.read()
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError("the file-like object must be opened in binary mode")
    return data


def _decode(file, want_pcm):
    facts, pcm = _harborlark.decode(_bytes_of(file), _name_of(file), want_pcm)
    return facts, pcm


def info(file):
    """Describes the LBR recording or MPEG Layer II stream at `file` (a path or a binary file-like
    object) as ``harborlark info --json`` does; returns an ``Info``.

    Raises FormatError (a ValueError) for anything else, OSError when it cannot be read."""
    facts, _ = _decode(file, False)
    return Info(**{field: facts[field] for field in Info._fields})


def read(file, start=0, stop=None, dtype="int16"):
    """Decodes the LBR recording or MPEG Layer II stream at `file` (a path or a binary file-like
    object) as ``harborlark decode`` does. Returns ``(data, rate)``: LBR is 8000 Hz mono; MPEG keeps
    the stream's rate and channels. `data` is one-dimensional for mono, else (frames, channels).

    start, stop: the first sample and the one after the last, as in a slice (negative ones count
    from the end); dtype: "int16", or "float32"/"float64" scaled to -1.0..1.0 as soundfile scales
    (by 1/32768).

    A damaged LBR recording is decoded as the tool decodes it (a length byte of 0 is an empty
    frame, a last frame cut short is dropped), with a DamageWarning that says what was met.

    Raises FormatError (a ValueError) when it is neither, OSError when it cannot be read."""
    if np.dtype(dtype).name not in _DTYPES:
        raise ValueError(f"dtype must be one of {', '.join(_DTYPES)}")
    facts, pcm = _decode(file, True)
    if facts["damage"]:
        warnings.warn(f"{_name_of(file)} is damaged: {facts['damage']}", DamageWarning, stacklevel=2)
    pcm = pcm[start:stop]
    if np.dtype(dtype) != np.int16:
        pcm = pcm.astype(dtype) / np.array(32768, dtype=dtype)
    return pcm, facts["output_rate"]


def _check_choice(name, value, choices):
    if value not in choices:
        listed = ", ".join(str(c) for c in choices[:-1]) + f" or {choices[-1]}"
        raise ValueError(f"{name} must be one of {listed}")


class Encoder:
    """Codes sound into the bytes of an LBR recording, piece by piece, as ``harborlark encode`` does.

    samplerate, channels: of the arrays to come; other than 8000 Hz mono, they are averaged to mono
    and resampled to 8000 Hz with libsoxr. kbps, sf_spread: see KBPS and SF_SPREADS.
    The first array's dtype decides as a file's sample format decides for the tool: int16 at 8000 Hz
    mono is coded as it is; floats (full scale 1.0) and anything else go through the resampler.

    ``encode`` returns the bytes ready so far (the 32-byte header block first), ``finish`` the rest;
    their concatenation is the recording. Raises DataFilesError when the encoder's data files are
    not found (set HARBORLARK_DATA_DIR to their folder)."""

    def __init__(self, samplerate=8000, channels=1, kbps=12, sf_spread=31):
        _check_choice("kbps", kbps, KBPS)
        _check_choice("sf_spread", sf_spread, SF_SPREADS)
        if samplerate <= 0 or channels <= 0:
            raise ValueError("samplerate and channels must be positive")
        self.samplerate, self.channels = samplerate, channels
        self._coder = _harborlark.Encoder(samplerate, channels, kbps, sf_spread)

    def encode(self, data):
        """Codes `data`: (frames,) for mono, (frames, channels) otherwise. Returns bytes."""
        data = np.asarray(data)
        if data.dtype != np.int16:
            data = data.astype(np.float32)
        if data.ndim > 2 or (data.ndim == 2 and data.shape[1] != self.channels) or (
                data.ndim < 2 and self.channels != 1):
            raise ValueError(f"expected an array of shape (frames, {self.channels})")
        return self._coder.encode(data)

    def finish(self):
        """Codes the last frames (the resampler's tail and the codec's delay). Returns bytes."""
        return self._coder.finish()


class Decoder:
    """Decodes the bytes of an LBR recording, given in pieces of any size, into 8000 Hz int16 samples,
    as ``read`` and ``harborlark decode`` do. The first bytes are the recording's header block."""

    def __init__(self):
        self._coder = _harborlark.Decoder()

    def decode(self, data):
        """Returns the samples (int16, mono) of the whole frames among the bytes given so far."""
        return self._coder.decode(data)

    def flush(self):
        """At the end of the input: returns the samples still held back. A last frame cut short is
        dropped, as ``read`` drops it, and ``truncated`` says so."""
        return self._coder.flush()

    def reset(self):
        """Starts a new stream, as a fresh decoder."""
        self._coder.reset()

    @property
    def frames(self):
        """Frames decoded so far."""
        return self._coder.frames

    @property
    def truncated(self):
        """Whether the last frame was cut short."""
        return self._coder.truncated


def _replace(path, content):
    """Writes `content` beside `path` and puts it in place only when it is complete."""
    path = os.fspath(path)
    folder = os.path.dirname(os.path.abspath(path))
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    fd, scratch = tempfile.mkstemp(dir=folder, prefix=".", suffix=".part")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(content)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(scratch, mode)
        os.replace(scratch, path)
    except BaseException:
        os.unlink(scratch)
        raise


def write(file, data, samplerate, kbps=12, sf_spread=31):
    """Writes `data` (at `samplerate`, (frames,) for mono or (frames, channels)) as an LBR recording
    to `file`, a path or a binary file-like object: the bytes ``harborlark encode`` writes for the
    same samples. A path is replaced only once the recording is complete."""
    data = np.asarray(data)
    encoder = Encoder(samplerate, 1 if data.ndim < 2 else data.shape[1], kbps, sf_spread)
    # In the pieces the tool reads a file in.
    content = bytearray()
    for at in range(0, len(data), 4096):
        content += encoder.encode(data[at:at + 4096])
    content += encoder.finish()
    if isinstance(file, (str, bytes, os.PathLike)):
        _replace(file, content)
    else:
        file.write(content)
