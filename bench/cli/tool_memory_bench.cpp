// Peak resident size of `harborlark encode`, `decode` and `mp2wav` on 10-minute and 1-hour
// 44.1 kHz stereo inputs, made by sox and twolame at the start. The tool streams, so the peak
// stays the same for any length (target: at most 64 MB).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const fs::path &scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("hl-tool-memory-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit(
            [] { fs::remove_all(fs::temp_directory_path() / ("hl-tool-memory-" + std::to_string(::getpid()))); });
        return d;
    }();
    return dir;
}

// The inputs of one length: WAV, its LBR encoding and its MP2 encoding; made once.
std::string input(int seconds, const std::string &ext) {
    static std::map<int, bool> made;
    const std::string base = (scratch() / ("in-" + std::to_string(seconds))).string();
    if (!made[seconds]) {
        const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + base + ".wav' synth " + std::to_string(seconds) +
                                 " sine 440 sine 660 vol 0.5 && twolame --quiet '" + base + ".wav' '" + base +
                                 ".mp2' && '" HL_CLI "' encode -q '" + base + ".wav' '" + base + ".lbr'";
        made[seconds] = std::system(make.c_str()) == 0;
    }
    return made[seconds] ? base + "." + ext : "";
}

// Runs the tool; the peak resident size of the run in MB, or a negative number when it failed.
double peak_mb(const std::vector<std::string> &args) {
    std::vector<char *> argv{const_cast<char *>(HL_CLI)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, HL_CLI, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB
}

void run(benchmark::State &state, const std::string &command, const std::string &in_ext, const std::string &out_ext) {
    const int seconds = static_cast<int>(state.range(0));
    const std::string in = input(seconds, in_ext);
    if (in.empty()) {
        state.SkipWithError("sox or twolame failed to make the input");
        return;
    }
    const std::string out = (scratch() / ("out." + out_ext)).string();
    double peak = 0;
    for (auto _ : state) {
        peak = peak_mb({command, "-q", in, out});
        if (peak < 0) {
            state.SkipWithError(("harborlark " + command + " failed").c_str());
            return;
        }
    }
    fs::remove(out);
    state.counters["peak_rss_mb"] = peak;
    state.counters["input_minutes"] = seconds / 60.0;
}

void Encode(benchmark::State &state) { run(state, "encode", "wav", "lbr"); }
void DecodeLbr(benchmark::State &state) { run(state, "decode", "lbr", "wav"); }
void DecodeMp2(benchmark::State &state) { run(state, "decode", "mp2", "wav"); }
void Mp2wav(benchmark::State &state) { run(state, "mp2wav", "mp2", "wav"); }

}  // namespace

BENCHMARK(Encode)->Arg(600)->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(DecodeLbr)->Arg(600)->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(DecodeMp2)->Arg(600)->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Mp2wav)->Arg(600)->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond);
