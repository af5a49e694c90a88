// harborlark recover: brings back recordings left by programs that ended before saving them.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "common/play_time_text.h"
#include "engine/recording_files.h"
#include "engine/recording_store.h"

namespace hl::cli {

namespace {

namespace fs = std::filesystem;

// Lists recordings that were never saved, or copies them to files the user names and removes the
// originals. The callback asks the engine for what was left, then takes one of three paths: print
// the list, recover the first entry into OUT, or recover each entry into a folder under a name
// made from its time. Both recovering paths go through recover_one, which holds a recording's lock
// while it repairs, copies and deletes it.
std::string local_time(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The recording's own file, made whole, copied to target and then removed. Nothing is removed
// unless the copy is complete.
bool recover_one(const engine::LeftRecording &recording, const fs::path &target) {
    // Held until the function returns, so the lock covers the repair, the copy and the removal. A
    // recording that cannot be locked is left alone.
    std::optional<engine::RecordingLock> lock = engine::RecordingLock::take(recording.path);
    if (!lock) {
        complain("recover", "%s: taken by a running program", recording.path.c_str());
        return false;
    }
    uint32_t copied = 0;
    // The repair has to come first, as the copy is made from the repaired file. If either step
    // fails, the function returns before the removal and the recording stays.
    if (engine::repair_left_recording(*lock) != STATUS_OK ||
        engine::copy_recording_to_file(lock->name(), target.string(), &copied) != STATUS_OK) {
        complain("recover", "cannot write %s", utf8_text(target.string()).c_str());
        return false;
    }
    // A failed removal is not an error, because the copy is already complete.
    std::error_code ignored;
    fs::remove(recording.path, ignored);
    tell("%s: %s of %s", utf8_text(target.string()).c_str(), play_time_text(recording.play_ms).c_str(),
         engine::describe_format(recording).c_str());
    return true;
}

// A name in dir that is not taken yet, from the recording's time.
fs::path free_name(const fs::path &dir, const engine::LeftRecording &recording) {
    std::string stem = "recording-" + local_time(recording.written);
    // Spaces become dashes and colons become dots, so 2024-05-01 09:30:05 gives
    // recording-2024-05-01-09.30.05 plus the recording's own extension.
    for (char &c : stem)
        if (c == ' ' || c == ':') c = c == ' ' ? '-' : '.';
    const std::string extension = recording.path.extension().string();
    fs::path name = dir / (stem + extension);
    // Numbering starts at 2 for the second file of the same second. The --all loop asks for each
    // name after the previous copy was made, so its own files count as taken too.
    for (int n = 2; fs::exists(name); ++n) name = dir / (stem + "-" + std::to_string(n) + extension);
    return name;
}

}  // namespace

void add_recover_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand("recover", "Save recordings that a crash or a kill interrupted");
    auto out = std::make_shared<std::string>();
    auto all = std::make_shared<std::string>();
    auto list = std::make_shared<bool>(false);
    auto *out_option = cmd->add_option("OUT", *out, "File to save the newest interrupted recording to");
    auto *all_option = cmd->add_option("--all", *all, "Folder to save every interrupted recording to");
    auto *list_option = cmd->add_flag("--list", *list, "Name the interrupted recordings: when, how long, which format");
    out_option->excludes(all_option)->excludes(list_option);
    all_option->excludes(list_option);
    cmd->footer(
        "Recordings of programs that still run are never touched.\n"
        "Examples:\n  harborlark recover --list\n  harborlark recover message.lbr\n"
        "  harborlark recover --all ~/Recordings");
    cmd->callback([=, &status] {
        std::string refusal;
        const auto left = engine::left_recordings(&refusal);
        if (!refusal.empty()) {
            complain("recover", "%s", utf8_text(refusal).c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        if (*list) {
            // stdout carries the list alone, so that a script reads nothing when there is nothing.
            if (left.empty())
                tell("no interrupted recordings in %s\n", utf8_text(engine::recordings_directory().string()).c_str());
            for (const auto &recording : left)
                std::printf("%s  %8s  %-14s %s\n", local_time(recording.written).c_str(),
                            play_time_text(recording.play_ms).c_str(), engine::describe_format(recording).c_str(),
                            terminal_text(recording.path.string()).c_str());
            status = EXIT_OK;
            return;
        }
        if (out->empty() && all->empty()) {
            complain("recover", "give OUT, --all DIR or --list");
            status = EXIT_USAGE;
            return;
        }
        if (left.empty()) {
            complain("recover", "no interrupted recordings");
            status = EXIT_FAILURE_RESULT;
            return;
        }
        if (!out->empty()) {
            status = recover_one(left.front(), *out) ? EXIT_OK : EXIT_FAILURE_RESULT;
            return;
        }
        std::error_code error;
        fs::create_directories(*all, error);
        if (!fs::is_directory(*all, error)) {
            complain("recover", "%s is not a folder", utf8_text(*all).c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        status = EXIT_OK;
        for (const auto &recording : left)
            if (!recover_one(recording, free_name(*all, recording))) status = EXIT_FAILURE_RESULT;
    });
}

}  // namespace hl::cli
