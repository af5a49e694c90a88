"""Inputs made by public tools (espeak-ng, sox, twolame) and by the tool under comparison,
`harborlark`, whose path CTest passes in HARBORLARK_TOOL."""
import json
import os
import shutil
import subprocess

import pytest

TOOL = os.environ.get("HARBORLARK_TOOL") or shutil.which("harborlark")


def run_tool(*args, check=True):
    result = subprocess.run([TOOL, "-q", *map(str, args)], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(result.stderr)
    return result


def tool_info(path):
    return json.loads(run_tool("info", path, "--json").stdout)


def tool_complaint(command, *args):
    """The text of the tool's one complaint, without its "harborlark COMMAND: " prefix."""
    result = run_tool(*command.split(), *args, check=False)
    assert result.returncode != 0
    prefix = f"harborlark {command}: "
    line = result.stderr.strip().splitlines()[-1]
    assert line.startswith(prefix), result.stderr
    return line[len(prefix):]


def sh(*args):
    subprocess.run(args, check=True, capture_output=True)


@pytest.fixture(scope="session")
def sounds(tmp_path_factory):
    """Sound files by name: WAVs at several rates and channel counts, MPEG Layer II streams, and
    LBR recordings in each layout, with a cut one."""
    d = tmp_path_factory.mktemp("sounds")
    files = {}
    files["speech.wav"] = d / "speech.wav"
    sh("espeak-ng", "-w", str(files["speech.wav"]), "Seven messages are waiting for you in the old archive.")
    files["speech8k.wav"] = d / "speech8k.wav"
    sh("sox", str(files["speech.wav"]), "-r", "8000", "-b", "16", str(files["speech8k.wav"]))
    files["stereo44k.wav"] = d / "stereo44k.wav"
    sh("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(files["stereo44k.wav"]), "synth", "1.3", "sine", "300",
       "sine", "2200", "gain", "-3")
    files["float8k.wav"] = d / "float8k.wav"
    sh("sox", str(files["speech8k.wav"]), "-e", "floating-point", "-b", "32", str(files["float8k.wav"]))
    for name, rate, channels in (("stereo.mp2", 32000, 2), ("mono.mp2", 48000, 1)):
        wav = d / f"{name}.wav"
        sh("sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", str(wav), "synth", "1.1", "sine", "440")
        files[name] = d / name
        sh("twolame", "--quiet", str(wav), str(files[name]))
    files["speech.lbr"] = d / "speech.lbr"
    run_tool("encode", files["speech.wav"], files["speech.lbr"])
    lbr = files["speech.lbr"].read_bytes()
    tag, frames = lbr[16:32], lbr[32:]
    files["tag_block.lbr"] = d / "tag_block.lbr"
    files["tag_block.lbr"].write_bytes(b"ZUL " + tag[4:] + frames)
    files["long_header.lbr"] = d / "long_header.lbr"
    files["long_header.lbr"].write_bytes(b"\xff\xf0" + bytes(14) + tag + bytes(255 - 32) + frames)
    files["cut.lbr"] = d / "cut.lbr"
    files["cut.lbr"].write_bytes(lbr[:-7])
    files["stopped.lbr"] = d / "stopped.lbr"  # a length byte of 0, then bytes that read as a cut frame
    files["stopped.lbr"].write_bytes(lbr[:32 + lbr[32] + lbr[32 + lbr[32]]] + bytes(1) + b"junk")
    return files
