// Each element on its own in a GstHarness: caps, timestamps, durations, flags, latency and the
// end of the stream, buffer by buffer.
#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <cstring>

#include "common/lbr_format.h"
#include "gst/lbr_caps.h"
#include "tests/gst/gst_fixture.h"

namespace hl::gst::test {
namespace {

constexpr GstClockTime kFrame = LBR_FRAME_MS * GST_MSECOND;

// Every buffer the harness's sink received, in order.
std::vector<GstBuffer *> pull_all(GstHarness *h) {
    std::vector<GstBuffer *> buffers;
    while (GstBuffer *buffer = gst_harness_try_pull(h)) buffers.push_back(buffer);
    return buffers;
}

void unref_all(std::vector<GstBuffer *> &buffers) {
    for (GstBuffer *buffer : buffers) gst_buffer_unref(buffer);
    buffers.clear();
}

std::vector<uint8_t> bytes_of(GstBuffer *buffer) {
    std::vector<uint8_t> bytes(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    return bytes;
}

GstBuffer *buffer_of(const std::vector<uint8_t> &bytes) { return gst_buffer_new_memdup(bytes.data(), bytes.size()); }

// Silence of `samples` samples starting at `pts`.
GstBuffer *pcm_buffer(size_t samples, GstClockTime pts) {
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, samples * 2, nullptr);
    gst_buffer_memset(buffer, 0, 0, samples * 2);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples, GST_SECOND, LBR_SAMPLE_RATE);
    return buffer;
}

// Whether `caps` are within `description`.
bool caps_match(GstCaps *caps, const char *description) {
    GstCaps *wanted = gst_caps_from_string(description);
    const bool match = gst_caps_is_subset(caps, wanted);
    gst_caps_unref(wanted);
    return match;
}

// The warnings an element posted on a bus of its own.
std::vector<std::string> warnings_on(GstBus *bus) {
    std::vector<std::string> texts;
    while (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING)) {
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        texts.emplace_back(error->message);
        g_error_free(error);
        gst_message_unref(message);
    }
    return texts;
}

// One frame a buffer from the header block to the end, each 48 ms long and following the last,
// whatever the size of the input's pieces; the frames that let the codec's delay out come last.
TEST_F(GstTest, EncoderPushesOneFrameABufferWithExactTimes) {
    struct Case {
        size_t samples, piece;
        GstClockTime start;
    };
    for (Case c : {Case{1000, 160, 0}, Case{1000, 1024, 0}, Case{768, 384, 5 * GST_SECOND}, Case{0, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples in pieces of " + std::to_string(c.piece));
        GstHarness *h = gst_harness_new("lbrenc");
        g_object_set(h->element, "trailer", FALSE, nullptr);
        gst_harness_set_src_caps_str(h, kPcmCaps.c_str());
        for (size_t at = 0; at < c.samples; at += c.piece) {
            const size_t n = std::min(c.piece, c.samples - at);
            ASSERT_EQ(gst_harness_push(h, pcm_buffer(n, c.start + at * GST_SECOND / LBR_SAMPLE_RATE)), GST_FLOW_OK);
        }
        ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
        std::vector<GstBuffer *> out = pull_all(h);
        const size_t frames = (c.samples + 577 + LBR_FRAME_SAMPLES - 1) / LBR_FRAME_SAMPLES;
        ASSERT_EQ(out.size(), frames + 1);
        EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(out[0], GST_BUFFER_FLAG_HEADER));
        EXPECT_EQ(gst_buffer_get_size(out[0]), size_t{LBR_HEADER_BYTES});
        for (size_t f = 0; f < frames; ++f) {
            SCOPED_TRACE(f);
            GstBuffer *frame = out[f + 1];
            const std::vector<uint8_t> bytes = bytes_of(frame);
            EXPECT_EQ(bytes.size(), size_t{bytes[0]}) << "one frame a buffer";
            EXPECT_EQ(GST_BUFFER_PTS(frame), (c.samples == 0 ? 0 : c.start) + f * kFrame);
            EXPECT_EQ(GST_BUFFER_DURATION(frame), kFrame);
        }
        GstCaps *caps = gst_pad_get_current_caps(h->sinkpad);
        ASSERT_NE(caps, nullptr);
        EXPECT_TRUE(caps_match(caps, HL_LBR_FRAMED_CAPS));
        gst_caps_unref(caps);
        unref_all(out);
        gst_harness_teardown(h);
    }
}

TEST_F(GstTest, EncoderDeclaresAFramesLatency) {
    GstHarness *h = gst_harness_new("lbrenc");
    gst_harness_set_src_caps_str(h, kPcmCaps.c_str());
    ASSERT_EQ(gst_harness_push(h, pcm_buffer(LBR_FRAME_SAMPLES, 0)), GST_FLOW_OK);
    GstQuery *query = gst_query_new_latency();
    ASSERT_TRUE(gst_pad_peer_query(h->sinkpad, query));
    gboolean live = FALSE;
    GstClockTime min = 0, max = 0;
    gst_query_parse_latency(query, &live, &min, &max);
    EXPECT_EQ(min, kFrame);
    EXPECT_GE(max, kFrame);
    gst_query_unref(query);
    std::vector<GstBuffer *> out = pull_all(h);
    unref_all(out);
    gst_harness_teardown(h);
}

// In a live pipeline a synchronised sink gets every frame in time once the frame's latency is
// declared: none is dropped as late.
TEST_F(GstTest, LiveEncodingReachesASyncedSinkInTime) {
    Pipeline pipeline("audiotestsrc is-live=true num-buffers=50 samplesperbuffer=160 ! " + kPcmCaps +
                      " ! lbrenc ! lbrdec ! fakesink name=sink sync=true qos=true max-lateness=10000000");
    ASSERT_EQ(pipeline.play(), "");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink");
    GstStructure *stats = nullptr;
    g_object_get(sink, "stats", &stats, nullptr);
    guint64 rendered = 0, dropped = 0;
    gst_structure_get_uint64(stats, "rendered", &rendered);
    gst_structure_get_uint64(stats, "dropped", &dropped);
    EXPECT_GE(rendered, 20u);
    EXPECT_EQ(dropped, 0u);
    gst_structure_free(stats);
    gst_object_unref(sink);
}

// The header block goes first, flagged and in the caps; frames follow one a buffer with exact
// times; damage is the file decoders' rule and is announced once.
TEST_F(GstTest, ParserPassesTheHeaderAndFramesOn) {
    std::vector<uint8_t> file(LBR_HEADER_BYTES);
    lbr_file_header(file.data(), 8);
    const std::vector<std::vector<uint8_t>> frames = {{9, 1, 2, 3, 4, 5, 6, 7, 8}, {0}, {0}, {3, 1, 2}};
    for (const auto &frame : frames) file.insert(file.end(), frame.begin(), frame.end());
    const std::vector<uint8_t> cut = {200, 1, 2, 3};
    file.insert(file.end(), cut.begin(), cut.end());

    GstHarness *h = gst_harness_new("lbrparse");
    GstBus *bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    gst_harness_set_src_caps_str(h, HL_LBR_MEDIA_TYPE);
    // In pieces that split the header and the frames.
    for (size_t at = 0; at < file.size(); at += 7) {
        std::vector<uint8_t> piece(file.begin() + long(at), file.begin() + long(std::min(file.size(), at + 7)));
        ASSERT_EQ(gst_harness_push(h, buffer_of(piece)), GST_FLOW_OK);
    }
    ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
    std::vector<GstBuffer *> out = pull_all(h);
    ASSERT_EQ(out.size(), frames.size() + 1);
    EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(out[0], GST_BUFFER_FLAG_HEADER));
    EXPECT_EQ(bytes_of(out[0]), std::vector<uint8_t>(file.begin(), file.begin() + LBR_HEADER_BYTES));
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(bytes_of(out[f + 1]), frames[f]);
        EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(out[f + 1], GST_BUFFER_FLAG_HEADER));
        EXPECT_EQ(GST_BUFFER_PTS(out[f + 1]), f * kFrame);
        EXPECT_EQ(GST_BUFFER_DURATION(out[f + 1]), kFrame);
    }
    GstCaps *caps = gst_pad_get_current_caps(h->sinkpad);
    const GValue *headers = gst_structure_get_value(gst_caps_get_structure(caps, 0), "streamheader");
    ASSERT_NE(headers, nullptr);
    ASSERT_EQ(gst_value_array_get_size(headers), 1u);
    GstBuffer *header = gst_value_get_buffer(gst_value_array_get_value(headers, 0));
    EXPECT_EQ(bytes_of(header), bytes_of(out[0]));
    EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(header, GST_BUFFER_FLAG_HEADER));
    gst_caps_unref(caps);
    const std::vector<std::string> warnings = warnings_on(bus);
    ASSERT_EQ(warnings.size(), 2u) << "one for the zero length bytes, one for the cut frame";
    EXPECT_NE(warnings[0].find("length 0"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("cut short"), std::string::npos) << warnings[1];
    unref_all(out);
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
}

// The decoder passes over the header block, decodes a 0 as an empty frame, keeps the frames'
// times, and a stream of no frames ends without an error.
TEST_F(GstTest, DecoderDecodesFramesAndPassesOverTheHeader) {
    for (bool with_frames : {true, false}) {
        SCOPED_TRACE(with_frames ? "frames" : "header only");
        GstHarness *h = gst_harness_new("lbrdec");
        GstBus *bus = gst_bus_new();
        gst_element_set_bus(h->element, bus);
        gst_harness_set_src_caps_str(h, HL_LBR_FRAMED_CAPS);
        std::vector<uint8_t> block(LBR_HEADER_BYTES);
        lbr_file_header(block.data(), 8);
        GstBuffer *header = buffer_of(block);
        GST_BUFFER_FLAG_SET(header, GST_BUFFER_FLAG_HEADER);
        ASSERT_EQ(gst_harness_push(h, header), GST_FLOW_OK);
        const std::vector<std::vector<uint8_t>> frames = {{9, 0, 0, 0, 0, 0, 0, 0, 0}, {0}};
        for (size_t f = 0; with_frames && f < frames.size(); ++f) {
            GstBuffer *frame = buffer_of(frames[f]);
            GST_BUFFER_PTS(frame) = f * kFrame;
            GST_BUFFER_DURATION(frame) = kFrame;
            ASSERT_EQ(gst_harness_push(h, frame), GST_FLOW_OK);
        }
        ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
        std::vector<GstBuffer *> out = pull_all(h);
        ASSERT_EQ(out.size(), with_frames ? frames.size() : 0u);
        for (size_t f = 0; f < out.size(); ++f) {
            EXPECT_EQ(gst_buffer_get_size(out[f]), size_t{LBR_FRAME_SAMPLES * 2});
            EXPECT_EQ(GST_BUFFER_PTS(out[f]), f * kFrame);
            EXPECT_EQ(GST_BUFFER_DURATION(out[f]), kFrame);
        }
        GstCaps *caps = gst_pad_get_current_caps(h->sinkpad);
        ASSERT_NE(caps, nullptr) << "the output format is known without frames too";
        EXPECT_TRUE(caps_match(caps, kPcmCaps.c_str()));
        gst_caps_unref(caps);
        GstMessage *error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        EXPECT_EQ(error, nullptr);
        if (error != nullptr) gst_message_unref(error);
        unref_all(out);
        gst_element_set_bus(h->element, nullptr);
        gst_object_unref(bus);
        gst_harness_teardown(h);
    }
}

}  // namespace
}  // namespace hl::gst::test
