// Several inputs in one run (encode and decode with -o DIR): each input becomes DIR/NAME.EXT,
// every input is tried whatever happens to the others, and the run's status is the worst of
// theirs, so a script sees that something failed while nothing that could be done was skipped.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/user_files.h"

namespace hl::cli {

struct Job {
    std::string input, output;
};

// IN OUT, or every file an input and DIR/NAME.EXT its output. Nothing after a complaint: these
// are mistakes in the command line, found before any work.
inline std::optional<std::vector<Job>> plan_jobs(std::string_view command, const std::vector<std::string> &files,
                                                 const std::string &output_dir, std::string_view extension) {
    std::vector<Job> jobs;
    if (output_dir.empty()) {
        if (files.size() != 2) {
            complain(command, "give IN OUT, or several inputs with -o DIR");
            return std::nullopt;
        }
        jobs.push_back({files[0], files[1]});
        return jobs;
    }
    std::set<std::string> outputs;
    for (const std::string &in : files) {
        if (is_standard_stream(in)) {
            complain(command, "standard input has no name to give its output; use IN OUT");
            return std::nullopt;
        }
        const std::string out = (std::filesystem::path(output_dir) / std::filesystem::path(in).stem()).string() + "." +
                                std::string(extension);
        if (!outputs.insert(out).second) {
            complain(command, "two inputs would both be written to %s", out.c_str());
            return std::nullopt;
        }
        jobs.push_back({in, out});
    }
    return jobs;
}

// The output folder, made when it does not exist yet. False after a complaint.
inline bool make_output_dir(std::string_view command, const std::string &dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!error && std::filesystem::is_directory(dir, error)) return true;
    complain(command, "cannot make the folder %s: %s", dir.c_str(),
             error ? error.message().c_str() : "a file of that name is in the way");
    return false;
}

// Runs `one` on every job, `workers` at a time; the worst status of them all.
inline int run_jobs(const std::vector<Job> &jobs, int workers, const std::function<int(const Job &)> &one) {
    std::atomic<size_t> next{0};
    std::atomic<int> status{EXIT_OK};
    const auto work = [&] {
        for (size_t i; (i = next++) < jobs.size();) {
            const int result = one(jobs[i]);
            for (int seen = status; result > seen && !status.compare_exchange_weak(seen, result);) {}
        }
    };
    const size_t count = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), jobs.size());
    std::vector<std::thread> threads;
    for (size_t w = 1; w < count; ++w) threads.emplace_back(work);
    work();
    for (std::thread &t : threads) t.join();
    return status;
}

}  // namespace hl::cli
