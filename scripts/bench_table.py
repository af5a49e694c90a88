#!/usr/bin/env python3
"""Prints the benchmark table from the JSON files scripts/bench collected.

Usage: bench_table.py RESULTS_DIR RUNS
Every figure is the median over RUNS repetitions. The speech codecs are compared on the
same clip: each LBR figure beside every peer's, as a ratio (LBR / peer; above 1 is faster).
"""
import json
import os
import platform
import sys


def machine():
    model = platform.processor() or "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores"


def medians(results_dir):
    """{program: {benchmark: {counter: median}}} from every JSON file."""
    out = {}
    for name in sorted(os.listdir(results_dir)):
        if not name.endswith(".json") or name == "callgrind.json":
            continue
        with open(os.path.join(results_dir, name)) as f:
            data = json.load(f)
        program = name[:-5]
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name") not in (None, "median") or b.get("error_occurred"):
                continue
            keep = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in
                    ("repetitions", "repetition_index", "threads", "family_index",
                     "per_family_instance_index", "iterations")}
            out.setdefault(program, {})[b["run_name"]] = keep
    return out


def fmt(x):
    if x >= 100:
        return f"{x:,.0f}"
    return f"{x:.3g}"


def codec_section(title, direction, lbr, peers, ipc):
    print(f"\n## {title} (x real time, one core; 60 s spoken clip, 8000 Hz mono)\n")
    peer_names = sorted(peers)
    print("| LBR | kbit/s | x real time | instr/sample | " + " | ".join(f"vs {p}" for p in peer_names) + " |")
    print("|---|---|---|---|" + "---|" * len(peer_names))
    for name, c in lbr.items():
        ratios = [fmt(c["x_realtime"] / peers[p]["x_realtime"]) for p in peer_names]
        instr = ipc.get(f"{direction}/{name}", "")
        print(f"| {name} | {c.get('kbps', 0):.1f} | {fmt(c['x_realtime'])} | {instr} | " + " | ".join(ratios) + " |")
    print("\n| peer | kbit/s | x real time |\n|---|---|---|")
    for p in peer_names:
        print(f"| {p} | {peers[p].get('kbps', 0):.1f} | {fmt(peers[p]['x_realtime'])} |")


def main():
    results_dir, runs = sys.argv[1], sys.argv[2]
    data = medians(results_dir)
    ipc = {}
    callgrind = os.path.join(results_dir, "callgrind.json")
    if os.path.exists(callgrind):
        with open(callgrind) as f:
            ipc = json.load(f)
    print(f"# Harborlark benchmarks\n\nMachine: {machine()}. Each figure: median of {runs} runs.")

    shown = set()
    lbr = data.get("lbr_speech_bench", {})
    peers = data.get("peer_codecs_bench", {})
    for direction, title in (("encode", "Encoding speed"), ("decode", "Decoding speed")):
        ours = {k.split("/", 1)[1]: v for k, v in lbr.items() if k.startswith(direction + "/")}
        theirs = {k.split("/", 1)[1]: v for k, v in peers.items() if k.startswith(direction + "/")}
        if ours and theirs:
            codec_section(title, direction, ours, theirs, ipc)
    shown.update({"lbr_speech_bench", "peer_codecs_bench"})

    memory = data.get("tool_memory_bench", {})
    if memory:
        print("\n## Peak memory of harborlark (44.1 kHz stereo input; target: at most 64 MB at any length)\n")
        print("| run | input minutes | peak resident MB |\n|---|---|---|")
        for name, c in memory.items():
            print(f"| {name.split('/')[0]} | {c.get('input_minutes', 0):.0f} | {fmt(c.get('peak_rss_mb', 0))} |")
        shown.add("tool_memory_bench")

    print("\n## Other figures (medians; ratios against a peer where the benchmark measures one)\n")
    print("| program | benchmark | figures |\n|---|---|---|")
    for program, benches in data.items():
        if program in shown:
            continue
        for name, counters in benches.items():
            figures = ", ".join(f"{k} {fmt(v)}" for k, v in counters.items()
                                if k not in ("real_time", "cpu_time") or len(counters) <= 2)
            print(f"| {program} | {name} | {figures} |")


if __name__ == "__main__":
    main()
