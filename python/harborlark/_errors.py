"""The exceptions the package raises beside Python's own."""


class Error(Exception):
    """Base of the package's own exceptions."""


class FormatError(Error, ValueError):
    """The input is no sound (or MIDI file) the libraries take; the text is the tool's."""


class DataFilesError(Error, OSError):
    """The LBR encoder's data files "TCP32.BIN" and "TAT32.BIN" are missing or damaged."""


class DamageWarning(UserWarning):
    """A damaged recording was read as the tool reads it; the text says what was passed over."""
