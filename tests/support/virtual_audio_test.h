// Common ground of tests that drive the libraries as an outside caller would: the virtual
// wave devices (a 440 Hz tone on the input) on the manual clock, the build's encoder data,
// and a scratch directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"

namespace hl::testing {

class VirtualAudioTest : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    // prefix names the scratch directory, so leftovers say which suite made them.
    explicit VirtualAudioTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        namespace vw = hl::devices::virtual_wave;
        setenv("HARBORLARK_AUDIO", "virtual", 1);
        setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 1);
        vw::configure(vw::Config{});
        vw::set_input_source(vw::tone(440));
        hl::platform::use_manual_clock(0);
        // Parameterised tests are named "Test/Case": one directory, not two.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = std::filesystem::temp_directory_path() / (prefix_ + "-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Recordings in progress live in the user's state folder: this test's own, beside the
        // scratch directory so that they are not counted among its files.
        std::filesystem::remove_all(state_dir());
        setenv("XDG_STATE_HOME", state_dir().c_str(), 1);
    }

    void TearDown() override {
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(state_dir());
        hl::platform::use_system_clock();
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    std::string write(const std::string &name, const Bytes &bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    static Bytes read(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    const std::filesystem::path &scratch() const { return dir_; }
    std::filesystem::path state_dir() const { return dir_.string() + "-state"; }

private:
    std::string prefix_;
    std::filesystem::path dir_;
};

}  // namespace hl::testing
