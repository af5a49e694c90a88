#!/usr/bin/env python3
"""Start latency of the tool's players and recorder against the system's own, on a sound server.

Usage: start_latency.py BUILD_DIR ROUNDS OUT_JSON
Runs against the PulseAudio server that PULSE_SERVER names (scripts/sound-servers starts a
private one with a null sink, harborlark_sink, and a source on its monitor).

Players: from launch to the first sound on the sink's monitor, read at low latency. The monitor's
own delay is the same for every player, so the ratios to the peer hold; a decoder's own delay
(silence the codec puts before the sound) is measured from its decoded file and given apart.
Recorders: from launch to the moment the server announces the recorder's stream.
Rounds interleave the commands, so a drifting machine moves ours and the peer's alike.
Each is measured through every way the tool reaches the server (BACKENDS), and for PortAudio
also Pa_Initialize alone.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave

RATE = 8000
LOUD = 1000  # a sample above this is the tone, not silence


def monitor_reader():
    """parec on the monitor, and a thread that notes when the first loud sample arrives."""
    parec = subprocess.Popen(
        ["parec", "--raw", "--latency-msec=2", "--device=harborlark_sink.monitor",
         f"--rate={RATE}", "--channels=1", "--format=s16le"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
    state = {"armed": False, "heard": None}
    lock = threading.Lock()

    def read():
        while True:
            chunk = parec.stdout.read(64)
            if not chunk:
                return
            now = time.monotonic()
            with lock:
                if not state["armed"] or state["heard"] is not None:
                    continue
            samples = memoryview(chunk)[: len(chunk) // 2 * 2].cast("h")
            if any(abs(s) > LOUD for s in samples):
                with lock:
                    state["heard"] = now

    threading.Thread(target=read, daemon=True).start()

    def arm():
        with lock:
            state["armed"], state["heard"] = True, None

    def heard():
        with lock:
            return state["heard"]

    return parec, arm, heard


def time_player(command, arm, heard, timeout=10.0, env=None, stays=False):
    """Seconds from launch to the first loud sample on the monitor, or None. A program that
    `stays` after playing (a window) is ended once it was heard."""
    arm()
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    while heard() is None and time.monotonic() - start < timeout:
        time.sleep(0.0005)
    if stays:
        time.sleep(0.5)  # the sound plays out before the window goes
        proc.terminate()
    proc.wait(timeout=timeout)
    # The tail of the last sound must not reach the next round.
    time.sleep(0.3)
    return None if heard() is None else heard() - start


def time_recorder(command, timeout=10.0, env=None):
    """Seconds from launch to the server's announcement of a new recording stream, or None."""
    events = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              bufsize=1)
    time.sleep(0.2)  # subscribed before the recorder starts
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    found = None
    while time.monotonic() - start < timeout:
        line = events.stdout.readline()
        if not line:
            break
        if "'new' on source-output" in line:
            found = time.monotonic() - start
            break
    proc.terminate()
    proc.wait(timeout=timeout)
    events.terminate()
    events.wait()
    return found


def codec_delay(tool, path, scratch):
    """Seconds of silence the decoder puts before a file's first sound."""
    out = os.path.join(scratch, "delay.wav")
    subprocess.run([tool, "decode", "-q", path, out], check=True,
                   env=dict(os.environ, HARBORLARK_AUDIO="virtual"))
    with wave.open(out) as w:
        rate = w.getframerate()
        data = memoryview(w.readframes(w.getnframes())).cast("h")
        channels = w.getnchannels()
    for i, s in enumerate(data):
        if abs(s) > LOUD:
            return i // channels / rate
    return 0.0


def make_inputs(tool, scratch):
    tone = os.path.join(scratch, "tone.wav")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", tone,
                    "synth", "1", "sine", "440", "vol", "0.5"], check=True)
    tone44 = os.path.join(scratch, "tone44.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone44,
                    "synth", "1", "sine", "440", "vol", "0.5"], check=True)
    lbr = os.path.join(scratch, "tone.lbr")
    subprocess.run([tool, "encode", "-q", tone, lbr], check=True)
    mp2 = os.path.join(scratch, "tone.mp2")
    subprocess.run(["twolame", "--quiet", "-b", "64", tone44, mp2], check=True)
    return tone, lbr, mp2


# How the tool reaches the server: its own backend on libpulse; PortAudio on the ALSA configuration
# scripts/sound-servers writes (only the pulse PCM) with its JACK server up; and PortAudio on
# Debian's stock ALSA configuration (alsa.conf and conf.d, whose pulse hook makes the default PCM
# go to a running server) with no JACK server, as on a desktop. (label, environment; None unsets.)
BACKENDS = {
    "server": ("through the server", {}),
    "portaudio": ("PortAudio, the tests' ALSA configuration, JACK up", {"HARBORLARK_AUDIO": "portaudio"}),
    "portaudio-stock": ("PortAudio, Debian's stock ALSA configuration", {
        "HARBORLARK_AUDIO": "portaudio", "ALSA_CONFIG_PATH": None, "JACK_DEFAULT_SERVER": None,
        "JACK_NO_START_SERVER": "1"}),
}

PA_INITIALIZE = """
import ctypes, ctypes.util, time
pa = ctypes.CDLL(ctypes.util.find_library("portaudio") or "libportaudio.so.2")
start = time.perf_counter()
pa.Pa_Initialize()
print(time.perf_counter() - start)
pa.Pa_Terminate()
"""


def pa_initialize_ms(rounds):
    """Median of Pa_Initialize alone, each in a new process, in this environment."""
    times = []
    for _ in range(rounds):
        out = subprocess.run([sys.executable, "-c", PA_INITIALIZE], capture_output=True, text=True)
        if out.returncode == 0 and out.stdout.strip():
            times.append(float(out.stdout.strip().splitlines()[-1]))
    return statistics.median(times) * 1000 if times else None


def start_display():
    """A private Xvfb server for hlrec, and its DISPLAY; (None, None) without Xvfb."""
    if shutil.which("Xvfb") is None:
        return None, None
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        xvfb.terminate()
        xvfb.wait()
        return None, None
    return xvfb, ":" + number


def window_env(build, scratch, display):
    """hlrec's environment: the private display, and a home of its own for what it keeps."""
    home = os.path.join(scratch, "hlrec-home")
    os.makedirs(home, exist_ok=True)
    return dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_STATE_HOME=os.path.join(home, "state"),
                XDG_DATA_HOME=os.path.join(home, "data"), HARBORLARK_DATA_DIR=os.path.join(build, "data"))


def main():
    build, rounds, out_json = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    tool = os.path.join(build, "cli", "harborlark")
    hlrec = os.path.join(build, "recorder", "hlrec")
    scratch = tempfile.mkdtemp(prefix="hl-start-")
    xvfb, display = start_display() if os.path.exists(hlrec) else (None, None)
    try:
        wav, lbr, mp2 = make_inputs(tool, scratch)
        delays = {"lbr": codec_delay(tool, lbr, scratch), "mp2": codec_delay(tool, mp2, scratch)}
        players = {
            "play wav": ([tool, "play", "-q", wav], ["paplay", wav], "paplay", 0.0),
            "play lbr": ([tool, "play", "-q", lbr], ["paplay", wav], "paplay", delays["lbr"]),
            "play mp2": ([tool, "play", "-q", mp2], ["mpg123", "-q", "-o", "pulse", mp2], "mpg123 -o pulse",
                         delays["mp2"]),
        }
        record_out = os.path.join(scratch, "take.lbr")
        record_peer_out = os.path.join(scratch, "take.wav")
        recorders = {
            "record": ([tool, "record", "-q", record_out, "--seconds", "2"],
                       ["parecord", "--file-format=wav", record_peer_out], "parecord"),
        }
        # hlrec's Play (a file on its command line) and Record (--record), each window ended
        # once it was heard or its stream announced.
        window = {}
        if display:
            window = {"hlrec play lbr": ([hlrec, lbr], ["paplay", wav], "paplay", delays["lbr"]),
                      "hlrec record": ([hlrec, "--record"], ["parecord", "--file-format=wav", record_peer_out],
                                       "parecord")}
        results = {"rounds": rounds, "codec_delay_ms": {k: v * 1000 for k, v in delays.items()},
                   "backends": {k: v[0] for k, v in BACKENDS.items()}, "pa_initialize_ms": {}, "runs": {}}
        parec, arm, heard = monitor_reader()
        time.sleep(0.5)
        try:
            for backend, (_, env) in BACKENDS.items():
                saved = {k: os.environ.get(k) for k in env}
                for k, v in env.items():
                    if v is None:
                        os.environ.pop(k, None)
                    else:
                        os.environ[k] = v
                try:
                    if env.get("HARBORLARK_AUDIO") == "portaudio":
                        results["pa_initialize_ms"][backend] = pa_initialize_ms(rounds)
                    hlrec_env = window_env(build, scratch, display) if window else None
                    for name, (ours, peer, peer_name, delay) in players.items():
                        runs = interleaved(rounds, lambda: time_player(ours, arm, heard),
                                           lambda: time_player(peer, arm, heard), delay)
                        results["runs"].setdefault(name, {})[backend] = summary(*runs, peer_name)
                    for name, (ours, peer, peer_name) in recorders.items():
                        runs = interleaved(rounds, lambda: time_recorder(ours), lambda: time_recorder(peer))
                        results["runs"].setdefault(name, {})[backend] = summary(*runs, peer_name)
                    if window:
                        ours, peer, peer_name, delay = window["hlrec play lbr"]
                        runs = interleaved(rounds, lambda: time_player(ours, arm, heard, env=hlrec_env, stays=True),
                                           lambda: time_player(peer, arm, heard), delay)
                        results["runs"].setdefault("hlrec play lbr", {})[backend] = summary(*runs, peer_name)
                        ours, peer, peer_name = window["hlrec record"]
                        runs = interleaved(rounds, lambda: time_recorder(ours, env=hlrec_env),
                                           lambda: time_recorder(peer))
                        results["runs"].setdefault("hlrec record", {})[backend] = summary(*runs, peer_name)
                finally:
                    for k, v in saved.items():
                        if v is None:
                            os.environ.pop(k, None)
                        else:
                            os.environ[k] = v
        finally:
            parec.terminate()
            parec.wait()
        with open(out_json, "w") as f:
            json.dump(results, f, indent=1)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


def interleaved(rounds, ours, peer, delay=0.0):
    """Our times (less `delay`) and the peer's, one of each per round; a round not heard is left out."""
    a, b = [], []
    for _ in range(rounds):
        t = ours()
        if t is not None:
            a.append(t - delay)
        t = peer()
        if t is not None:
            b.append(t)
    return a, b


def summary(ours, peer, peer_name):
    median = lambda xs: statistics.median(xs) * 1000 if xs else None
    a, b = median(ours), median(peer)
    return {"ours_ms": a, "peer": peer_name, "peer_ms": b,
            "ratio": (a / b) if a is not None and b else None, "heard": [len(ours), len(peer)]}


if __name__ == "__main__":
    main()
