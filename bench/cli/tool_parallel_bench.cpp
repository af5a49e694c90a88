// `harborlark encode -j N -o DIR` on sixteen one-minute recordings (the speech clip at sixteen
// levels, 8000 Hz mono WAV made by sox), wall time of the whole run from launch to exit at
// N = 1, 2, 4 and 8. scripts/bench derives the speed-up over N = 1 (target: 0.8 x N).
#include "bench/common/speech_clip.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 16;

fs::path scratch_path() { return fs::temp_directory_path() / ("hl-tool-parallel-" + std::to_string(::getpid())); }

// The inputs, made once; empty when sox failed.
const std::vector<std::string> &inputs() {
    static const std::vector<std::string> files = [] {
        const fs::path dir = scratch_path();
        fs::create_directories(dir);
        std::atexit([] { fs::remove_all(scratch_path()); });
        std::vector<std::string> made;
        for (int f = 0; f < kFiles; ++f) {
            const std::string path = (dir / ("take" + std::to_string(f) + ".wav")).string();
            const std::string make = "sox -t raw -r 8000 -e signed-integer -b 16 -c 1 '" HL_BENCH_SPEECH_RAW "' '" +
                                     path + "' vol " + std::to_string(0.3 + 0.04 * f);
            if (std::system(make.c_str()) != 0) return std::vector<std::string>{};
            made.push_back(path);
        }
        return made;
    }();
    return files;
}

// Runs the tool to its end; false when it could not start or failed.
bool run(const std::vector<std::string> &args) {
    std::vector<char *> argv{const_cast<char *>(HL_CLI)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, HL_CLI, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void encode_jobs(benchmark::State &state) {
    const std::vector<std::string> &files = inputs();
    if (files.empty()) {
        state.SkipWithError("sox failed to make the inputs");
        return;
    }
    const std::string jobs = std::to_string(state.range(0));
    std::vector<std::string> args{"encode", "-q", "-j", jobs, "-o", (scratch_path() / ("out-" + jobs)).string()};
    args.insert(args.end(), files.begin(), files.end());
    for (auto _ : state) {
        if (!run(args)) {
            state.SkipWithError("harborlark encode failed");
            return;
        }
    }
    const double seconds = kFiles * hl::bench::clip_seconds();
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(encode_jobs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
