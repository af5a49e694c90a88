// The command-line tool as a user meets it: help with examples, exit statuses, JSON facts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <array>
#include <cstring>
#include <set>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "tests/decoder/mpeg_tags.h"
#include "tests/support/scratch_dir.h"

namespace {

// What one run of the tool left behind; status is -1 when there was no normal exit, which matches
// none of the statuses expected below.
struct Outcome {
    int status;
    std::string out;
};

// Runs the tool with the given arguments (shell words), stdout captured, stderr dropped.
Outcome run(const std::string &args) {
    // The arguments reach the shell as they stand, so callers put single quotes round paths. The
    // two variables are set for this command alone.
    const std::string command =
        "HARBORLARK_AUDIO=virtual HARBORLARK_MIDI=capture '" HL_CLI "' " + args + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    // Only after reading to the end: closing the pipe earlier could kill a tool that is still
    // writing.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::filesystem::path scratch(const std::string &name) {
    // Made at the first call and shared by the tests of this process, so file names must not clash
    // between them.
    static const hl::testing::ScratchDir dir("hl-cli-test");
    return dir.path() / name;
}

TEST(Cli, EverySubcommandHelpShowsAnExample) {
    // Names of two words, such as "midi info", work because run() leaves the splitting to the
    // shell.
    for (const char *sub : {"encode", "decode", "info", "record", "play", "sound", "mp2wav", "decode-settings",
                            "devices", "media", "midi", "midi info", "midi resave", "midi play", "recover"}) {
        const Outcome help = run(std::string(sub) + " --help");
        EXPECT_EQ(help.status, 0) << sub;
        const size_t example = help.out.find("\nExample");
        ASSERT_NE(example, std::string::npos) << sub << ":\n" << help.out;
        // Searched from the Example heading on, so that a usage line further up cannot satisfy it.
        EXPECT_NE(help.out.find("harborlark " + std::string(sub), example), std::string::npos) << sub << ":\n"
                                                                                               << help.out;
    }
}

// Status 2 is expected where the command line itself is refused, 1 where it is well formed but the
// file cannot be read as what the command needs.
TEST(Cli, ExitStatusSaysWhetherTheArgumentsOrTheOperationFailed) {
    EXPECT_EQ(run("--version").status, 0);
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("no-such-command").status, 2);
    EXPECT_EQ(run("encode --kbps 7 a.wav b.lbr").status, 2);

    const auto junk = scratch("junk.lbr");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool runs.
    std::ofstream(junk) << "this is not a recording";
    EXPECT_EQ(run("info '" + junk.string() + "'").status, 1);
    EXPECT_EQ(run("midi info '" + junk.string() + "'").status, 1);
    std::filesystem::remove(junk);
}

TEST(Cli, PlaysWavFilesWhoseSizesOverstateTheFile) {
    for (const char *name : {"piped.wav", "zero_sizes.wav", "max_sizes.wav", "cut.wav"})
        EXPECT_EQ(run(std::string("play '" HL_TEST_DATA_DIR "/wav/") + name + "'").status, 0) << name;
}

TEST(Cli, FactsComeAsOneJsonObject) {
    const auto wav = scratch("tone.wav");
    const auto lbr = scratch("tone.lbr");
    // Needs sox on the path; without the tone the rest has no input, hence ASSERT.
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + wav.string() + "' synth 1 sine 440 vol 0.5").c_str()), 0);
    ASSERT_EQ(run("encode '" + wav.string() + "' '" + lbr.string() + "'").status, 0);
    for (const std::string &args : {"info '" + lbr.string() + "' --json", std::string("devices --json")}) {
        const Outcome facts = run(args);
        EXPECT_EQ(facts.status, 0) << args;
        // With exceptions off, text that is not JSON gives a discarded value, which fails the
        // check below and prints the output instead of ending the test with an exception.
        const auto parsed = nlohmann::json::parse(facts.out, nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << args << ":\n" << facts.out;
    }
    std::filesystem::remove(wav);
    std::filesystem::remove(lbr);
}

using hl::testing::read_file;
using hl::testing::write_file;

// info and decode see the frames between the tags, as if there were none.
TEST(Cli, TaggedMpegFilesAreDescribedAndDecodedLikeTheBareStream) {
    const auto wav = scratch("stereo.wav"), mp2 = scratch("bare.mp2"), out = scratch("out.wav");
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + wav.string() + "' synth 0.5 sine 440 vol 0.5").c_str()), 0);
    ASSERT_EQ(std::system(("twolame --quiet '" + wav.string() + "' '" + mp2.string() + "'").c_str()), 0);
    const std::vector<uint8_t> bare = read_file(mp2);
    // The tool's own answers for the bare stream are the reference; no fixed values are kept here.
    const Outcome want = run("info '" + mp2.string() + "' --json");
    ASSERT_EQ(want.status, 0);
    ASSERT_EQ(run("decode '" + mp2.string() + "' '" + out.string() + "'").status, 0);
    const std::vector<uint8_t> want_wav = read_file(out);
    const auto tagged = scratch("tagged.mp2");
    for (const hl::mpeg::test::TaggedCase &c : hl::mpeg::test::tagged_cases()) {
        const std::vector<uint8_t> bytes = hl::mpeg::test::dressed(c, bare);
        write_file(tagged, bytes);
        // Compared as text with the answer for another path, so the JSON may hold nothing that
        // depends on the file's name.
        EXPECT_EQ(run("info '" + tagged.string() + "' --json").out, want.out) << c.name;
        // The status matters here: out still holds the previous result, so a decode that wrote
        // nothing would pass the comparison below.
        EXPECT_EQ(run("decode '" + tagged.string() + "' '" + out.string() + "'").status, 0) << c.name;
        EXPECT_TRUE(read_file(out) == want_wav) << c.name;
    }
    for (const auto &path : {wav, mp2, out, tagged}) std::filesystem::remove(path);
}

}  // namespace

namespace {

// "encode", "midi info", ... as the given text lists them in NAME-then-text lines after "Subcommands:".
std::set<std::string> help_subcommands(const std::string &help, const std::string &prefix) {
    std::set<std::string> names;
    // 13 is the length of the heading with its line break, so reading starts at the first entry.
    std::istringstream lines(help.substr(help.find("Subcommands:\n") + 13));
    // The list ends at the first line not indented by two spaces. From "  encode  text" the space
    // found at 8 gives 8 - 2 = 6 characters, "encode".
    for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;)
        names.insert(prefix + line.substr(2, line.find(' ', 2) - 2));
    return names;
}

TEST(Cli, ReadmeAndCompletionListEverySubcommand) {
    std::set<std::string> tool = help_subcommands(run("--help").out, "");
    // The group's name gives way to its members, "midi info" and the like, which is the form the
    // README table is compared in.
    tool.erase("midi");
    for (const std::string &sub : help_subcommands(run("midi --help").out, "midi ")) tool.insert(sub);

    std::ifstream readme(HL_SOURCE_DIR "/README.md");
    std::set<std::string> table;
    bool in_tool_section = false;
    for (std::string line; std::getline(readme, line);) {
        // Each second-level heading switches the section on or off; "### " does not match, so
        // subsections stay within it.
        if (line.rfind("## ", 0) == 0) in_tool_section = line == "## The command-line tool";
        // Keeps table rows whose first cell opens with a backtick, which skips the header and the
        // rule under it.
        if (!in_tool_section || line.rfind("| `", 0) != 0) continue;
        // Each backticked form in the first column names a subcommand by its words before the arguments.
        const std::string first = line.substr(0, line.find(" | "));
        // Steps from an opening backtick past its closing one to the next opening one.
        for (size_t at = first.find('`'); at != std::string::npos; at = first.find('`', first.find('`', at + 1) + 1)) {
            std::istringstream words(first.substr(at + 1, first.find('`', at + 1) - at - 1));
            std::string word, name;
            // The name ends at the first word that is not plain lower case: "midi info FILE" gives
            // "midi info", and an option stops it by its leading dash.
            while (words >> word && word[0] >= 'a' && word[0] <= 'z' &&
                   word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos)
                name += (name.empty() ? "" : " ") + word;
            if (!name.empty()) table.insert(name);
        }
    }
    // Equal sets fail both ways: on a subcommand the table lacks and on a row the tool does not
    // know.
    EXPECT_EQ(table, tool);

    // The zsh completion's reader of --help offers every top-level subcommand.
    const std::string zsh =
        "bash -c \"source <(sed -n '/^_harborlark_help_entries()/,/^}/p' '" HL_SOURCE_DIR
        "/packaging/harborlark.zsh-completion'); _harborlark_help_entries Subcommands '" HL_CLI "' | cut -d: -f1\"";
    // sed cuts the one function out of the completion file, and bash is named because <( ) is not
    // part of plain sh. cut keeps what stands before the colon, the name.
    FILE *pipe = popen(zsh.c_str(), "r");
    std::set<std::string> offered;
    for (char line[256]; std::fgets(line, sizeof line, pipe);)
        offered.insert(std::string(line, std::strcspn(line, "\n")));
    pclose(pipe);
    // Read afresh from --help, since tool has lost "midi" and gained its members, while completion
    // offers the top level.
    EXPECT_EQ(offered, help_subcommands(run("--help").out, ""));
}

}  // namespace
