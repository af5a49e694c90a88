// The tool in shell pipelines and scripts: exit statuses, outputs that are never destroyed,
// standard streams, quiet runs, names that say what they hold, exported formats, texts as UTF-8.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace hl::cli::test {
namespace {

namespace fs = std::filesystem;

// Runs the built tool as a child process in a scratch folder and judges it by exit status, the two
// output streams and the files it leaves. Before a test of the fixture starts, sox, twolame and
// the tool's own encoder make a common set of inputs there, and a test adds what else it needs.
// Expected results come from a second run of the tool, from libsndfile reading the output back, or
// from numbers that follow from how the input was made. The man page test stands apart: it
// compares the sources with the manual and runs no tool.
struct Sound {
    int rate = 0, channels = 0;
    sf_count_t frames = 0;
    std::vector<short> samples;
};

// Reads any format libsndfile knows as 16-bit samples, so files of different formats can be
// compared directly. A file that cannot be opened gives a Sound of zeros with no samples, which
// then fails the caller's rate check.
Sound read_sound(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    Sound s{info.samplerate, info.channels, info.frames, {}};
    // A frame holds one sample per channel, interleaved: one second of stereo at 32000 Hz is 32000
    // frames but 64000 shorts.
    s.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(file, s.samples.data(), info.frames);
    sf_close(file);
    return s;
}

class Pipeline : public ::testing::Test {
protected:
    // The order matters, since tone.wav must exist before it can be encoded. A failed ASSERT here
    // keeps the test body from running on missing inputs. tone.wav is 2 s at 8000 Hz, so 16000
    // frames, a count that a later test relies on.
    void SetUp() override {
        ASSERT_TRUE(folder_.shell("sox -n -r 8000 -c 1 -b 16 tone.wav synth 2 sine 440 vol 0.5"));
        // The rate of 32000 Hz is valid for MPEG Layer II but not for Opus, so the same song.mp2
        // also serves to test resampling.
        ASSERT_TRUE(
            folder_.shell("sox -n -r 32000 -c 2 -b 16 stereo.wav synth 1 sine 440 vol 0.5 && "
                          "twolame stereo.wav song.mp2 >/dev/null 2>&1"));
        ASSERT_EQ(folder_.run("encode -q tone.wav tone.lbr").status, 0);
        // A path that exists but is no file: it gets past the check for a missing input and fails
        // in the operation itself, hence status 1 and not 2.
        fs::create_directory(folder_.path("adir"));
    }
    ToolFolder folder_;
};

TEST_F(Pipeline, OneExitStatusContractAcrossSubcommands) {
    // 2: bad usage, including a missing input; 1: the operation failed (an input that is no file).
    struct Case {
        std::string args;
        int status;
    };
    std::vector<Case> cases{{"-V", 0}, {"--version", 0}, {"no-such-command", 2}, {"encode --kbps 7 tone.wav x.lbr", 2}};
    // Commands that take an input and an output; the output is named so that the only thing wrong
    // is the input.
    for (const std::string sub : {"encode", "decode", "mp2wav"}) {
        cases.push_back({sub + " missing.wav out.x", 2});
        cases.push_back({sub + " adir out.x", 1});
    }
    for (const std::string sub : {"info", "play", "sound", "media", "midi info", "midi play"}) {
        cases.push_back({sub + " missing.wav", 2});
        cases.push_back({sub + " adir", 1});
    }
    cases.push_back({"midi resave missing.mid out.mid", 2});
    cases.push_back({"midi resave adir out.mid", 1});
    for (const Case &c : cases) {
        // With stdin at its end, a command that reads keys cannot wait for the terminal the tests
        // were started from.
        const Result r = folder_.run(c.args + " </dev/null");
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        if (c.status != 0) {
            // One line in the one style, never an uncaught exception.
            EXPECT_EQ(r.err.rfind("harborlark", 0), 0u) << c.args << ": " << r.err;
            EXPECT_EQ(r.err.find("terminate"), std::string::npos) << c.args << ": " << r.err;
        }
    }
    EXPECT_NE(folder_.run("no-such-command").err.find("unknown subcommand \"no-such-command\""), std::string::npos);
    EXPECT_NE(
        folder_.run("record x.lbr --quality best").err.find("--quality must be one of low, good, very-good or radio"),
        std::string::npos);
    // Once a subcommand is known, its name is part of the prefix, so a script's log shows which
    // step failed.
    EXPECT_NE(folder_.run("info adir").err.find("harborlark info: "), std::string::npos);
}

TEST_F(Pipeline, AFailedRunLeavesTheNamedFileAsItWas) {
    // The input exists and can be read, so each run fails on its contents and not on a missing
    // file, which would be status 2.
    std::ofstream(folder_.path("junk.lbr")) << "not a recording";
    for (const std::string args :
         {"decode junk.lbr keep.wav", "encode junk.lbr keep.wav", "mp2wav junk.lbr keep.wav"}) {
        // Written afresh for each command, so damage done by one run cannot be blamed on the next.
        std::ofstream(folder_.path("keep.wav")) << "precious";
        EXPECT_EQ(folder_.run(args).status, 1) << args;
        EXPECT_EQ(ToolFolder::read(folder_.path("keep.wav")), "precious") << args;
    }
    // A device is written directly, and a failure says why and leaves the device where it is.
    for (const std::string args : {"decode tone.lbr /dev/full", "decode tone.lbr /dev/full --format flac",
                                   "encode tone.wav /dev/full", "mp2wav song.mp2 /dev/full"}) {
        // On Linux, /dev/full opens normally and fails every write with ENOSPC. A run passes only
        // if it notices a failed write and reports the system's reason.
        const Result r = folder_.run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"), std::string::npos)
            << args << ": " << r.err;
        // Renaming a finished temporary file over the target, or deleting the target after a
        // failure, would take away the device node.
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    // An output that is the input is refused before anything is written.
    const std::string recording = ToolFolder::read(folder_.path("tone.lbr"));
    // The link gives the input a second name, so comparing the two path strings is not enough to
    // see that they are one file.
    ASSERT_TRUE(folder_.shell("ln -s tone.lbr same.lbr"));
    const Result same = folder_.run("decode tone.lbr same.lbr");
    // Naming the input as the output counts as bad usage, so the status is 2 and not the 1 of a
    // failed operation.
    EXPECT_EQ(same.status, 2) << same.err;
    EXPECT_EQ(ToolFolder::read(folder_.path("tone.lbr")), recording);
    // Nothing is left beside the targets.
    for (const auto &entry : fs::directory_iterator(folder_.dir()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    // A recording that could never be saved is refused before it starts.
    const Result record = folder_.run("record nodir/x.lbr --seconds 60");
    EXPECT_EQ(record.status, 1);
    EXPECT_NE(record.err.find("harborlark record: cannot write nodir/x.lbr"), std::string::npos) << record.err;
}

TEST_F(Pipeline, StandardStreamsCarryOnlyData) {
    const Result to_file = folder_.run("decode tone.lbr tone-out.wav");
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.out, "");  // the summary is on stderr
    EXPECT_NE(to_file.err.find("tone-out.wav"), std::string::npos);

    const Result piped = folder_.run("decode -q - - < tone.lbr");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    const std::string file = ToolFolder::read(folder_.path("tone-out.wav"));
    ASSERT_EQ(piped.out.size(), file.size());
    EXPECT_EQ(piped.out.substr(44), file.substr(44));  // a pipe's header cannot know the sizes

    const Result encoded = folder_.run("encode -q - - < tone.wav");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.out, ToolFolder::read(folder_.path("tone.lbr")));

    const Result converted = folder_.run("mp2wav -q - - < song.mp2");
    EXPECT_EQ(converted.status, 0) << converted.err;
    const Result told = folder_.run("mp2wav song.mp2 song.wav --reduction 0");
    ASSERT_EQ(told.status, 0);
    // It says what it wrote, where each value came from and where that is changed.
    EXPECT_NE(told.err.find("writing song.wav: 32000 Hz (the stream's 32000 Hz at full rate), 2 channels (stereo), "
                            "16-bit (the widest the output device plays)"),
              std::string::npos)
        << told.err;
    EXPECT_NE(told.err.find("harborlark decode-settings"), std::string::npos) << told.err;
    const Result halved = folder_.run("mp2wav song.mp2 song.wav --reduction 1 --mode 1");
    EXPECT_NE(halved.err.find("16000 Hz (the stream's 32000 Hz at half rate), 1 channel (mono)"), std::string::npos)
        << halved.err;
    // Without an output device the width is 8 bits, and it says that this is why.
    const std::string no_device = "HARBORLARK_AUDIO=portaudio PULSE_SERVER=/nonexistent JACK_DEFAULT_SERVER=hl-none";
    const auto devices = nlohmann::json::parse(folder_.run("devices --json", no_device).out, nullptr, false);
    if (devices.is_object() && devices["wave_outputs"].empty()) {
        const Result alone = folder_.run("mp2wav song.mp2 song.wav", no_device);
        EXPECT_NE(alone.err.find("8-bit (no output device was found, and without one the width is 8 bits)"),
                  std::string::npos)
            << alone.err;
    }
    // The decoder's own reason follows the one prefix and the input's name.
    const Result not_mpeg = folder_.run("mp2wav tone.wav x.wav");
    EXPECT_EQ(not_mpeg.status, 1);
    EXPECT_EQ(not_mpeg.err, "harborlark mp2wav: tone.wav: Decoder initialization error.\n");
    ASSERT_EQ(folder_.run("mp2wav -q song.mp2 song.wav").status, 0);
    EXPECT_EQ(converted.out, ToolFolder::read(folder_.path("song.wav")));

    // From a pipe, tags around the frames are passed over as from a file, and are no lost frames.
    ASSERT_TRUE(folder_.shell(
        "(printf 'ID3\\003\\000\\000\\000\\000\\000\\020'; head -c 16 /dev/zero; cat song.mp2; "
        "printf TAG; head -c 125 /dev/zero) | HARBORLARK_AUDIO=virtual '" HL_CLI "' decode - piped.wav 2> piped.err"));
    ASSERT_EQ(folder_.run("decode -q song.mp2 bare.wav").status, 0);
    EXPECT_EQ(ToolFolder::read(folder_.path("piped.wav")), ToolFolder::read(folder_.path("bare.wav")));
    EXPECT_EQ(ToolFolder::read(folder_.path("piped.err")).find("skipped"), std::string::npos)
        << ToolFolder::read(folder_.path("piped.err"));

    const Result info = folder_.run("info -q - --json < song.mp2");
    EXPECT_TRUE(nlohmann::json::parse(info.out, nullptr, false).is_object()) << info.out;
    // A pipe can be looked at only once, whatever it carries: a WAV whose writer could not go
    // back to fill in its sizes, and an LBR recording.
    ASSERT_TRUE(folder_.shell("sox -n -r 8000 -c 1 -b 16 -t wav - synth 2 sine 440 2>/dev/null | '" HL_CLI
                              "' info - --json > piped-wav.json"));
    const auto wav = nlohmann::json::parse(ToolFolder::read(folder_.path("piped-wav.json")), nullptr, false);
    EXPECT_EQ(wav.value("kind", ""), "WAV");
    EXPECT_EQ(wav.value("frames", 0), 16000);
    ASSERT_TRUE(folder_.shell("cat tone.lbr | '" HL_CLI "' info - --json > piped-lbr.json"));
    EXPECT_EQ(ToolFolder::read(folder_.path("piped-lbr.json")), folder_.run("info tone.lbr --json").out);
}

TEST_F(Pipeline, DecodeWritesTheFormatTheNameSays) {
    ASSERT_EQ(folder_.run("decode -q tone.lbr ref.wav").status, 0);
    // The WAV decode is the yardstick: the other formats are made from the same recording and
    // measured against its rate, length and samples.
    const Sound reference = read_sound(folder_.path("ref.wav"));
    ASSERT_EQ(reference.rate, 8000);
    struct Case {
        std::string args, file;
        int major;
        bool lossless;
    };
    // Opus is expected as SF_FORMAT_OGG because its packets travel in an Ogg container. The name
    // t.bin says nothing about a format, so there --format has to decide.
    std::vector<Case> cases{{"tone.lbr t.flac", "t.flac", SF_FORMAT_FLAC, true},
                            {"tone.lbr t.ogg", "t.ogg", SF_FORMAT_OGG, false},
                            {"tone.lbr t.opus", "t.opus", SF_FORMAT_OGG, false},
                            {"tone.lbr t.bin --format flac", "t.bin", SF_FORMAT_FLAC, true}};
    SF_INFO mp3{8000, 1, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0, 0, 0};
    if (sf_format_check(&mp3)) cases.push_back({"tone.lbr t.mp3", "t.mp3", SF_FORMAT_MPEG, false});
    for (const Case &c : cases) {
        const Result r = folder_.run("decode " + c.args);
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        SF_INFO info{};
        SNDFILE *file = sf_open(folder_.path(c.file).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.args;
        sf_close(file);
        // The mask keeps the container type and drops the sample encoding, so FLAC matches at any
        // bit depth.
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major) << c.args;
        const Sound written = read_sound(folder_.path(c.file));
        EXPECT_EQ(written.rate, 8000) << c.args;
        // Lossless formats must keep the exact length. Lossy codecs work in blocks and may pad or
        // trim, so they get 1152 frames, or 144 ms at 8000 Hz.
        EXPECT_NEAR(static_cast<double>(written.frames), static_cast<double>(reference.frames), c.lossless ? 0 : 1152)
            << c.args;
        if (c.lossless) {
            EXPECT_EQ(written.samples, reference.samples) << c.args;
        }
    }
    // The format asked for is still written, but a name that does not match it earns a warning.
    EXPECT_NE(folder_.run("decode tone.lbr t.bin --format flac").err.find("warning"), std::string::npos);
    // MPEG Layer II input too, at its own rate.
    ASSERT_EQ(folder_.run("decode -q song.mp2 song.flac").status, 0);
    const Sound song = read_sound(folder_.path("song.flac"));
    EXPECT_EQ(song.rate, 32000);
    // Opus takes no 32 kHz: the stream is resampled to 48 kHz, its length kept.
    ASSERT_EQ(folder_.run("decode -q song.mp2 song.opus").status, 0);
    const Sound opus = read_sound(folder_.path("song.opus"));
    EXPECT_EQ(opus.rate, 48000);
    EXPECT_EQ(opus.channels, 2);
    // 48000 / 32000 is 1.5, so 32000 frames should become about 48000. The margin of 960 frames is
    // 20 ms at the new rate.
    EXPECT_NEAR(static_cast<double>(opus.frames), song.frames * 1.5, 960);
}

TEST_F(Pipeline, NamesSayWhatTheyHold) {
    ASSERT_TRUE(folder_.shell("sox -n -r 44100 -c 2 -b 24 deep.wav synth 0.5 sine 440"));
    const Result info = folder_.run("info deep.wav --json");
    ASSERT_EQ(info.status, 0) << info.err;
    const auto facts = nlohmann::json::parse(info.out, nullptr, false);
    EXPECT_EQ(facts.value("kind", ""), "WAV");
    EXPECT_EQ(facts.value("bits", 0), 24);
    EXPECT_EQ(facts.value("channels", 0), 2);
    EXPECT_EQ(facts.value("sampling_rate", 0), 44100);
    // Half a second of sound, given in milliseconds.
    EXPECT_EQ(facts.value("play_time_ms", 0), 500);

    // WAV files the players do not take are named for what they are.
    struct Unplayable {
        std::string sox_args, says;
    };
    for (const Unplayable &u : {Unplayable{"-r 44100 -c 2 -b 24", "24-bit PCM, 2 channels, 44100 Hz"},
                                Unplayable{"-r 8000 -c 1 -e floating-point -b 32", "32-bit float, 1 channel, 8000 Hz"},
                                Unplayable{"-r 8000 -c 1 -e ima-adpcm -b 4", "IMA ADPCM, 1 channel, 8000 Hz"}}) {
        // Each round overwrites odd.wav, so the message has to come from the file's present header
        // and not from its name.
        ASSERT_TRUE(folder_.shell("sox -n " + u.sox_args + " odd.wav synth 0.3 sine 440"));
        const Result play = folder_.run("play odd.wav");
        EXPECT_EQ(play.status, 1) << u.sox_args;
        EXPECT_NE(play.err.find("odd.wav is a WAV file of " + u.says), std::string::npos) << play.err;
    }

    // The name promises MP3 but encode writes LBR, so the user is told what the file will really
    // hold.
    EXPECT_NE(folder_.run("encode tone.wav tone.wav.mp3").err.find("warning: tone.wav.mp3 will hold an LBR recording"),
              std::string::npos);
    const Result record = folder_.run("record -q take.wav --seconds 0.2");
    ASSERT_EQ(record.status, 0) << record.err;
    // The name take.wav alone selects WAV for a recording; RIFF is the mark that opens such a
    // file.
    EXPECT_EQ(ToolFolder::read(folder_.path("take.wav")).substr(0, 4), "RIFF");
}

TEST_F(Pipeline, SeveralInputsEncodeInParallelAsTheyWouldOneByOne) {
    ASSERT_TRUE(
        folder_.shell("sox -n -r 16000 -c 2 -b 16 two.wav synth 1.5 sine 300 vol 0.4 && "
                      "sox -n -r 8000 -c 1 -b 16 three.wav synth 0.7 sine 900 vol 0.3"));
    fs::create_directory(folder_.path("out"));
    // The inputs last 2, 1.5 and 0.7 s, so the jobs may well finish in another order than they
    // were given. Each output must still belong to its own input.
    const Result parallel = folder_.run("encode -q -j 3 -o out tone.wav two.wav three.wav");
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    for (const std::string name : {"tone", "two", "three"}) {
        // Encoded alone and compared byte for byte, so state shared between parallel jobs would
        // show as a difference.
        ASSERT_EQ(folder_.run("encode -q " + name + ".wav single.lbr").status, 0);
        EXPECT_EQ(ToolFolder::read(folder_.path("out/" + name + ".lbr")), ToolFolder::read(folder_.path("single.lbr")))
            << name;
    }
    EXPECT_EQ(folder_.run("encode -o out tone.wav sub/tone.wav").status, 2);  // both would be out/tone.lbr
}

// Each decode of a batch runs on decoders of its own: LBR and MPEG inputs decoded at once give
// the bytes they give one by one.
TEST_F(Pipeline, SeveralInputsDecodeInParallelAsTheyWouldOneByOne) {
    ASSERT_TRUE(
        folder_.shell("sox -n -r 48000 -c 1 -b 16 high.wav synth 1.2 sine 2000 vol 0.4 && "
                      "twolame -m m high.wav high.mp2 >/dev/null 2>&1"));
    for (const std::string name : {"tone", "stereo"})
        ASSERT_EQ(folder_.run("encode -q " + name + ".wav " + name + ".lbr").status, 0);
    fs::create_directory(folder_.path("out"));
    const std::vector<std::string> inputs = {"tone.lbr", "stereo.lbr", "song.mp2", "high.mp2"};
    std::string listed;
    for (const std::string &input : inputs) listed += " " + input;
    const Result parallel = folder_.run("decode -q -j 4 -o out" + listed);
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    for (const std::string &input : inputs) {
        ASSERT_EQ(folder_.run("decode -q " + input + " single.wav").status, 0);
        const std::string decoded = ToolFolder::read(folder_.path("out/" + fs::path(input).stem().string() + ".wav"));
        EXPECT_GT(decoded.size(), 10000u) << input;
        EXPECT_EQ(decoded, ToolFolder::read(folder_.path("single.wav"))) << input;
    }
}

TEST_F(Pipeline, TextsFromFilesPrintAsUtf8) {
    ASSERT_TRUE(
        folder_.shell("/usr/bin/python3 -c \"import mido\n"
                      "f = mido.MidiFile(type=1, ticks_per_beat=96); t = mido.MidiTrack(); f.tracks.append(t)\n"
                      "t.append(mido.MetaMessage('track_name', name='Caf\\xe9 \\xa9 Gr\\xfc\\xdfe \\xe5'))\n"
                      "t.append(mido.MetaMessage('copyright', text='\\xa9 J\\xfcrgen'))\n"
                      "t.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
                      "t.append(mido.Message('note_off', note=60, velocity=0, time=96))\n"
                      "f.save('latin1.mid')\""));
    // Makes sure that the fixture really holds the single byte E9. If it were already UTF-8, the
    // checks below would pass without any conversion.
    ASSERT_NE(ToolFolder::read(folder_.path("latin1.mid")).find("Caf\xe9"), std::string::npos);  // Latin-1 bytes
    const Result json = folder_.run("midi info latin1.mid --json");
    ASSERT_EQ(json.status, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out, nullptr, false);
    // The lookup below needs an object, so unreadable output has to stop the test here.
    ASSERT_TRUE(parsed.is_object()) << json.out;
    // The Latin-1 byte E9 must come out as the two UTF-8 bytes C3 A9, and so on for the other
    // letters.
    EXPECT_EQ(parsed["tracks"][0]["name"], "Caf\u00e9 \u00a9 Gr\u00fc\u00dfe \u00e5");
    const Result text = folder_.run("midi info latin1.mid");
    EXPECT_NE(text.out.find("\"Caf\u00e9 \u00a9 Gr\u00fc\u00dfe \u00e5\""), std::string::npos) << text.out;
}

TEST_F(Pipeline, CapturedMidiCanBeCheckedFromOutside) {
    ASSERT_TRUE(
        folder_.shell("/usr/bin/python3 -c \"import mido\n"
                      "f = mido.MidiFile(type=0, ticks_per_beat=96); t = mido.MidiTrack(); f.tracks.append(t)\n"
                      "t.append(mido.MetaMessage('set_tempo', tempo=500000))\n"
                      "t.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
                      "t.append(mido.Message('note_off', note=60, velocity=0, time=96))\n"
                      "t.append(mido.Message('note_on', note=64, velocity=90, time=0))\n"
                      "t.append(mido.Message('note_off', note=64, velocity=0, time=96))\n"
                      "f.save('two.mid')\""));
    // The extra variable names the file that receives the MIDI messages, each with its time, so
    // timing can be checked without a synthesizer.
    const Result r = folder_.run("midi play -q two.mid --device 0 </dev/null",
                                 "HARBORLARK_MIDI_CAPTURE_FILE='" + folder_.path("capture.txt") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(ToolFolder::read(folder_.path("capture.txt")));
    // Minus one means not seen yet. It also lets a first message at time 0 pass the order check.
    long first_on = -1, second_on = -1, last_time = -1;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        long time = 0;
        int device = 0;
        std::string kind, rest;
        words >> time >> device >> kind;
        // Takes what is left of the line, including the space after the kind, which is why the
        // strings below start with one.
        std::getline(words, rest);
        EXPECT_GE(time, last_time) << line;
        last_time = time;
        // The bytes are hexadecimal: 90 is note-on, 3c is note 60 and 64 is velocity 100. The
        // second note has 40 for 64 and 5a for 90.
        if (kind == "short" && rest == " 90 3c 64") first_on = time;
        if (kind == "short" && rest == " 90 40 5a") second_on = time;
    }
    ASSERT_GE(first_on, 0);
    ASSERT_GE(second_on, 0);
    // A quarter note at 120 bpm: half a second between the two notes, give or take a timer tick.
    EXPECT_NEAR(second_on - first_on, 500, 60);
}

TEST_F(Pipeline, DecodeSettingsSaysWhenAChoiceIsRefused) {
    std::ofstream(folder_.path("answers")) << "quick\nfull\nok\n";
    const Result refused = folder_.run("decode-settings < answers");
    EXPECT_EQ(refused.status, 1);
    // Refusals are errors: on stderr, never among the dialog on stdout.
    EXPECT_NE(refused.err.find("harborlark decode-settings: \"full\" cannot be chosen now"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("cannot be chosen"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.err.find("Settings saved.\n"), std::string::npos) << refused.err;

    std::ofstream(folder_.path("unknown")) << "halve\nok\n";
    const Result unknown = folder_.run("decode-settings < unknown");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("harborlark decode-settings: no button \"halve\""), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.out.find("halve"), std::string::npos) << unknown.out;
}

}  // namespace
}  // namespace hl::cli::test

namespace hl::cli::test {
namespace {

TEST_F(Pipeline, CtrlCStopsCleanlyAndGivesTheTerminalBack) {
    ASSERT_TRUE(
        folder_.shell("/usr/bin/python3 -c \"import mido\n"
                      "f = mido.MidiFile(type=0, ticks_per_beat=96); t = mido.MidiTrack(); f.tracks.append(t)\n"
                      "for i in range(60): t.extend([mido.Message('note_on', note=60, time=0), "
                      "mido.Message('note_off', note=60, time=96)])\n"
                      "f.save('long.mid')\" && sox -n -r 8000 -c 1 -b 16 long.wav synth 30 sine 440 vol 0.3"));
    // The players end as Ctrl+C would have ended them, so that a shell loop over files stops.
    const std::pair<std::string, int> cases[] = {
        {"midi play long.mid --device 0", 0}, {"sound long.wav", 130}, {"media long.mid", 130}, {"play long.wav", 130}};
    for (const auto &[args, status] : cases) {
        const std::string command =
            "HARBORLARK_AUDIO=virtual HARBORLARK_MIDI=capture "
            "/usr/bin/python3 '" HL_SOURCE_DIR "/tests/cli/keys_in_terminal.py' ^C 0.3 " +
            std::to_string(status) + " '" HL_CLI "' " + args + " >transcript";
        EXPECT_TRUE(folder_.shell(command)) << args;
        if (args == "sound long.wav" || args == "play long.wav") {
            // Each redraw of the status line erases what a longer earlier one left.
            const std::string seen = ToolFolder::read(folder_.path("transcript"));
            size_t redraws = 0;
            for (size_t at = seen.find('\r'); at != std::string::npos; at = seen.find('\r', at + 1)) {
                const size_t end = seen.find_first_of("\r\n", at + 1);
                const std::string line = seen.substr(at + 1, end == std::string::npos ? end : end - at - 1);
                if (line.empty()) continue;
                ++redraws;
                EXPECT_NE(line.find("\033[K"), std::string::npos) << args << ": " << line;
            }
            EXPECT_GT(redraws, 0u) << args;
        }
    }
}

TEST(ManPage, NamesEveryEnvironmentVariableTheSourcesRead) {
    const std::string man = ToolFolder::read(HL_SOURCE_DIR "/packaging/man/harborlark.1");
    FILE *grep =
        popen("grep -rhoE 'HARBORLARK_[A-Z_]+' '" HL_SOURCE_DIR "/platform' '" HL_SOURCE_DIR "/engine' '" HL_SOURCE_DIR
              "/media' '" HL_SOURCE_DIR "/midi' '" HL_SOURCE_DIR "/decoder' '" HL_SOURCE_DIR "/encoder' '" HL_SOURCE_DIR
              "/cli' --include='*.cpp' --include='*.h' | sort -u",
              "r");
    int checked = 0;
    for (char line[128]; std::fgets(line, sizeof line, grep);) {
        // fgets keeps the newline; it is cut off so that the name can be matched as a whole line
        // of the man page.
        std::string name(line, std::strcspn(line, "\n"));
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "_H") == 0) continue;  // include guards
        ++checked;
        // The newline at the end prevents a longer name from standing in for a shorter one that it
        // begins with.
        EXPECT_NE(man.find(".B " + name + "\n"), std::string::npos) << name;
    }
    pclose(grep);
    // If grep found nothing, the loop would check nothing and the test would pass, so a least
    // number of names is required.
    EXPECT_GE(checked, 5);
}

}  // namespace
}  // namespace hl::cli::test

namespace hl::cli::test {
namespace {

TEST_F(Pipeline, SoundKeysFollowTheWindowsMenu) {
    // Muted, Start Playing is grayed: s must not start the minute-long sound, so the run ends
    // with its input instead of playing the sound through.
    ASSERT_TRUE(folder_.shell("sox -n -r 8000 -c 1 -b 16 minute.wav synth 60 sine 440 vol 0.3 && printf ms > keys"));
    // A steady clock, because a change of the system time during the run must not affect the
    // limit.
    const auto started = std::chrono::steady_clock::now();
    const Result r = folder_.run("sound minute.wav < keys");
    EXPECT_EQ(r.status, 0) << r.err;
    // Half the length of the sound: playing it through would take 60 s, while a run that ends with
    // its input stays far below this.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
}  // namespace hl::cli::test
