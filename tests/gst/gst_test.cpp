// The plugin in real pipelines: what it writes and decodes agrees with the command-line tool.
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"
#include "tests/gst/gst_fixture.h"

namespace hl::gst::test {
namespace {

const fs::path kSpeech = HL_GST_SPEECH_WAV;  // espeak-ng through sox: 8000 Hz mono
const fs::path kTone = HL_GST_TONE_WAV;      // 440 Hz, exactly 40 frames long

// Offsets of the frames of an LBR file.
std::vector<size_t> frame_offsets(const std::vector<uint8_t> &file, size_t first) {
    std::vector<size_t> offsets;
    for (size_t at = first; at < file.size() && file[at] != 0; at += file[at]) offsets.push_back(at);
    return offsets;
}

// Samples of a fresh decoder given the file's frames from `frame` on: what the player plays
// from a start position inside that frame.
std::vector<int16_t> decode_from(const std::vector<uint8_t> &file, size_t frame) {
    std::vector<size_t> offsets = frame_offsets(file, LBR_HEADER_BYTES);
    LbrDecoder *decoder = lbr_decoder_create();
    std::vector<int16_t> samples;
    int16_t pcm[LBR_FRAME_SAMPLES];
    for (size_t f = frame; f < offsets.size(); ++f) {
        if (lbr_decoder_decode(decoder, file.data() + offsets[f], file.size() - offsets[f], pcm) == 0) break;
        samples.insert(samples.end(), pcm, pcm + LBR_FRAME_SAMPLES);
    }
    lbr_decoder_destroy(decoder);
    return samples;
}

TEST_F(GstTest, PluginLoadsWithoutWarnings) {
    Output o = run("GST_DEBUG=2 GST_DEBUG_NO_COLOR=1 gst-inspect-1.0 harborlark", dir_);
    EXPECT_EQ(o.status, 0) << o.err;
    for (const char *feature : {"harborlark-lbr", "lbrparse", "lbrdec", "lbrenc"})
        EXPECT_NE(o.out.find(feature), std::string::npos) << feature << " missing:\n" << o.out;
    std::regex complaint("WARN|ERROR|CRITICAL", std::regex::icase);
    std::regex ours("harborlark|lbr", std::regex::icase);
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(std::regex_search(line, complaint) && std::regex_search(line, ours)) << line;
    EXPECT_NE(o.out.find("https://harborlark.org/"), std::string::npos) << "the plugin names no origin:\n" << o.out;
    // Each element describes itself, properties included.
    o = run("gst-inspect-1.0 lbrenc", dir_);
    EXPECT_EQ(o.status, 0) << o.err;
    for (const char *property : {"bitrate", "quality", "sf-spread", "trailer", "very-good"})
        EXPECT_NE(o.out.find(property), std::string::npos) << property;
}

// Bit rates and spreads are the tool's: exactly its set, with its defaults; instances are named
// by their factories.
TEST_F(GstTest, EncoderSettingsAreTheTools) {
    GstElement *enc = gst_element_factory_make("lbrenc", nullptr);
    ASSERT_NE(enc, nullptr);
    EXPECT_TRUE(g_str_has_prefix(GST_ELEMENT_NAME(enc), "lbrenc")) << GST_ELEMENT_NAME(enc);
    auto allowed = [enc](const char *property) {
        GParamSpec *found = g_object_class_find_property(G_OBJECT_GET_CLASS(enc), property);
        std::vector<int> values;
        GEnumClass *type = G_PARAM_SPEC_ENUM(found)->enum_class;
        for (guint i = 0; i < type->n_values; ++i) values.push_back(type->values[i].value);
        return std::pair(values, G_PARAM_SPEC_ENUM(found)->default_value);
    };
    EXPECT_EQ(allowed("bitrate"), std::pair(std::vector{8, 9, 10, 12, 14, 16}, 12));
    EXPECT_EQ(allowed("sf-spread"), std::pair(std::vector{15, 18, 21, 31}, 31));
    gst_object_unref(enc);
    for (const char *factory : {"lbrparse", "lbrdec"}) {
        GstElement *element = gst_element_factory_make(factory, nullptr);
        EXPECT_TRUE(g_str_has_prefix(GST_ELEMENT_NAME(element), factory)) << GST_ELEMENT_NAME(element);
        gst_object_unref(element);
    }
    // What the tool refuses cannot be set.
    for (const char *setting : {"bitrate=11", "sf-spread=0"}) {
        GError *error = nullptr;
        GstElement *pipeline =
            gst_parse_launch((std::string("fakesrc ! lbrenc ") + setting + " ! fakesink").c_str(), &error);
        EXPECT_NE(error, nullptr) << setting;
        if (error != nullptr) g_error_free(error);
        if (pipeline != nullptr) gst_object_unref(pipeline);
    }
    // A spread the tool takes gives the tool's bytes.
    const fs::path wav = kSpeech, tool = path("tool.lbr");
    Output o = run(std::string(HL_BUILD_DIR) + "/cli/harborlark encode " + wav.string() + " " + tool.string() +
                       " --kbps 14 --sf-spread 18",
                   dir_);
    ASSERT_EQ(o.status, 0) << o.err;
    Pipeline pipeline("filesrc location=" + wav.string() +
                      " ! wavparse ! audioconvert ! lbrenc bitrate=14 sf-spread=18 trailer=false ! filesink location=" +
                      path("gst.lbr").string());
    ASSERT_EQ(pipeline.play(), "");
    EXPECT_EQ(read_bytes(path("gst.lbr")), read_bytes(tool));
}

// Applications that encode through profiles (encodebin) put lbrparse after lbrenc: the header
// block must reach the file.
TEST_F(GstTest, ParsedEncoderOutputIsAPlayableFile) {
    const std::string source = "filesrc location=" + kSpeech.string() + " ! wavparse ! audioconvert ! ";
    Pipeline direct(source + "lbrenc ! filesink location=" + path("direct.lbr").string());
    ASSERT_EQ(direct.play(), "");
    const std::vector<uint8_t> expected = read_bytes(path("direct.lbr"));
    ASSERT_GT(expected.size(), size_t{LBR_HEADER_BYTES});
    for (const char *middle : {"lbrenc ! lbrparse", "audioresample ! encodebin profile=\"audio/x-harborlark-lbr\""}) {
        SCOPED_TRACE(middle);
        Pipeline pipeline(source + middle + " ! filesink location=" + path("out.lbr").string());
        ASSERT_EQ(pipeline.play(), "");
        EXPECT_EQ(read_bytes(path("out.lbr")), expected);
    }
}

// An empty input is the tool's recording of no sound; a recording of no frames plays as an
// empty stream.
TEST_F(GstTest, EmptyStreamsAreRecordings) {
    const fs::path empty = path("empty.wav");
    Output o = run(std::string("sox -n -r 8000 -c 1 -b 16 ") + empty.string() + " trim 0 0", dir_);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<uint8_t> tool = read_bytes(tool_encode(empty, 12, dir_, "tool.lbr"));
    Pipeline encode("filesrc location=" + empty.string() + " ! wavparse ! audioconvert ! lbrenc trailer=false ! " +
                    "filesink location=" + path("gst.lbr").string());
    ASSERT_EQ(encode.play(), "");
    EXPECT_EQ(read_bytes(path("gst.lbr")), tool);

    write_bytes(path("header.lbr"), std::vector<uint8_t>(tool.begin(), tool.begin() + LBR_HEADER_BYTES));
    for (const char *upstream : {"", " ! queue"}) {
        SCOPED_TRACE(upstream);
        Pipeline decode("filesrc location=" + path("header.lbr").string() + upstream +
                        " ! decodebin ! audioconvert ! " + kPcmCaps + " ! appsink name=sink sync=false");
        std::vector<int16_t> samples;
        EXPECT_EQ(decode.play_into(samples), "");
        EXPECT_TRUE(samples.empty());
    }
    o = run("gst-discoverer-1.0 " + path("header.lbr").string(), dir_);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Duration: 0:00:00.000000000"), std::string::npos) << o.out;
}

// Damage has the file decoders' one rule: a length byte of 0 is an empty one-byte frame, a cut
// last frame is left out; and the parser says so on the bus.
TEST_F(GstTest, DamageFollowsTheFileDecodersRule) {
    const std::vector<uint8_t> file = read_bytes(tool_encode(kSpeech, 12, dir_, "speech.lbr"));
    const std::vector<size_t> offsets = frame_offsets(file, LBR_HEADER_BYTES);
    std::vector<uint8_t> zero(file);
    zero.insert(zero.begin() + long(offsets[50]), 0);
    write_bytes(path("zero.lbr"), zero);
    std::vector<uint8_t> cut(file.begin(), file.end() - 5), whole(file.begin(), file.begin() + long(offsets.back()));
    write_bytes(path("cut.lbr"), cut);
    write_bytes(path("whole.lbr"), whole);
    struct Case {
        fs::path file, same_as;  // the tool decodes `same_as` to what the plugin must give
        const char *warning;
    };
    for (const Case &c : {Case{path("zero.lbr"), path("zero.lbr"), "length 0"},
                          Case{path("cut.lbr"), path("whole.lbr"), "cut short"}}) {
        const std::vector<int16_t> expected = tool_decode(c.same_as, dir_);
        for (const char *upstream : {"", " ! queue"}) {
            SCOPED_TRACE(c.file.filename().string() + upstream);
            Pipeline pipeline("filesrc location=" + c.file.string() + upstream + " ! decodebin ! audioconvert ! " +
                              kPcmCaps + " ! appsink name=sink sync=false");
            std::vector<int16_t> samples;
            ASSERT_EQ(pipeline.play_into(samples), "");
            EXPECT_EQ(samples, expected);
            const std::vector<std::string> warnings = pipeline.warnings();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        }
    }
}

// The type finder checks the whole header block, and the parser refuses what the tool refuses.
TEST_F(GstTest, TypeFindingWeighsTheWholeHeaderBlock) {
    const std::vector<uint8_t> file = read_bytes(tool_encode(kTone, 8, dir_, "tone.lbr"));
    auto mutated = [&file](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes(file);
        bytes[at] = value;
        return bytes;
    };
    std::string text = "ZUL is the name of a file that holds plain text, not a voice message at all.";
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        GstTypeFindProbability probability;  // 0: not LBR
    };
    const Case cases[] = {
        {"as recorded", file, GST_TYPE_FIND_MAXIMUM},
        {"two channels", mutated(22, 2), GST_TYPE_FIND_LIKELY},
        {"another rate", mutated(24, 0x11), GST_TYPE_FIND_LIKELY},
        {"text after the tag", std::vector<uint8_t>(text.begin(), text.end()), GST_TYPE_FIND_NONE},
        {"format 1", mutated(20, 1), GST_TYPE_FIND_NONE},
        {"format 258", mutated(21, 1), GST_TYPE_FIND_NONE},
        {"frame length 0", mutated(28, 0), GST_TYPE_FIND_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
        GstCaps *caps = gst_type_find_helper_for_data(nullptr, c.bytes.data(), c.bytes.size(), &probability);
        const bool lbr =
            caps != nullptr && gst_structure_has_name(gst_caps_get_structure(caps, 0), "audio/x-harborlark-lbr");
        if (caps != nullptr) gst_caps_unref(caps);
        EXPECT_EQ(lbr, c.probability != GST_TYPE_FIND_NONE);
        if (lbr) {
            EXPECT_EQ(probability, c.probability);
        }
        // The parser plays what the tool plays, and nothing else.
        write_bytes(path("mutated.lbr"), c.bytes);
        Output tool = run(std::string(HL_BUILD_DIR) + "/cli/harborlark decode " + path("mutated.lbr").string() + " " +
                              path("mutated.wav").string(),
                          dir_);
        Pipeline pipeline("filesrc location=" + path("mutated.lbr").string() + " ! lbrparse ! lbrdec ! fakesink");
        EXPECT_EQ(pipeline.play() == "", tool.status == 0) << tool.err;
    }
}

// lbrenc pads the end of the stream as the tool pads its input, so with the trailer left off
// the bytes are the tool's; the trailer only lengthens the last frame.
TEST_F(GstTest, EncodingGivesTheToolsFile) {
    struct Case {
        fs::path input;
        int kbps;
        std::string setting;
    };
    const Case cases[] = {
        {kSpeech, 12, ""},  // the defaults
        {kSpeech, 8, "quality=low"}, {kSpeech, 9, "bitrate=9"}, {kSpeech, 16, "quality=radio"},
        {kTone, 10, "bitrate=10"},  // whole frames: all padding comes at the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.filename().string() + " " + c.setting);
        const std::vector<uint8_t> tool = read_bytes(tool_encode(c.input, c.kbps, dir_, "tool.lbr"));
        ASSERT_GT(tool.size(), size_t{LBR_HEADER_BYTES});
        const std::string head =
            "filesrc location=" + c.input.string() + " ! wavparse ! audioconvert ! lbrenc " + c.setting;
        Pipeline plain(head + " trailer=false ! filesink location=" + path("plain.lbr").string());
        ASSERT_EQ(plain.play(), "");
        EXPECT_EQ(read_bytes(path("plain.lbr")), tool);

        Pipeline ended(head + " ! filesink location=" + path("ended.lbr").string());
        ASSERT_EQ(ended.play(), "");
        std::vector<uint8_t> file = read_bytes(path("ended.lbr"));
        ASSERT_EQ(file.size(), tool.size() + LBR_TRAILER_BYTES);
        std::vector<size_t> offsets = frame_offsets(file, LBR_HEADER_BYTES);
        ASSERT_EQ(offsets, frame_offsets(tool, LBR_HEADER_BYTES));
        const size_t last = offsets.back(), length = tool[last];
        EXPECT_EQ(file[last], length + LBR_TRAILER_BYTES);
        EXPECT_TRUE(std::equal(tool.begin(), tool.begin() + long(last), file.begin()));
        EXPECT_TRUE(std::equal(tool.begin() + long(last) + 1, tool.end(), file.begin() + long(last) + 1));
        const uint8_t sync[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(std::memcmp(file.data() + last + length, sync, 4), 0);
        // The trailer changes no sample: the tool and the engine play the file as before.
        EXPECT_EQ(tool_decode(path("ended.lbr"), dir_), tool_decode(path("plain.lbr"), dir_));
    }
}

// The encoder's header block opens its output and the decoder passes over it.
TEST_F(GstTest, EncoderFeedsTheDecoderDirectly) {
    Pipeline encode("filesrc location=" + kSpeech.string() +
                    " ! wavparse ! audioconvert ! lbrenc ! filesink location=" + path("speech.lbr").string());
    ASSERT_EQ(encode.play(), "");
    Pipeline pipeline("filesrc location=" + kSpeech.string() + " ! wavparse ! audioconvert ! lbrenc ! lbrdec ! " +
                      kPcmCaps + " ! appsink name=sink sync=false");
    std::vector<int16_t> samples;
    ASSERT_EQ(pipeline.play_into(samples), "");
    EXPECT_EQ(samples, tool_decode(path("speech.lbr"), dir_));
}

TEST_F(GstTest, DecodebinGivesTheToolsSamples) {
    const fs::path file32 = tool_encode(kSpeech, 16, dir_, "speech16.lbr");
    // The same recording in the two other layouts: the "ZUL " tag block alone, then the frames;
    // and the 255-byte header block.
    std::vector<uint8_t> bytes = read_bytes(file32);
    std::vector<uint8_t> zul(bytes.begin() + 16, bytes.end());
    std::memcpy(zul.data(), "ZUL ", 4);
    write_bytes(path("speech16-zul.lbr"), zul);
    std::vector<uint8_t> long_form(255, 0);
    long_form[0] = 0xFF;
    long_form[1] = 0xF3;
    std::copy(bytes.begin() + 16, bytes.begin() + 32, long_form.begin() + 16);
    long_form.insert(long_form.end(), bytes.begin() + 32, bytes.end());
    write_bytes(path("speech16-long.lbr"), long_form);
    struct Case {
        fs::path file;
        const char *upstream;  // a queue makes the parser work in push mode, as from a stream
    };
    for (const Case &c :
         {Case{tool_encode(kSpeech, 8, dir_, "speech8.lbr"), ""}, Case{file32, ""}, Case{file32, " ! queue"},
          Case{path("speech16-zul.lbr"), ""}, Case{path("speech16-long.lbr"), ""}}) {
        const fs::path &file = c.file;
        SCOPED_TRACE(file.filename().string() + c.upstream);
        Pipeline pipeline("filesrc location=" + file.string() + c.upstream + " ! decodebin ! audioconvert ! " +
                          kPcmCaps + " ! appsink name=sink sync=false");
        std::vector<int16_t> samples;
        ASSERT_EQ(pipeline.play_into(samples), "");
        std::vector<int16_t> expected = tool_decode(file, dir_);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(samples, expected);
    }
}

// The duration is known at preroll in push mode too, where upstream knows its length.
TEST_F(GstTest, PushModeKnowsTheDurationAtPreroll) {
    const fs::path file = tool_encode(kSpeech, 12, dir_, "speech.lbr");
    const std::vector<uint8_t> bytes = read_bytes(file);
    const double frames = double(frame_offsets(bytes, LBR_HEADER_BYTES).size());
    Pipeline pipeline("filesrc location=" + file.string() + " ! queue ! decodebin ! fakesink");
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    ASSERT_EQ(pipeline.wait(GST_MESSAGE_ASYNC_DONE), "");
    gint64 duration = -1;
    ASSERT_TRUE(gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration));
    // An estimate from the header block's frame length: the frames are not all read yet.
    const double estimate = double(bytes.size() - LBR_HEADER_BYTES) / bytes[28] * LBR_FRAME_MS * GST_MSECOND;
    EXPECT_NEAR(double(duration), estimate, double(GST_MSECOND));
    // Once all are read it is exact.
    ASSERT_EQ(pipeline.play(), "");
    ASSERT_TRUE(gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration));
    EXPECT_EQ(duration, gint64(frames * LBR_FRAME_MS * GST_MSECOND));
}

TEST_F(GstTest, DiscovererReportsTheDuration) {
    for (int kbps : {8, 16}) {
        const fs::path file = tool_encode(kSpeech, kbps, dir_, "speech.lbr");
        const size_t frames = frame_offsets(read_bytes(file), LBR_HEADER_BYTES).size();
        const uint64_t ms = frames * LBR_FRAME_MS;
        char expected[64];
        std::snprintf(expected, sizeof expected, "Duration: %u:%02u:%02u.%03u000000", unsigned(ms / 3600000),
                      unsigned(ms / 60000 % 60), unsigned(ms / 1000 % 60), unsigned(ms % 1000));
        Output o = run("gst-discoverer-1.0 " + file.string(), dir_);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find(expected), std::string::npos) << "wanted " << expected << " in\n" << o.out;
    }
}

// The player's start position skips the frames that end before it and decodes afresh from
// the frame that holds it; a seek does the same, and the output starts at the sought time.
TEST_F(GstTest, SeekLandsOnTheStartPositionsFrame) {
    // Half a minute of speech: far seeks go past what the parser has read when they come.
    std::vector<int16_t> speech = read_wav(kSpeech), long_speech;
    while (long_speech.size() < 30 * 8000) long_speech.insert(long_speech.end(), speech.begin(), speech.end());
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *wav = sf_open(path("long.wav").c_str(), SFM_WRITE, &info);
    sf_write_short(wav, long_speech.data(), sf_count_t(long_speech.size()));
    sf_close(wav);
    const std::vector<uint8_t> file = read_bytes(tool_encode(path("long.wav"), 12, dir_, "speech.lbr"));

    const auto accurate = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const auto key_unit = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT);
    struct Case {
        int ms;
        GstSeekFlags flags;
    };
    for (Case c : {Case{0, accurate}, Case{960, accurate}, Case{1000, accurate}, Case{2047, key_unit},
                   Case{25010, key_unit}, Case{27000, accurate}}) {
        SCOPED_TRACE(c.ms);
        Pipeline pipeline("filesrc location=" + path("speech.lbr").string() + " ! decodebin ! audioconvert ! " +
                          kPcmCaps + " ! appsink name=sink sync=false");
        gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
        ASSERT_EQ(pipeline.wait(GST_MESSAGE_ASYNC_DONE), "");
        ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, c.flags, c.ms * GST_MSECOND));
        ASSERT_EQ(pipeline.wait(GST_MESSAGE_ASYNC_DONE), "");
        std::vector<int16_t> samples;
        GstClockTime first = GST_CLOCK_TIME_NONE;
        ASSERT_EQ(pipeline.play_into(samples, &first), "");
        EXPECT_EQ(first, c.ms * GST_MSECOND);
        const size_t frame = size_t(c.ms) / LBR_FRAME_MS;
        std::vector<int16_t> expected = decode_from(file, frame);
        expected.erase(expected.begin(), expected.begin() + long(size_t(c.ms) * 8 - frame * LBR_FRAME_SAMPLES));
        EXPECT_EQ(samples, expected);
    }
}

// Two decoders at once in one pipeline, each with its own state: the mix is the sum of what
// each file decodes to alone.
TEST_F(GstTest, TwoStreamsDecodeAtOnce) {
    const fs::path a = tool_encode(kSpeech, 16, dir_, "a.lbr"), b = tool_encode(kTone, 8, dir_, "b.lbr");
    std::vector<int16_t> expected = tool_decode(a, dir_), other = tool_decode(b, dir_);
    expected.resize(std::max(expected.size(), other.size()), 0);
    for (size_t i = 0; i < other.size(); ++i)
        expected[i] = int16_t(std::clamp(int(expected[i]) + int(other[i]), -32768, 32767));
    // An element between each decodebin and the mixer: two decodebins linked late to request
    // pads of one element race in GStreamer's own delayed linking.
    Pipeline pipeline(
        "audiomixer name=mix ! " + kPcmCaps + " ! appsink name=sink sync=false  filesrc location=" + a.string() +
        " ! decodebin ! audioconvert ! mix.  filesrc location=" + b.string() + " ! decodebin ! audioconvert ! mix.");
    std::vector<int16_t> samples;
    ASSERT_EQ(pipeline.play_into(samples), "");
    EXPECT_EQ(samples, expected);
}

TEST_F(GstTest, BadInputIsAClearError) {
    // Not LBR at all; and the header block of a recording whose frames were lost.
    std::vector<uint8_t> header(read_bytes(tool_encode(kTone, 8, dir_, "tone.lbr")));
    header.resize(20);
    write_bytes(path("cut.lbr"), header);
    struct Case {
        fs::path file;
        const char *error;
    };
    for (const Case &c : {Case{kSpeech, "This is not an LBR recording."}, Case{path("cut.lbr"), "cut short"}}) {
        Pipeline pipeline("filesrc location=" + c.file.string() + " ! lbrparse ! lbrdec ! fakesink");
        EXPECT_NE(pipeline.play().find(c.error), std::string::npos) << c.file;
    }
}

}  // namespace
}  // namespace hl::gst::test
