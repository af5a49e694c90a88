// Runs GStreamer with the build tree's plugin, in this process and in GStreamer's own tools.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace hl::gst::test {

namespace fs = std::filesystem;

// The environment every test and every tool it starts shares: this build's plugin beside the
// system's, a registry of our own, the encoder's data files of the build tree. Registry
// scans stay in the process, so a sanitizer build can load its instrumented plugin.
inline void use_build_tree_plugin() {
    // Counts the buffers alive, so that a run can end by checking that none leaked.
    setenv("GST_TRACERS", "leaks(filters=\"GstBuffer\")", 1);
    setenv("GST_PLUGIN_PATH", HL_GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", HL_GST_REGISTRY, 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 1);
    gst_init(nullptr, nullptr);
}

struct Output {
    int status = -1;
    std::string out, err;
};

// Runs a shell command line (GStreamer's tools or ours); sanitizer builds preload their runtime
// so that uninstrumented tools can load the plugin.
inline Output run(const std::string &command, const fs::path &scratch) {
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    const std::string line = std::string(HL_TOOL_ENV) + " " + command + " >" + out.string() + " 2>" + err.string();
    Output result;
    const int status = std::system(line.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const fs::path &p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

inline std::vector<uint8_t> read_bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<int16_t> read_wav(const fs::path &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
    samples.resize(static_cast<size_t>(sf_read_short(file, samples.data(), sf_count_t(samples.size()))));
    sf_close(file);
    return samples;
}

// What the command-line tool decodes from an LBR file.
inline std::vector<int16_t> tool_decode(const fs::path &lbr, const fs::path &scratch) {
    const fs::path wav = scratch / "tool-decoded.wav";
    Output o = run(std::string(HL_BUILD_DIR) + "/cli/harborlark decode " + lbr.string() + " " + wav.string(), scratch);
    EXPECT_EQ(o.status, 0) << o.err;
    return read_wav(wav);
}

inline fs::path tool_encode(const fs::path &wav, int kbps, const fs::path &scratch, const std::string &name) {
    const fs::path lbr = scratch / name;
    Output o = run(std::string(HL_BUILD_DIR) + "/cli/harborlark encode " + wav.string() + " " + lbr.string() +
                       " --kbps " + std::to_string(kbps),
                   scratch);
    EXPECT_EQ(o.status, 0) << o.err;
    return lbr;
}

// A pipeline of gst-launch syntax run to its end in this process.
class Pipeline {
public:
    explicit Pipeline(const std::string &description) {
        GError *error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            error_ = error->message;
            g_error_free(error);
        }
        if (pipeline_ != nullptr) {
            GstBus *bus = gst_element_get_bus(pipeline_);
            gst_bus_set_sync_handler(bus, keep_warning, this, nullptr);
            gst_object_unref(bus);
        }
    }
    ~Pipeline() {
        if (pipeline_ != nullptr) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            GstBus *bus = gst_element_get_bus(pipeline_);
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_object_unref(pipeline_);
        }
    }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    GstElement *get() const { return pipeline_; }

    // Plays to the end; returns "" or the first error's message.
    std::string play() {
        if (pipeline_ == nullptr) return "no pipeline: " + error_;
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        return wait(GST_MESSAGE_EOS);
    }

    // Waits for `type` (or an error) on the bus, for 60 s at most.
    std::string wait(GstMessageType type) {
        GstBus *bus = gst_element_get_bus(pipeline_);
        GstMessage *message =
            gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, static_cast<GstMessageType>(type | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        if (message == nullptr) return "timed out";
        std::string result = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? error_text(message) : "";
        gst_message_unref(message);
        return result;
    }

    // The error's message; its details follow on the next line.
    static std::string error_text(GstMessage *message) {
        GError *error = nullptr;
        gchar *details = nullptr;
        gst_message_parse_error(message, &error, &details);
        std::string text = error->message;
        if (details != nullptr) text += std::string("\n") + details;
        g_error_free(error);
        g_free(details);
        return text;
    }

    // Plays to the end, collecting what the appsink named "sink" receives; returns "" or the
    // first error's message.
    std::string play_into(std::vector<int16_t> &samples, GstClockTime *first_pts = nullptr) {
        if (pipeline_ == nullptr) return "no pipeline: " + error_;
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        GstBus *bus = gst_element_get_bus(pipeline_);
        std::string result;
        bool first = true;
        for (int idle = 0; result.empty() && !gst_app_sink_is_eos(GST_APP_SINK(sink));) {
            if (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
                result = error_text(message);
                break;
            }
            GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
            if (sample == nullptr) {
                if (++idle == 600) result = "timed out";
                continue;
            }
            idle = 0;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (first && first_pts != nullptr) *first_pts = GST_BUFFER_PTS(buffer);
            first = false;
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            const auto *data = reinterpret_cast<const int16_t *>(map.data);
            samples.insert(samples.end(), data, data + map.size / 2);
            gst_buffer_unmap(buffer, &map);
            gst_sample_unref(sample);
        }
        gst_object_unref(bus);
        gst_object_unref(sink);
        return result;
    }

    // The warnings posted so far, each its message.
    std::vector<std::string> warnings() {
        std::lock_guard lock(warnings_mutex_);
        return warnings_;
    }

private:
    // Waiting on the bus drops what is not waited for; warnings are kept as they are posted.
    static GstBusSyncReply keep_warning(GstBus *, GstMessage *message, gpointer data) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
            auto *self = static_cast<Pipeline *>(data);
            GError *error = nullptr;
            gst_message_parse_warning(message, &error, nullptr);
            std::lock_guard lock(self->warnings_mutex_);
            self->warnings_.emplace_back(error->message);
            g_error_free(error);
        }
        return GST_BUS_PASS;
    }

    GstElement *pipeline_ = nullptr;
    std::string error_;
    std::mutex warnings_mutex_;
    std::vector<std::string> warnings_;
};

// 8000 Hz 16-bit mono, what the elements exchange with the outside.
inline const std::string kPcmCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1";

// Buffers still alive once every pipeline is gone have leaked. (The sanitizers' leak check
// cannot see them: GLib's allocations carry no usable stack.)
inline size_t live_buffers() {
    size_t count = 0;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *t = tracers; t != nullptr; t = t->next) {
        if (std::string(G_OBJECT_TYPE_NAME(t->data)) != "GstLeaksTracer") continue;
        GstStructure *live = nullptr;
        g_signal_emit_by_name(t->data, "get-live-objects", &live);
        count += gst_value_list_get_size(gst_structure_get_value(live, "live-objects-list"));
        gst_structure_free(live);
    }
    g_list_free_full(tracers, gst_object_unref);
    return count;
}

class GstTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { use_build_tree_plugin(); }
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("hl-gst-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        EXPECT_EQ(live_buffers(), 0u) << "buffers leaked";
    }
    fs::path path(const std::string &name) const { return dir_ / name; }

    fs::path dir_;
};

}  // namespace hl::gst::test
