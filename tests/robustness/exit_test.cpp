// Hosts that exit with the libraries' objects alive: each scenario runs in a
// child process, which must end with status 0 and leave no temporary file.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class HostExit : public ::testing::TestWithParam<const char *> {};

TEST_P(HostExit, EndsCleanlyAndLeavesNoTemporaryFile) {
    const hl::testing::ScratchDir scratch(std::string("hl-exit-") + GetParam());
    const fs::path &dir = scratch.path();
    // Wherever recordings are kept while they are made: nothing may stay in either.
    const fs::path temp = dir / "tmp", state = dir / "state";
    fs::create_directories(temp);
    fs::create_directories(state);
    const std::string command = "TMPDIR='" + temp.string() + "' XDG_STATE_HOME='" + state.string() +
                                "' HARBORLARK_AUDIO=virtual HARBORLARK_MIDI=capture " +
                                "HARBORLARK_DATA_DIR='" HL_BUILD_DIR "/data' '" HL_EXIT_HOST "' " + GetParam() + " '" +
                                dir.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const fs::path &kept : {temp, state})
        for (const auto &entry : fs::recursive_directory_iterator(kept))
            if (!entry.is_directory()) ADD_FAILURE() << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Objects, HostExit,
                         ::testing::Values("recorder_with_player", "recorder_entry", "sound_window", "midi_song",
                                           "decoder_player"));

}  // namespace
