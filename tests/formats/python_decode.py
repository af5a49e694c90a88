"""Writes what harborlark.read gives for IN to OUT as a plain 16-bit WAV file, for the table of
tests/formats. Usage: python_decode.py IN OUT"""
import sys
import warnings
import wave

import harborlark

with warnings.catch_warnings():
    warnings.simplefilter("ignore", harborlark.DamageWarning)  # the table checks the samples
    data, rate = harborlark.read(sys.argv[1])
with wave.open(sys.argv[2], "wb") as out:
    out.setnchannels(1 if data.ndim == 1 else data.shape[1])
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(data.astype("<i2").tobytes())
