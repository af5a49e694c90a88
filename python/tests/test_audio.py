"""info, read, write and the streaming classes against the tool's info, decode and encode."""
import io
import threading
import warnings

import numpy as np
import pytest
import soundfile

import harborlark
from conftest import run_tool, tool_complaint, tool_info

DECODED = ["speech.lbr", "tag_block.lbr", "long_header.lbr", "cut.lbr", "stopped.lbr", "stereo.mp2", "mono.mp2"]


def tool_decode(path, tmp_path):
    """The tool's samples, rate and warnings (each without its "harborlark decode: warning: ")."""
    out = tmp_path / (path.name + ".wav")
    said = run_tool("decode", path, out).stderr.splitlines()
    return (*soundfile.read(out, dtype="int16"), [line.split("warning: ", 1)[1] for line in said if "warning: " in line])


@pytest.mark.parametrize("name", DECODED)
def test_read_and_info_equal_the_tools_decode_and_info(sounds, tmp_path, name):
    expected, rate, tool_warnings = tool_decode(sounds[name], tmp_path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        data, got_rate = harborlark.read(sounds[name])
    assert [str(w.message) for w in caught if w.category is harborlark.DamageWarning] == tool_warnings
    assert tool_warnings or name not in ("cut.lbr", "stopped.lbr")
    assert got_rate == rate
    assert data.dtype == np.int16 and data.shape == expected.shape
    np.testing.assert_array_equal(data, expected)
    facts = harborlark.info(sounds[name])
    assert {k: v for k, v in facts._asdict().items() if k != "duration"} == tool_info(sounds[name])
    assert facts.duration == pytest.approx(facts.play_time_ms / 1000, abs=5e-4)


def test_read_slices_and_scales_as_soundfile(sounds, tmp_path):
    whole, _ = harborlark.read(sounds["stereo.mp2"])
    part, _ = harborlark.read(sounds["stereo.mp2"], start=1000, stop=-50)
    np.testing.assert_array_equal(part, whole[1000:-50])
    reference = tmp_path / "whole.wav"
    soundfile.write(reference, whole, 32000, subtype="PCM_16")
    for dtype in ("float32", "float64"):
        scaled, _ = harborlark.read(sounds["stereo.mp2"], dtype=dtype)
        assert scaled.dtype == dtype
        np.testing.assert_array_equal(scaled, soundfile.read(reference, dtype=dtype)[0])
    with pytest.raises(ValueError):
        harborlark.read(sounds["speech.lbr"], dtype="int32")


@pytest.mark.parametrize("name, dtype, options", [
    ("speech8k.wav", "int16", {}),                    # coded as it is
    ("speech.wav", "int16", {"kbps": 16}),            # 22050 Hz, resampled
    ("stereo44k.wav", "float32", {"sf_spread": 18}),  # averaged to mono, resampled
    ("float8k.wav", "float32", {"kbps": 8}),          # floats at 8000 Hz go through the resampler too
])
def test_write_gives_the_bytes_of_the_tools_encode(sounds, tmp_path, name, dtype, options):
    expected = tmp_path / "tool.lbr"
    run_tool("encode", sounds[name], expected, *[f"--{k.replace('_', '-')}={v}" for k, v in options.items()])
    data, rate = soundfile.read(sounds[name], dtype=dtype)
    written = tmp_path / "package.lbr"
    harborlark.write(written, data, rate, **options)
    assert written.read_bytes() == expected.read_bytes()


def test_streaming_in_odd_pieces_equals_read_and_write(sounds):
    data, rate = soundfile.read(sounds["speech.wav"], dtype="int16")
    encoder = harborlark.Encoder(rate, kbps=10)
    streamed = b"".join(encoder.encode(data[at:at + 777]) for at in range(0, len(data), 777)) + encoder.finish()
    whole = io.BytesIO()
    harborlark.write(whole, data, rate, kbps=10)
    assert streamed == whole.getvalue()

    decoder = harborlark.Decoder()
    for name in ("cut.lbr", "stopped.lbr", "speech.lbr"):
        recording = sounds[name].read_bytes()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", harborlark.DamageWarning)
            expected = harborlark.read(sounds[name])[0]
        decoder.reset()
        pieces = [decoder.decode(recording[at:at + 13]) for at in range(0, len(recording), 13)] + [decoder.flush()]
        np.testing.assert_array_equal(np.concatenate(pieces), expected, name)
        assert decoder.truncated == (name != "speech.lbr"), name
        decoder.reset()
        np.testing.assert_array_equal(np.concatenate([decoder.decode(recording), decoder.flush()]), expected, name)
    with pytest.raises(harborlark.FormatError):
        harborlark.Decoder().decode(b"RIFF" + bytes(40))


def test_coders_in_threads_at_once_give_what_one_gives_alone(sounds, tmp_path):
    inputs = [soundfile.read(sounds[n], dtype="int16") for n in ("speech.wav", "speech8k.wav", "stereo44k.wav")]
    expected = []
    for i, (data, rate) in enumerate(inputs):
        out = io.BytesIO()
        harborlark.write(out, data, rate)
        expected.append(out.getvalue())
    decoded = harborlark.read(sounds["speech.lbr"])[0]
    results, failures = {}, []

    def work(i):
        try:
            data, rate = inputs[i % 3]
            encoder = harborlark.Encoder(rate, 1 if data.ndim == 1 else data.shape[1])
            results[i] = b"".join(encoder.encode(data[at:at + 4096]) for at in range(0, len(data), 4096))
            results[i] += encoder.finish()
            assert np.array_equal(harborlark.read(sounds["speech.lbr"])[0], decoded)
            assert harborlark.read(sounds["stereo.mp2"])[0].shape[1] == 2
        except Exception as e:  # reported on the main thread
            failures.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(9)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    assert all(results[i] == expected[i % 3] for i in range(9))


def test_file_like_objects_work_where_paths_do(sounds, tmp_path):
    recording = sounds["speech.lbr"].read_bytes()
    from_path = harborlark.read(sounds["speech.lbr"])[0]
    np.testing.assert_array_equal(harborlark.read(io.BytesIO(recording))[0], from_path)
    with open(sounds["stereo.mp2"], "rb") as f:
        assert harborlark.info(f) == harborlark.info(sounds["stereo.mp2"])
    data, rate = soundfile.read(sounds["speech.wav"], dtype="int16")
    with open(tmp_path / "open.lbr", "wb") as f:
        harborlark.write(f, data, rate)
    assert (tmp_path / "open.lbr").read_bytes() == recording
    with pytest.raises(TypeError):
        harborlark.read(io.StringIO("text"))


def test_errors_carry_the_tools_texts_and_leave_files_alone(sounds, tmp_path):
    cases = {
        "text.lbr": b"this is no recording at all, just words\n" * 4,
        "empty.lbr": b"",
        "format9.lbr": sounds["speech.lbr"].read_bytes()[:20] + b"\x09" + sounds["speech.lbr"].read_bytes()[21:],
        "only_tag.mp2": b"ID3\x04\x00\x00\x00\x00\x01\x00" + bytes(20),
    }
    for name, content in {**cases, "speech.wav": None}.items():
        path = sounds[name] if content is None else tmp_path / name
        if content is not None:
            path.write_bytes(content)
        expected = tool_complaint("decode", path, tmp_path / "out.wav")
        with pytest.raises(harborlark.FormatError) as raised:
            harborlark.read(path)
        assert str(raised.value) == expected, name
        assert isinstance(raised.value, ValueError)
        with pytest.raises(harborlark.FormatError):
            harborlark.info(path)
    with pytest.raises(FileNotFoundError):
        harborlark.read(tmp_path / "missing.lbr")

    kept = tmp_path / "kept.lbr"
    kept.write_bytes(b"old")
    with pytest.raises(ValueError, match="kbps must be one of 8, 9, 10, 12, 14 or 16"):
        harborlark.write(kept, np.zeros(800, np.int16), 8000, kbps=11)
    with pytest.raises(ValueError, match="sf_spread"):
        harborlark.Encoder(sf_spread=20)
    with pytest.raises(ValueError):
        harborlark.write(kept, np.zeros((800, 1, 1), np.int16), 8000)
    assert kept.read_bytes() == b"old"
    with pytest.raises(OSError):
        harborlark.write(tmp_path / "no" / "such" / "folder.lbr", np.zeros(800, np.int16), 8000)


def test_missing_data_files_raise_the_tools_text(monkeypatch, tmp_path):
    # A child process, since the data files are searched where the installed library says.
    import subprocess
    import sys
    import os
    env = dict(os.environ, HARBORLARK_DATA_DIR=str(tmp_path))
    code = "import harborlark\ntry:\n harborlark.Encoder()\nexcept harborlark.DataFilesError as e:\n print(e)"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True).stdout
    if "not found" not in out:
        pytest.skip("the build tree's data files are found without HARBORLARK_DATA_DIR")
    assert "\"TCP32.BIN\" and \"TAT32.BIN\" were not found" in out
